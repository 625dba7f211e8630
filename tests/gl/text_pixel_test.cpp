// Pixel tests of text: glyphs land inside their rectangle, centring puts the ink in the
// middle, and Latin-1 letters have ink of their own.
#include <algorithm>
#include <memory>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "platform/gfx/d3dx/d3dx_font.h"
#include "platform/gfx/fonts/gdi_font.h"

namespace gfx::gltest {
namespace {

using GlFrameTest = testkit::RigTest<GlFrameRig>;

// Draws strings with a GDI-style font through the D3DX text path, reads the frame back and judges
// the layout by the bounding box of the bright pixels. A test opens the device first, then
// DrawWhite clears, draws and fills the frame that Ink scans. The box starts inverted, so the
// first pixel found sets all four sides, and a right side still at -1 means no ink.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool Empty() const { return right < 0; }
};

class GlText : public GlFrameTest {
protected:
    // Draws white text on black into rect and reads the frame back.
    void DrawWhite(std::string_view text, const d3dx::PixelRect& rect, std::uint32_t format)
    {
        font = fonts::GdiFont::Create("Arial", 20, 400, false, false);
        ASSERT_NE(font, nullptr);
        drawing = d3dx::D3DXFont::Create(*device, *font);
        ASSERT_NE(drawing, nullptr);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(drawing->DrawText(*device, text, rect, format, 0xFFFFFFFFu));
        Read();
    }
    // Scans the full height of columns x0 up to but not including x1; both must lie within the
    // frame. The text is white on black, so green stands for brightness, and pixels below 96 are
    // passed over as too faint to count.
    InkBox Ink(int x0, int x1) const
    {
        InkBox box;
        for (int y = 0; y < height; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (RgbOf(Pixel(x, y)).g < 96) {
                    continue;
                }
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }

    std::unique_ptr<fonts::GdiFont> font;
    std::unique_ptr<d3dx::D3DXFont> drawing;
};

TEST_F(GlText, LeftTopTextStaysInsideItsRectangle)
{
    Open();
    const d3dx::PixelRect rect {4, 6, 60, 30};
    DrawWhite("Hello", rect, d3dx::DT_LEFT | d3dx::DT_TOP);
    const InkBox ink = Ink(0, width);
    ASSERT_FALSE(ink.Empty()) << "no ink at all";
    EXPECT_GE(ink.left, rect.Left);
    EXPECT_LT(ink.right, rect.Right);
    EXPECT_GE(ink.top, rect.Top);
    EXPECT_LT(ink.bottom, rect.Bottom);
    // The three pixels leave room for the blank a glyph may carry on its left: with Left at 4, ink
    // may begin as late as column 7.
    EXPECT_LE(ink.left, rect.Left + 3) << "left aligned";
}

TEST_F(GlText, CentredTextHasItsInkInTheMiddleOfTheRectangle)
{
    Open();
    const d3dx::PixelRect rect {2, 8, 62, 56};
    DrawWhite("Hello", rect, d3dx::DT_CENTER | d3dx::DT_VCENTER);
    const InkBox ink = Ink(0, width);
    ASSERT_FALSE(ink.Empty());
    // The box is inclusive, hence the + 1: ink in columns 20 to 43 has its middle at 32, which is
    // also the middle of 2..62.
    const double inkX = (ink.left + ink.right + 1) / 2.0, inkY = (ink.top + ink.bottom + 1) / 2.0;
    EXPECT_NEAR(inkX, (rect.Left + rect.Right) / 2.0, 2.0);
    EXPECT_NEAR(inkY, (rect.Top + rect.Bottom) / 2.0, 2.0);
}

TEST_F(GlText, AccentedLetterHasInk)
{
    Open();
    // Find where the é sits: after the advance of "Param".
    font = fonts::GdiFont::Create("Arial", 20, 400, false, false);
    ASSERT_NE(font, nullptr);
    drawing = d3dx::D3DXFont::Create(*device, *font);
    ASSERT_NE(drawing, nullptr);
    const int start = 60 - drawing->MeasureText("Paramétrage").width;  // right aligned in 0..60
    const int before = drawing->MeasureText("Param").width, letter = drawing->MeasureText("é").width;
    DrawWhite("Paramétrage", d3dx::PixelRect {0, 0, 60, 40}, d3dx::DT_RIGHT | d3dx::DT_TOP);
    // If the word measured 50, "Param" 30 and the letter 5, the columns would be 40 to 44. The
    // clamp keeps the scan inside the frame when the word is wider than 60 and start is negative.
    const int x0 = std::max(0, start + before), x1 = std::min(width, start + before + letter);
    ASSERT_LT(x0, x1) << "é falls off the frame";
    const InkBox ink = Ink(x0, x1);
    ASSERT_FALSE(ink.Empty()) << "no ink where é should be";
    EXPECT_LT(ink.top, 8) << "the accent rises above the x-height";
}

}  // namespace
}  // namespace gfx::gltest
