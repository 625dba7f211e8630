// Pixel probes of where 3D geometry lands and how z-bias moves it: pixel centres lie on
// whole screen coordinates, as for screen vertices (an edge through a centre keeps it on
// the top and left sides only), and each z-bias level pulls a surface towards the eye by
// 2^-20 of the depth range, but never less than one unit of the depth buffer.
#include <cmath>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlRasterRules = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;

// The clip coordinates of a screen position of the 64 × 64 frame (y down).
float ClipX(float x)
{
    return 2.0f * x / 64.0f - 1.0f;
}
float ClipY(float y)
{
    return 1.0f - 2.0f * y / 64.0f;
}

// A rectangle drawn in 3D between screen positions covers the pixels whose centres
// (x, y) lie within [x0, x1) × [y0, y1).
TEST_F(GlRasterRules, ThreeDimensionalGeometryCoversThePixelsWhoseWholeCoordinatesItContains)
{
    struct Case {
        float x0, y0, x1, y1;
        int firstColumn, lastColumn, firstRow, lastRow;
    };
    const Case cases[] = {
        {10.25f, 5.25f, 20.25f, 15.25f, 11, 20, 6, 15},
        {10.75f, 5.75f, 20.75f, 15.75f, 11, 20, 6, 15},
        {10.5f, 5.5f, 20.5f, 15.5f, 11, 20, 6, 15},
        {10.0f, 5.0f, 20.0f, 15.0f, 10, 19, 5, 14},  // centres on the edges: top and left kept
    };
    Open();
    Unlit();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ", " << c.y0);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        DrawRect(ClipX(c.x0), ClipY(c.y1), ClipX(c.x1), ClipY(c.y0), 0.5f, kRed);
        Read();
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= c.firstColumn && x <= c.lastColumn && y >= c.firstRow && y <= c.lastRow;
                wrong += PixelNear(Pixel(x, y), inside ? Rgb {255, 0, 0} : Rgb {0, 0, 0}, 0) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(PixelNear(Pixel(c.firstColumn, c.firstRow), {255, 0, 0}, 0));
        EXPECT_TRUE(PixelNear(Pixel(c.lastColumn + 1, c.lastRow), {0, 0, 0}, 0));
    }
}

// A flat red surface at depth z0, then a green one farther by (n + δ) levels with z-bias n
// and a strict depth test: it comes in front by δ < 0 and stays behind by δ > 0.
class ZBiasProbe : public GlRasterRules, public ::testing::WithParamInterface<std::int32_t> { };

TEST_P(ZBiasProbe, EachLevelPullsASurfaceInFrontByOneStep)
{
    const bool shallow = GetParam() == D3DFMT_D16;
    // 2^-20 of the range on a 24-bit buffer; one unit of a 16-bit one, where the depth is
    // put between two units so that δ survives the rounding.
    const float step = shallow ? 1.0f / 65535.0f : 1.0f / 1048576.0f;
    const float z0 = shallow ? 32768.0f / 65535.0f : 0.5f;
    const float delta = shallow ? 0.75f : 0.25f;
    struct Case {
        std::uint32_t bias;
        float levels;  // how far behind the green surface is drawn, in levels
        float offset;  // δ in multiples of `delta`
        bool inFront;
    };
    const Case cases[] = {
        {0, 0, 0, false},   {1, 1, -1, true},   {1, 1, 1, false},   {5, 5, -1, true},
        {5, 5, 1, false},   {16, 16, -1, true}, {16, 16, 1, false}, {40, 16, -1, true},  // beyond 16 a level is 16
        {40, 16, 1, false},
    };
    PresentParameters parameters = WindowedParameters(64, 64);
    parameters.AutoDepthStencilFormat = GetParam();
    Open(parameters);
    Unlit();
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bias " << c.bias << ", " << c.offset);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device->SetRenderState(D3DRS_ZBIAS, 0));
        DrawFullRect(z0, kRed);
        ASSERT_TRUE(device->SetRenderState(D3DRS_ZBIAS, c.bias));
        DrawFullRect(z0 + (c.levels + c.offset * delta) * step, kGreen);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), c.inFront ? Rgb {0, 255, 0} : Rgb {255, 0, 0}, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(DepthFormats, ZBiasProbe, ::testing::Values(D3DFMT_D24S8, D3DFMT_D16),
                         [](const ::testing::TestParamInfo<std::int32_t>& format) {
                             return format.param == D3DFMT_D16 ? "D16" : "D24S8";
                         });

}  // namespace
}  // namespace gfx::gltest
