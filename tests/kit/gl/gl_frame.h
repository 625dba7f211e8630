// The pixel tests' rig: an SDL OpenGL window, a GlRenderer on it driven through a Device
// as the engine drives it, and helpers to draw simple shapes and read pixels. Free of
// GoogleTest: a step that fails throws testkit::SetUpFailed. Tests wrap it as
// testkit::RigTest<GlFrameRig>.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/device/present_parameters.h"
#include "kit/gl/gl_window.h"
#include "kit/host/require.h"
#include "kit/pictures/colours.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/renderer.h"
#include "platform/gfx/math/d3dx_math.h"
#include "platform/window/main_window.h"

namespace gfx::gltest {

inline constexpr std::uint32_t kColorVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
inline constexpr std::uint32_t kLitVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL;
inline constexpr std::uint32_t kTexVertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

struct TexVertex {
    float x, y, z;
    float u, v;
};

// The colours the pixels are compared in.
using testkit::Rgb;
using testkit::RgbOf;

inline PresentParameters WindowedParameters(int width, int height)
{
    PresentParameters p = testkit::MakeParameters(width, height);
    p.Windowed = true;
    return p;
}

class GlFrameRig {
    // First, so that the device on it goes before the window does.
    GlWindow m_glWindow;

public:
    void SetUp() { MakeWindow(64, 64); }
    void TearDown()
    {
        device.reset();
        m_window = nullptr;
        m_glWindow.Close();
    }

    // A window of its own for the device, with the pixels of the program's main window (which
    // the renderer draws into) when `deviceBackBuffer` is set, else SDL's (drawn offscreen).
    void MakeWindow(int windowWidth, int windowHeight)
    {
        MakeWindowWith(windowWidth, windowHeight, [this] {
            if (deviceBackBuffer) {
                window::AskForDeviceBackBuffer();
            }
        });
    }
    // The same with the GL attributes `ask` sets.
    template <typename Ask>
    void MakeWindowWith(int windowWidth, int windowHeight, Ask ask)
    {
        device.reset();
        m_window = nullptr;
        m_glWindow.OpenWith("kestrane gl test", windowWidth, windowHeight, ask);
        m_window = m_glWindow.Get();
    }

    // A device on the test window; the renderer stays reachable for its call count.
    void Open(const PresentParameters& parameters)
    {
        device.reset();
        std::unique_ptr<gl::GlRenderer> made = gl::GlRenderer::Create(m_window, parameters);
        testkit::Require(made != nullptr, "no GlRenderer on the test window");
        renderer = made.get();
        device = std::make_unique<Device>(std::move(made), parameters);
        testkit::Require(device->BeginScene(), "the device does not begin a scene");
    }
    void Open(int frameWidth = 64, int frameHeight = 64) { Open(WindowedParameters(frameWidth, frameHeight)); }

    // Unlit, untransformed drawing: positions are clip coordinates, depth is z. Alpha
    // comes from the vertex colour, as the engine sets it up.
    void Unlit()
    {
        testkit::Require(device->SetRenderState(D3DRS_LIGHTING, 0), "lighting does not go off");
        testkit::Require(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), "culling does not go off");
        testkit::Require(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE) &&
                             device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE),
                         "the alpha arguments are not taken");
    }

    template <typename Vertex>
    void Draw(std::uint32_t fvf, std::uint32_t type, const std::vector<Vertex>& vertices, std::uint32_t primitives)
    {
        testkit::Require(device->SetVertexShader(fvf), "the vertex format is refused");
        testkit::Require(device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(Vertex)),
                         "the draw is refused");
    }

    // A rectangle at depth z as a strip of two triangles, clockwise on screen.
    void DrawRect(float x0, float y0, float x1, float y1, float z, D3DCOLOR color)
    {
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex> {{x0, y1, z, color}, {x1, y1, z, color}, {x0, y0, z, color}, {x1, y0, z, color}},
             2);
    }
    void DrawFullRect(float z, D3DCOLOR color) { DrawRect(-1.0f, -1.0f, 1.0f, 1.0f, z, color); }

    void Read()
    {
        testkit::Require(device->ReadBackBuffer(pixels, width, height), "the back buffer does not read back");
        testkit::Require(pixels.size() == std::size_t(width) * std::size_t(height),
                         "the back buffer reads back fewer or more pixels than its size holds");
    }
    std::uint32_t Pixel(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }

    bool deviceBackBuffer = false;   // set before SetUp, or before MakeWindow
    SDL_Window* m_window = nullptr;  // the test window, as the tests reach it
    gl::GlRenderer* renderer = nullptr;
    std::unique_ptr<Device> device;
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

}  // namespace gfx::gltest
