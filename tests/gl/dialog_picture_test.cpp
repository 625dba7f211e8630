// The set-up dialog as the widget layer draws it in the face it finds, read back as
// pixels: every caption and address fits its control and shows whole, a longer text is
// cut off at its control's place, and without a usable face the built-in font draws it.
// The picture of the whole dialog is left in the build tree (test-pictures/dialog.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/number_text.h"
#include "platform/window/widget_face.h"
#include "platform/window/widgets.h"
#include "protocol/state_message.h"
#include "settings/settings_record.h"
#include "stations/frmParam.h"
#include "stations/frmParam_view.h"

#include "kit/gl/gl_window.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/png_file.h"

namespace {

using picture::Picture;
using window::ControlKind;
using window::DrawnControl;
using window::Place;

constexpr int kWidth = stations::kParamWidthTwips / stations::kTwipsPerPixel;
constexpr int kHeight = stations::kParamHeightTwips / stations::kTwipsPerPixel;

bool Overlap(Place a, Place b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

bool Inside(int x, int y, Place p)
{
    return x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height;
}

std::string Describe(Place p)
{
    return "(" + std::to_string(p.left) + ", " + std::to_string(p.top) + ", " + std::to_string(p.width) + " x " +
           std::to_string(p.height) + ")";
}

// The pixels at which two pictures of one size differ.
std::vector<std::pair<int, int>> Differences(const Picture& a, const Picture& b)
{
    std::vector<std::pair<int, int>> found;
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return {{-1, -1}};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 4;
            if (a.rgba[at] != b.rgba[at] || a.rgba[at + 1] != b.rgba[at + 1] || a.rgba[at + 2] != b.rgba[at + 2])
                found.emplace_back(x, y);
        }
    }
    return found;
}

// The text without its last character (UTF-8: a lead byte and its continuation bytes).
std::string WithoutLastCharacter(std::string text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
    return text;
}

class DialogPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        video.emplace("x11");
        record.ScreenWidth = 1024;
        record.ScreenHeight = 768;
    }
    void TearDown() override
    {
        form.reset();
        video.reset();
    }

    // A title of its own, so that the dialog tests' window searches never find this one.
    void Open(const std::optional<gfx::fonts::FaceFile>& face)
    {
        form = std::make_unique<window::Form>("dialog picture test", kWidth, kHeight, face);
        ASSERT_TRUE(form->IsOpen());
        form->Show();
    }

    // The dialog as the model stands; the second frame is the one read back, so that
    // nothing of a first frame's set-up is in it.
    Picture Draw()
    {
        Picture picture;
        for (int frame = 0; frame < 2; ++frame) {
            form->BeginDraw();
            stations::DrawParam(*form, param);
            form->EndDraw(frame == 1 ? &picture : nullptr);
        }
        return picture;
    }

    const DrawnControl* Control(const std::string& id) const
    {
        for (const DrawnControl& control : form->Controls()) {
            if (control.id == id)
                return &control;
        }
        return nullptr;
    }

    // Every text the dialog shows, by the id its control is drawn with.
    std::vector<std::pair<std::string, std::string*>> Texts()
    {
        return {
            {"Resolution", &param.Resolution.Caption},
            {"txtResH", &param.txtResH},
            {"txtResV", &param.txtResV},
            {"chknet", &param.chknet.Caption},
            {"fraNET", &param.fraNET.Caption},
            {"Label5", &param.Label5.Caption},
            {"txtIP_N", &param.txtIP_N},
            {"opt_N", &param.opt_N.Caption},
            {"cmdTest_N", &param.cmdTest_N.Caption},
            {"lblOK_N", &param.lblOK_N.Caption},
            {"Label6", &param.Label6.Caption},
            {"txtIP_S", &param.txtIP_S},
            {"opt_S", &param.opt_S.Caption},
            {"cmdTest_S", &param.cmdTest_S.Caption},
            {"lblOK_S", &param.lblOK_S.Caption},
            {"Label8", &param.Label8.Caption},
            {"txtIP_E", &param.txtIP_E},
            {"opt_E", &param.opt_E.Caption},
            {"cmdTest_E", &param.cmdTest_E.Caption},
            {"lblOK_E", &param.lblOK_E.Caption},
            {"Label7", &param.Label7.Caption},
            {"txtIP_W", &param.txtIP_W},
            {"opt_W", &param.opt_W.Caption},
            {"cmdTest_W", &param.cmdTest_W.Caption},
            {"lblOK_W", &param.lblOK_W.Caption},
            {"cmdOk", &param.cmdOk.Caption},
        };
    }

    // Where a control's text is drawn: from the start of its room, as wide as the text.
    Place Drawn(const DrawnControl& control) const
    {
        return {control.textRoom.left, control.textRoom.top, form->TextWidth(control.text), control.textRoom.height};
    }

    // What an OK label shows after the other stations answered "Test".
    void ShowTestReplies()
    {
        for (frmParam::Label* ok : {&param.lblOK_N, &param.lblOK_S, &param.lblOK_E, &param.lblOK_W})
            ok->Caption = "OK";
    }

    std::optional<gfx::gltest::SdlVideo> video;
    SettingsRecord record;
    frmParam param {record, os::NumberText(".", ",")};
    std::unique_ptr<window::Form> form;
};

TEST_F(DialogPicture, TheDesktopSansFaceIsFoundAtADialogFontsSize)
{
    const std::optional<gfx::fonts::FaceFile> face = window::DesktopSansFace();
    ASSERT_TRUE(face) << "fontconfig has no face";
    Open(face);
    EXPECT_EQ(form->FaceFamily(), face->family) << "the face did not load; the built-in font stands in";
    EXPECT_FALSE(form->FaceFamily().empty());
    // A classic 8-point dialog font's cell is 13 pixels.
    EXPECT_GE(form->LineHeight(), 12);
    EXPECT_LE(form->LineHeight(), 14);
    // Proportional: an i is narrower than an m.
    EXPECT_LT(form->TextWidth("iiii"), form->TextWidth("mmmm"));

    // Accented letters have glyphs of their own: a letter missing from the atlas would be
    // drawn as the fallback glyph, which is the question mark's.
    param.Resolution.Caption = "?";
    const Picture fallback = Draw();
    for (const std::string letter : {"é", "è", "ê", "à", "ç", "ô", "ù", "É", "œ"}) {
        param.Resolution.Caption = letter;
        EXPECT_FALSE(Differences(Draw(), fallback).empty()) << letter << " is drawn as the fallback glyph";
    }
}

// Each text in the face the widgets draw with: as wide as its room at most, a line fits
// the room's height, and it runs into no other control (a label covered by the address box
// at its right would lose its end under it).
TEST_F(DialogPicture, EveryCaptionAndAddressFitsItsControl)
{
    Open(window::DesktopSansFace());
    ShowTestReplies();
    Draw();
    const std::vector<DrawnControl>& controls = form->Controls();
    for (const auto& [id, text] : Texts()) {
        const DrawnControl* control = Control(id);
        ASSERT_NE(control, nullptr) << id << " is not drawn";
        ASSERT_EQ(control->text, *text) << id;
        SCOPED_TRACE(id + " \"" + control->text + "\" in " + Describe(control->textRoom) + ", face " +
                     form->FaceFamily());
        const int width = form->TextWidth(control->text);
        EXPECT_LE(width, control->textRoom.width) << "too wide by " << width - control->textRoom.width << " px";
        EXPECT_GE(control->textRoom.height, form->LineHeight()) << "the line is cut off below";
        const Place drawn = Drawn(*control);
        for (const DrawnControl& other : controls) {
            // A frame holds its controls; each control's text only meets the others.
            if (&other == control || other.kind == ControlKind::Frame)
                continue;
            // One drawn later covers the text; text over text is as bad, whichever is drawn first.
            if (&other > control) {
                EXPECT_FALSE(Overlap(drawn, other.place))
                    << "covered by " << other.id << " at " << Describe(other.place);
            }
            if (!other.text.empty()) {
                EXPECT_FALSE(Overlap(drawn, Drawn(other)))
                    << "runs into the text of " << other.id << " at " << Describe(Drawn(other));
            }
        }
    }
}

// In the picture: the pixels a text adds to its control (against the same control with
// no text) lie inside the control's place, and some of them lie where the text's last
// character must stand, so that "192.168.0.1" cannot read as "192.168.0.".
TEST_F(DialogPicture, EveryCaptionAndAddressShowsWholeInThePicture)
{
    Open(window::DesktopSansFace());
    ShowTestReplies();
    const Picture whole = Draw();
    ASSERT_EQ(whole.width, kWidth);
    ASSERT_EQ(whole.height, kHeight);
    EXPECT_TRUE(WritePng(std::filesystem::path(KESTRANE_BINARY_DIR) / "test-pictures" / "dialog.png", whole.width,
                         whole.height, whole.rgba));
    const std::vector<DrawnControl> controls = form->Controls();

    for (const auto& [id, text] : Texts()) {
        const DrawnControl* control = nullptr;
        for (const DrawnControl& c : controls) {
            if (c.id == id)
                control = &c;
        }
        ASSERT_NE(control, nullptr) << id << " is not drawn";
        const std::string full = *text;
        SCOPED_TRACE(id + " \"" + full + "\"");
        text->clear();
        const Picture without = Draw();
        *text = full;

        // Where the last character goes: buttons centre their captions.
        const int fullWidth = form->TextWidth(full);
        const int headWidth = form->TextWidth(WithoutLastCharacter(full));
        const Place room = control->textRoom;
        const int start =
            room.left + (control->kind == ControlKind::Button ? std::max(0, room.width - fullWidth) / 2 : 0);
        const Place last {start + headWidth, room.top, fullWidth - headWidth, room.height};

        int inLast = 0;
        int outside = 0;
        for (const auto& [x, y] : Differences(whole, without)) {
            inLast += Inside(x, y, last) ? 1 : 0;
            if (!Inside(x, y, control->place) && ++outside <= 3)
                ADD_FAILURE() << "drawn at (" << x << ", " << y << "), outside " << Describe(control->place);
        }
        EXPECT_EQ(outside, 0) << "pixels drawn outside the control";
        EXPECT_GT(inLast, 0) << "nothing drawn where the last character goes, " << Describe(last);
    }
}

// A long text put into a control, a state message into an OK label above all, is cut off
// at the control's place: the picture changes inside the place and nowhere else.
TEST_F(DialogPicture, ALongTextIsCutOffAtItsControlsPlace)
{
    Open(window::DesktopSansFace());
    const std::string stateMessage = FormatStateMessage(12.5f, D3DVECTOR {1034.25f, 2.5f, -340.75f},
                                                        D3DVECTOR {0.707f, 0.0f, -0.707f}, os::NumberText(".", ","));
    const std::string longCaption = "Une légende bien plus longue que sa place dans la fenêtre";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lblOK_N", stateMessage},
        {"lblOK_S", stateMessage},
        {"lblOK_E", stateMessage},
        {"lblOK_W", stateMessage},
        {"Resolution", longCaption},
        {"Label5", longCaption},
        {"chknet", longCaption},
        {"fraNET", longCaption},
        {"opt_N", longCaption},
        {"opt_W", longCaption},
        {"cmdTest_N", longCaption},
        {"cmdOk", longCaption},
        {"txtIP_E", "192.168.100.200, 192.168.100.201"},
    };
    const Picture before = Draw();
    for (const auto& [id, longText] : cases) {
        SCOPED_TRACE(id);
        std::string* text = nullptr;
        for (const auto& [textId, field] : Texts()) {
            if (textId == id)
                text = field;
        }
        ASSERT_NE(text, nullptr);
        ASSERT_GT(form->TextWidth(longText), 100) << "the case's text must be longer than any place";
        const std::string kept = *text;
        *text = longText;
        const Picture after = Draw();
        const DrawnControl* control = Control(id);
        *text = kept;
        ASSERT_NE(control, nullptr);

        const std::vector<std::pair<int, int>> changed = Differences(before, after);
        int outside = 0;
        for (const auto& [x, y] : changed) {
            if (!Inside(x, y, control->place) && ++outside <= 3)
                ADD_FAILURE() << "drawn at (" << x << ", " << y << "), outside " << Describe(control->place);
        }
        EXPECT_EQ(outside, 0) << "pixels drawn outside the control";
        EXPECT_FALSE(changed.empty()) << "the long text is not drawn at all";
    }
}

// Without a face, with a file that is gone and with a file that is no font, ImGui's
// built-in font stands in and the dialog is still drawn with text.
TEST_F(DialogPicture, WithoutAUsableFaceTheBuiltInFontDrawsTheDialog)
{
    TempDir dir;
    dir.Write("not-a-font.ttf", {'n', 'o', ' ', 'f', 'o', 'n', 't', '\n'});
    const std::vector<std::pair<std::string, std::optional<gfx::fonts::FaceFile>>> faces = {
        {"none", std::nullopt},
        {"a missing file", gfx::fonts::FaceFile {(dir / "missing.ttf").string(), 0, "Missing"}},
        {"a file that is no font", gfx::fonts::FaceFile {(dir / "not-a-font.ttf").string(), 0, "Nothing"}},
    };
    for (const auto& [name, face] : faces) {
        SCOPED_TRACE(name);
        Open(face);
        EXPECT_EQ(form->FaceFamily(), "");
        EXPECT_GT(form->LineHeight(), 0);
        EXPECT_GT(form->TextWidth("Go"), 0);
        const Picture with = Draw();
        const std::string kept = param.cmdOk.Caption;
        param.cmdOk.Caption.clear();
        const Picture without = Draw();
        param.cmdOk.Caption = kept;
        const DrawnControl* go = Control("cmdOk");
        ASSERT_NE(go, nullptr);
        const std::vector<std::pair<int, int>> changed = Differences(with, without);
        EXPECT_FALSE(changed.empty()) << "\"Go\" is not drawn";
        for (const auto& [x, y] : changed)
            ASSERT_TRUE(Inside(x, y, go->place)) << x << ", " << y;
        form.reset();
    }
}

}  // namespace
