// Pixel tests of the device's life on OpenGL: back-buffer formats and sample counts,
// resets to other sizes and modes, loss while hidden, and the GL calls a frame costs.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlDeviceLife = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

constexpr D3DCOLOR kRed = 0xFFFF0000u;

// The colour a 565 back buffer keeps of 0x336699 (each channel widened back by GL).
TEST_F(GlDeviceLife, BackBufferFormatsKeepTheirPrecision)
{
    struct Case {
        std::int32_t format;
        Rgb cleared;
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, {0x33, 0x66, 0x99}},
        {D3DFMT_A8R8G8B8, {0x33, 0x66, 0x99}},
        {D3DFMT_R5G6B5, {49, 101, 156}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        PresentParameters p = WindowedParameters(64, 64);
        p.BackBufferFormat = c.format;
        Open(p);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0));
        Read();
        EXPECT_TRUE(PixelNear(Pixel(5, 5), c.cleared, 0));
    }
}

TEST_F(GlDeviceLife, A16BitDepthBufferTestsDepth)
{
    PresentParameters p = WindowedParameters(64, 64);
    p.AutoDepthStencilFormat = D3DFMT_D16;
    Open(p);
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    DrawRect(-1, -1, 0, 1, 0.3f, kRed);
    DrawFullRect(0.6f, 0xFF00FF00u);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(10, 32), {255, 0, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(50, 32), {0, 255, 0}, 0));
}

// A slanted edge through a multisampled buffer leaves pixels between the two colours.
TEST_F(GlDeviceLife, MultisamplingSmoothsEdges)
{
    for (std::int32_t samples : {0, 4}) {
        SCOPED_TRACE(samples);
        PresentParameters p = WindowedParameters(64, 64);
        p.MultiSampleType = samples;
        Open(p);
        EXPECT_EQ(renderer->Samples() > 0, samples > 0);
        Unlit();
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        Draw(kColorVertexFormat, D3DPT_TRIANGLELIST,
             std::vector<ColorVertex> {{-1, 1, 0.5f, kRed}, {1, 0.7f, 0.5f, kRed}, {-1, -1, 0.5f, kRed}}, 1);
        Read();
        int between = 0;
        for (std::uint32_t pixel : pixels) {
            const int red = RgbOf(pixel).r;
            between += red > 10 && red < 245 ? 1 : 0;
        }
        if (samples > 0) {
            EXPECT_GT(between, 32);
        } else {
            EXPECT_EQ(between, 0);
        }
    }
}

// A reset ends the scene and puts the states back to their defaults; the new size draws.
TEST_F(GlDeviceLife, AResetToAnotherSizeKeepsRendering)
{
    Open(64, 64);
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    DrawFullRect(0.5f, kRed);
    ASSERT_TRUE(device->EndScene());
    ASSERT_TRUE(device->Present());

    ASSERT_TRUE(device->Reset(WindowedParameters(96, 80)));
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
    EXPECT_EQ(windowWidth, 96);
    EXPECT_EQ(windowHeight, 80);
    ASSERT_TRUE(device->BeginScene());
    Unlit();
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0));
    DrawRect(0, -1, 1, 1, 0.5f, 0xFF00FF00u);  // the right half
    Read();
    ASSERT_EQ(width, 96);
    ASSERT_EQ(height, 80);
    EXPECT_TRUE(PixelNear(Pixel(20, 40), {0, 0, 255}, 0));
    EXPECT_TRUE(PixelNear(Pixel(70, 40), {0, 255, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(95, 79), {0, 255, 0}, 0));
}

// Only a window whose back buffer has every format asked for, bit for bit, is drawn into;
// the others are drawn offscreen. Either way the frame reads the same.
TEST_F(GlDeviceLife, TheWindowIsDrawnIntoOnlyWhenItHasTheFormatsAskedFor)
{
    PresentParameters multisampled = WindowedParameters(64, 64);
    multisampled.MultiSampleType = 4;
    PresentParameters shallowDepth = WindowedParameters(64, 64);
    shallowDepth.AutoDepthStencilFormat = D3DFMT_D16;
    PresentParameters noDepth = WindowedParameters(64, 64);
    noDepth.EnableAutoDepthStencil = false;
    // Alpha, depth and stencil bits the window is asked for; -1: SDL's choice. GLX has no
    // deeper depth buffer with a stencil, nor a 16-bit one.
    struct Bits {
        int alpha, depth, stencil;
    };
    constexpr Bits kDevice {8, 24, 8};
    const struct {
        const char* name;
        Bits window;
        PresentParameters parameters;
        bool intoWindow;
    } cases[] = {
        {"the device's window, 24-bit depth and stencil", kDevice, WindowedParameters(64, 64), true},
        {"SDL's window: no alpha, 32-bit depth, no stencil", {-1, -1, -1}, WindowedParameters(64, 64), false},
        {"no alpha", {0, 24, 8}, WindowedParameters(64, 64), false},
        {"32-bit depth, no stencil", {8, 32, 0}, WindowedParameters(64, 64), false},
        {"multisampled", kDevice, multisampled, false},
        {"16-bit depth asked, the window has 24", kDevice, shallowDepth, false},
        {"no depth buffer asked, the window has one", kDevice, noDepth, false},
        {"no depth buffer asked, the window has none", {8, 0, 0}, noDepth, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeWindowWith(64, 64, [&] {
            const std::pair<SDL_GLattr, int> asked[] = {
                {SDL_GL_ALPHA_SIZE, c.window.alpha},
                {SDL_GL_DEPTH_SIZE, c.window.depth},
                {SDL_GL_STENCIL_SIZE, c.window.stencil},
            };
            for (const auto& [attribute, bits] : asked) {
                if (bits >= 0) {
                    SDL_GL_SetAttribute(attribute, bits);
                }
            }
        });
        Open(c.parameters);
        EXPECT_EQ(renderer->DrawsIntoWindow(), c.intoWindow);
        Unlit();
        const std::uint32_t depth = c.parameters.EnableAutoDepthStencil ? D3DCLEAR_ZBUFFER : 0;
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | depth, 0xFF0000FFu, 1.0f, 0));
        DrawRect(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f, kRed);  // the left half
        Read();
        // A pixel away from the edges: they run through pixel centres, which multisampling
        // covers in part.
        EXPECT_TRUE(PixelNear(Pixel(1, 1), {255, 0, 0}, 0));
        EXPECT_TRUE(PixelNear(Pixel(30, 62), {255, 0, 0}, 0));
        EXPECT_TRUE(PixelNear(Pixel(33, 1), {0, 0, 255}, 0));
        EXPECT_TRUE(PixelNear(Pixel(62, 62), {0, 0, 255}, 0));
    }
}

// A window whose size changes under the device (the device is not reset) is drawn
// offscreen and stretched into from the next present on, and into again once it fits.
TEST_F(GlDeviceLife, AWindowOfAnotherSizeIsDrawnOffscreenUntilItFitsAgain)
{
    deviceBackBuffer = true;
    MakeWindow(64, 64);
    Open(64, 64);
    ASSERT_TRUE(renderer->DrawsIntoWindow());
    const auto resize = [&](int w, int h) {
        SDL_SetWindowSize(m_window, w, h);
        int drawableWidth = 0;
        int drawableHeight = 0;
        for (int tries = 0; tries < 200; ++tries) {
            SDL_PumpEvents();
            SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
            if (drawableWidth == w && drawableHeight == h) {
                return true;
            }
            SDL_Delay(10);
        }
        return false;
    };
    const struct {
        int windowWidth, windowHeight;
        bool intoWindow;
        D3DCOLOR colour;
    } frames[] = {{80, 60, false, 0xFF00FF00u}, {64, 64, true, 0xFF0000FFu}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.windowWidth);
        ASSERT_TRUE(resize(frame.windowWidth, frame.windowHeight));
        ASSERT_TRUE(device->EndScene());
        ASSERT_TRUE(device->Present());
        EXPECT_EQ(renderer->DrawsIntoWindow(), frame.intoWindow);
        ASSERT_TRUE(device->BeginScene());
        Unlit();
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, frame.colour, 1.0f, 0));
        DrawRect(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f, kRed);
        Read();
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 64);
        EXPECT_TRUE(PixelNear(Pixel(0, 63), {255, 0, 0}, 0));
        EXPECT_TRUE(PixelNear(Pixel(63, 0), RgbOf(frame.colour), 0));
    }
}

TEST_F(GlDeviceLife, AHiddenWindowLosesTheDeviceUntilItIsShownAndReset)
{
    Open(64, 64);
    SDL_HideWindow(m_window);
    EXPECT_EQ(device->TestCooperativeLevel(), CooperativeLevel::DeviceLost);
    SDL_ShowWindow(m_window);
    EXPECT_EQ(device->TestCooperativeLevel(), CooperativeLevel::DeviceNotReset);
    ASSERT_TRUE(device->Reset(WindowedParameters(64, 64)));
    EXPECT_EQ(device->TestCooperativeLevel(), CooperativeLevel::Ok);
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, kRed, 1.0f, 0));
    Read();
    EXPECT_TRUE(PixelNear(Pixel(1, 1), {255, 0, 0}, 0));
}

// One frame's GL calls, with everything the engine sets at its present value, or set to
// another value and back before the draw (the device then reports a change that GL
// already has), cost exactly what the plain frame costs.
TEST_F(GlDeviceLife, StatesSetToTheirValuesCostNoGlCalls)
{
    Open(64, 64);
    Unlit();
    const ColorVertex quad[4] = {{-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}, {1, -1, 0.5f, kRed}};
    std::unique_ptr<VertexBuffer> buffer =
        device->CreateVertexBuffer(sizeof(quad), 0, kColorVertexFormat, D3DPOOL_MANAGED);
    ASSERT_NE(buffer, nullptr);
    std::uint8_t* bytes = nullptr;
    ASSERT_TRUE(buffer->Lock(0, 0, bytes));
    std::memcpy(bytes, quad, sizeof(quad));
    ASSERT_TRUE(buffer->Unlock());
    ASSERT_TRUE(device->SetVertexShader(kColorVertexFormat));
    ASSERT_TRUE(device->SetStreamSource(0, buffer.get(), sizeof(ColorVertex)));
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Attenuation0 = 1.0f;
    ASSERT_TRUE(device->SetLight(0, light));
    ASSERT_TRUE(device->LightEnable(0, true));
    auto frame = [&] {
        const std::uint64_t before = renderer->GlCallCount();
        EXPECT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        EXPECT_TRUE(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        return renderer->GlCallCount() - before;
    };
    frame();
    const std::uint64_t plain = frame();
    EXPECT_GT(plain, 0u);

    for (std::uint32_t state = 0; state < kRenderStateCount; ++state) {
        ASSERT_TRUE(device->SetRenderState(state, device->GetRenderState(state)));
    }
    for (std::uint32_t type = 0; type < kStageStateCount; ++type) {
        ASSERT_TRUE(device->SetTextureStageState(0, type, device->GetTextureStageState(0, type)));
    }
    ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, math::MatrixIdentity()));
    ASSERT_TRUE(device->SetMaterial(device->GetMaterial()));
    ASSERT_TRUE(device->SetViewport(device->GetViewport()));
    ASSERT_TRUE(device->SetLight(0, light));
    EXPECT_EQ(frame(), plain);

    const std::pair<std::uint32_t, std::uint32_t> away[] = {
        {D3DRS_SRCBLEND, D3DBLEND_ZERO}, {D3DRS_ZFUNC, D3DCMP_GREATER}, {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_FOGSTART, 0x3F000000u},   {D3DRS_AMBIENT, 0xFF123456u},  {D3DRS_ZBIAS, 3},
        {D3DRS_STENCILREF, 9},           {D3DRS_COLORWRITEENABLE, 1},   {D3DRS_LIGHTING, 1},
    };
    for (const auto& [state, value] : away) {
        const std::uint32_t was = device->GetRenderState(state);
        ASSERT_TRUE(device->SetRenderState(state, value));
        ASSERT_TRUE(device->SetRenderState(state, was));
    }
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    ASSERT_TRUE(device->SetTransform(D3DTS_WORLD, math::MatrixTranslation(1, 2, 3)));
    ASSERT_TRUE(device->SetTransform(D3DTS_WORLD, math::MatrixIdentity()));
    EXPECT_EQ(frame(), plain);
}

// Resources belong to no renderer: one drawn by a device that is gone is drawn again by
// the next, and one outliving every device is destroyed without touching GL.
TEST_F(GlDeviceLife, ResourcesOutliveTheirRendererAndServeTheNext)
{
    auto drawBuffer = [&](VertexBuffer& buffer) {
        Unlit();
        ASSERT_TRUE(device->SetVertexShader(kColorVertexFormat));
        ASSERT_TRUE(device->SetStreamSource(0, &buffer, sizeof(ColorVertex)));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        ASSERT_TRUE(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), {255, 0, 0}, 0));
    };
    Open();
    std::unique_ptr<VertexBuffer> kept =
        device->CreateVertexBuffer(4 * sizeof(ColorVertex), 0, kColorVertexFormat, D3DPOOL_MANAGED);
    std::unique_ptr<VertexBuffer> outliving =
        device->CreateVertexBuffer(4 * sizeof(ColorVertex), 0, kColorVertexFormat, D3DPOOL_MANAGED);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(outliving, nullptr);
    const ColorVertex quad[4] = {{-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}, {1, -1, 0.5f, kRed}};
    for (VertexBuffer* buffer : {kept.get(), outliving.get()}) {
        std::uint8_t* bytes = nullptr;
        ASSERT_TRUE(buffer->Lock(0, 0, bytes));
        std::memcpy(bytes, quad, sizeof(quad));
        ASSERT_TRUE(buffer->Unlock());
        drawBuffer(*buffer);
    }
    Open();  // a new device and context; the first one is gone
    drawBuffer(*kept);
    device.reset();
    outliving.reset();
    kept.reset();
}

// On the one-mode screen of a test display, full screen takes the display's mode: the
// window covers the display, its first frame whole before any present, and a reset brings
// it back to a window. With a window manager SDL asks it for full screen; without one the
// window is put over the display as it is.
TEST_F(GlDeviceLife, FullScreenCoversTheDisplayAndAResetLeavesIt)
{
    SDL_DisplayMode desktop {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    const bool managed = std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0;
    for (const bool intoWindow : {false, true}) {
        SCOPED_TRACE(intoWindow ? "a window of the device's pixels" : "a plain window");
        deviceBackBuffer = intoWindow;
        MakeWindow(64, 64);
        PresentParameters p = WindowedParameters(desktop.w, desktop.h);
        p.Windowed = false;
        Open(p);
        EXPECT_EQ((SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0, managed);
        int x = -1;
        int y = -1;
        SDL_GetWindowPosition(m_window, &x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, kRed, 1.0f, 0));
        Read();
        EXPECT_EQ(width, desktop.w);
        EXPECT_EQ(height, desktop.h);
        EXPECT_TRUE(PixelNear(Pixel(desktop.w - 1, desktop.h - 1), {255, 0, 0}, 0));
        EXPECT_TRUE(PixelNear(Pixel(0, 0), {255, 0, 0}, 0));
        EXPECT_TRUE(device->Present());

        ASSERT_TRUE(device->Reset(WindowedParameters(64, 64)));
        EXPECT_EQ(SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN, 0u);
    }
}

// A full-screen renderer builds the present's blit on a thread of its own as it is made;
// the frames after it must find the context theirs and the scissor, masks and framebuffer
// as they were.
TEST_F(GlDeviceLife, FramesAfterThePresentWarmUpKeepTheirStates)
{
    constexpr D3DCOLOR kBlue = 0xFF0000FFu;
    SDL_DisplayMode desktop {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    PresentParameters p = WindowedParameters(desktop.w, desktop.h);
    p.Windowed = false;
    Open(p);
    const std::uint32_t w = std::uint32_t(desktop.w), h = std::uint32_t(desktop.h);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(device->SetViewport(Viewport {0, 0, w, h, 0.0f, 1.0f}));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, kBlue, 1.0f, 0));
        // The viewport over the left half bounds the next clear through the scissor.
        ASSERT_TRUE(device->SetViewport(Viewport {0, 0, w / 2, h, 0.0f, 1.0f}));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, kRed, 1.0f, 0));
        Read();
        EXPECT_TRUE(PixelNear(Pixel(desktop.w / 4, desktop.h / 2), {255, 0, 0}, 0));
        EXPECT_TRUE(PixelNear(Pixel(desktop.w * 3 / 4, desktop.h / 2), {0, 0, 255}, 0)) << "the scissor held";
        ASSERT_TRUE(device->EndScene());
        EXPECT_TRUE(device->Present());
        ASSERT_TRUE(device->BeginScene());
    }
}

}  // namespace
}  // namespace gfx::gltest
