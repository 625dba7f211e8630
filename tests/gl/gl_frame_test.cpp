// Pixel tests of frames: clears, viewports, depth, culling, blending, stencil shadows
// and z-bias, read back from the back buffer before it is presented; each drawn offscreen
// and into a window that has the back buffer's pixels.
#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlFrameTest = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

class GlFrame : public GlFrameTest, public ::testing::WithParamInterface<bool> {
protected:
    GlFrame() { deviceBackBuffer = GetParam(); }
};

constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;

TEST_P(GlFrame, ClearFillsTheBackBufferWithTheColour)
{
    Open();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0));
    Read();
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_TRUE(PixelNear(Pixel(0, 0), {0x33, 0x66, 0x99}, 0));
    EXPECT_TRUE(PixelNear(Pixel(63, 63), {0x33, 0x66, 0x99}, 0));
}

// The viewport's Y counts from the top; drawing and clearing stay inside it.
TEST_P(GlFrame, A400By300ViewportBoundsDrawingAndClearing)
{
    Open(640, 480);
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, kBlue, 1.0f, 0));
    ASSERT_TRUE(device->SetViewport(Viewport {100, 50, 400, 300, 0.0f, 1.0f}));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGreen, 1.0f, 0));
    DrawRect(-1.0f, -1.0f, 1.0f, 0.0f, 0.5f, kRed);  // the lower half of the viewport
    Read();
    EXPECT_TRUE(PixelNear(Pixel(100, 50), {0, 255, 0}, 0));   // viewport top left: cleared
    EXPECT_TRUE(PixelNear(Pixel(499, 199), {0, 255, 0}, 0));  // upper half: cleared, not drawn
    EXPECT_TRUE(PixelNear(Pixel(100, 200), {255, 0, 0}, 0));  // lower half drawn
    EXPECT_TRUE(PixelNear(Pixel(499, 349), {255, 0, 0}, 0));  // viewport bottom right
    EXPECT_TRUE(PixelNear(Pixel(99, 200), {0, 0, 255}, 0));   // outside, left
    EXPECT_TRUE(PixelNear(Pixel(500, 349), {0, 0, 255}, 0));  // outside, right
    EXPECT_TRUE(PixelNear(Pixel(300, 350), {0, 0, 255}, 0));  // outside, below
    EXPECT_TRUE(PixelNear(Pixel(300, 49), {0, 0, 255}, 0));   // outside, above
}

TEST_P(GlFrame, NearerSurfacesWinTheDepthTest)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    DrawRect(-1.0f, -1.0f, 0.0f, 1.0f, 0.3f, kRed);  // left half, near
    DrawFullRect(0.6f, kGreen);                      // everything, farther
    Read();
    EXPECT_TRUE(PixelNear(Pixel(10, 32), {255, 0, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(50, 32), {0, 255, 0}, 0));
}

// Clip depth 0..1 is the depth buffer's 0..1: against a buffer cleared to 0.8 a surface
// at 0.75 shows and one at 0.85 does not; one just before the near plane is clipped.
TEST_P(GlFrame, DepthRunsFromZeroAtTheNearPlaneToOne)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.8f, 0));
    DrawRect(-1, -1, -0.5f, 1, 0.75f, kRed);
    DrawRect(-0.5f, -1, 0, 1, 0.85f, kRed);
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE));
    DrawRect(0, -1, 1, 1, -0.05f, kGreen);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(8, 32), {255, 0, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(24, 32), {0, 0, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(48, 32), {0, 0, 0}, 0));
}

TEST_P(GlFrame, WithoutDepthWritesAFartherSurfaceDrawsOver)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZWRITEENABLE, 0));
    DrawFullRect(0.3f, kRed);
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZWRITEENABLE, 1));
    DrawFullRect(0.6f, kGreen);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {0, 255, 0}, 0));
}

TEST_P(GlFrame, WithoutTheDepthTestTheLastSurfaceWins)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE));
    DrawFullRect(0.3f, kRed);
    DrawFullRect(0.6f, kGreen);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {0, 255, 0}, 0));
}

// DrawRect's triangles are clockwise on screen.
TEST_P(GlFrame, CullModesKeepOrDropAClockwiseTriangle)
{
    struct Case {
        std::uint32_t cull;
        bool drawn;
    };
    const Case cases[] = {
        {D3DCULL_CCW, true},  // the default: counter-clockwise faces are the back
        {D3DCULL_CW, false},
        {D3DCULL_NONE, true},
    };
    Open();
    Unlit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cull);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device->SetRenderState(D3DRS_CULLMODE, c.cull));
        DrawFullRect(0.5f, kRed);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), c.drawn ? Rgb {255, 0, 0} : Rgb {0, 0, 0}, 0));
    }
}

TEST_P(GlFrame, SourceAlphaBlendsOverTheBackground)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    DrawFullRect(0.5f, 0x40FF0000u);  // red at a quarter
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {64, 0, 191}, 2));
}

// Two overlapping half-dark shadow quads: where they overlap the stencil, cleared to 1
// and counted down by the first, stops the second, so the overlap is darkened once.
TEST_P(GlFrame, BlendedShadowsDarkenTheirOverlapOnce)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFC8C8C8u, 1.0f, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESS));
    ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR));
    ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILREF, 0));
    DrawRect(-1.0f, -1.0f, 0.5f, 1.0f, 0.5f, 0x80000000u);  // x pixels 0..47
    DrawRect(-0.5f, -1.0f, 1.0f, 1.0f, 0.5f, 0x80000000u);  // x pixels 16..63
    Read();
    const Rgb once {100, 100, 100};
    EXPECT_TRUE(PixelNear(Pixel(8, 32), once, 2));   // first quad only
    EXPECT_TRUE(PixelNear(Pixel(32, 32), once, 2));  // both: still darkened once
    EXPECT_TRUE(PixelNear(Pixel(56, 32), once, 2));  // second quad only
}

// Each stencil operation from a known start, read back by an EQUAL test against the
// value it should have left: the wrapping and the saturating counts differ at the ends.
TEST_P(GlFrame, StencilOperationsLeaveTheValuesTheyName)
{
    struct Case {
        std::uint32_t op;
        std::uint32_t start;
        std::uint32_t left;
    };
    const Case cases[] = {
        {D3DSTENCILOP_KEEP, 7, 7},        {D3DSTENCILOP_ZERO, 7, 0},    {D3DSTENCILOP_REPLACE, 7, 0x42},
        {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INVERT, 0x0F, 0xF0},
        {D3DSTENCILOP_INCR, 255, 0},      {D3DSTENCILOP_DECR, 0, 255},
    };
    Open();
    Unlit();
    ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILENABLE, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, c.start));
        ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS));
        ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILREF, 0x42));
        ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILPASS, c.op));
        DrawFullRect(0.5f, kRed);
        ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL));
        ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILREF, c.left));
        ASSERT_TRUE(device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP));
        ASSERT_TRUE(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS));
        DrawFullRect(0.5f, kGreen);
        ASSERT_TRUE(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL));
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), {0, 255, 0}, 0));
    }
}

// The same rectangle twice, the second time triangulated along the other diagonal and
// tilted in depth; with a strict depth test only the z-bias brings it in front.
TEST_P(GlFrame, ZBiasPullsACoplanarSurfaceInFront)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS));
    for (std::uint32_t bias : {0u, 1u}) {
        SCOPED_TRACE(bias);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device->SetRenderState(D3DRS_ZBIAS, 0));
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex> {
                 {-1, 1, 0.2f, kRed}, {1, 1, 0.8f, kRed}, {-1, -1, 0.3f, kRed}, {1, -1, 0.9f, kRed}},
             2);
        ASSERT_TRUE(device->SetRenderState(D3DRS_ZBIAS, bias));
        Draw(kColorVertexFormat, D3DPT_TRIANGLEFAN,
             std::vector<ColorVertex> {
                 {1, 1, 0.8f, kGreen}, {1, -1, 0.9f, kGreen}, {-1, -1, 0.3f, kGreen}, {-1, 1, 0.2f, kGreen}},
             2);
        Read();
        int green = 0;
        for (std::uint32_t p : pixels) {
            green += RgbOf(p).g == 255 ? 1 : 0;
        }
        if (bias == 0) {
            EXPECT_LT(green, 64 * 64 / 4);  // equal depths mostly fail a strict test
        } else {
            EXPECT_EQ(green, 64 * 64);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, GlFrame, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& target) {
                             return target.param ? "WindowBackBuffer" : "Offscreen";
                         });

}  // namespace
}  // namespace gfx::gltest
