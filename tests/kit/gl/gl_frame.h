// The pixel tests' fixture: an SDL OpenGL window, a GlRenderer on it driven through a
// Device as the engine drives it, and helpers to draw simple shapes and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

struct Rgb {
    int r, g, b;
};

inline Rgb RgbOf(std::uint32_t argb)
{
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

inline ::testing::AssertionResult Near(std::uint32_t actual, Rgb expected, int tolerance)
{
    const Rgb a = RgbOf(actual);
    if (std::abs(a.r - expected.r) <= tolerance && std::abs(a.g - expected.g) <= tolerance &&
        std::abs(a.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << a.r << ", " << a.g << ", " << a.b << ") is not within "
                                         << tolerance << " of (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ")";
}

inline PresentParameters WindowedParameters(int width, int height)
{
    PresentParameters p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = true;
    p.EnableAutoDepthStencil = true;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

class GlFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        MakeWindow(64, 64);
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
        if (m_window != nullptr) {
            SDL_DestroyWindow(m_window);
        }
        SDL_GL_ResetAttributes();
        ask();
        // Kept until the next window: the renderer's context is made with them too.
        m_window = SDL_CreateWindow("kestrane gl test", 0, 0, windowWidth, windowHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
    }

    void TearDown() override
    {
        device.reset();
        if (m_window != nullptr) {
            SDL_DestroyWindow(m_window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A device on the test window; the renderer stays reachable for its call count.
    void Open(const PresentParameters& parameters)
    {
        device.reset();
        std::unique_ptr<gl::GlRenderer> made = gl::GlRenderer::Create(m_window, parameters);
        ASSERT_NE(made, nullptr);
        renderer = made.get();
        device = std::make_unique<Device>(std::move(made), parameters);
        ASSERT_TRUE(device->BeginScene());
    }
    void Open(int frameWidth = 64, int frameHeight = 64) { Open(WindowedParameters(frameWidth, frameHeight)); }

    // Unlit, untransformed drawing: positions are clip coordinates, depth is z. Alpha
    // comes from the vertex colour, as the engine sets it up.
    void Unlit()
    {
        ASSERT_TRUE(device->SetRenderState(D3DRS_LIGHTING, 0));
        ASSERT_TRUE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
        ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE));
        ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE));
    }

    template <typename Vertex>
    void Draw(std::uint32_t fvf, std::uint32_t type, const std::vector<Vertex>& vertices, std::uint32_t primitives)
    {
        ASSERT_TRUE(device->SetVertexShader(fvf));
        ASSERT_TRUE(device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(Vertex)));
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
        ASSERT_TRUE(device->ReadBackBuffer(pixels, width, height));
        ASSERT_EQ(pixels.size(), std::size_t(width) * std::size_t(height));
    }
    std::uint32_t Pixel(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }

    bool deviceBackBuffer = false;  // set before SetUp, or before MakeWindow
    SDL_Window* m_window = nullptr;
    gl::GlRenderer* renderer = nullptr;
    std::unique_ptr<Device> device;
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

}  // namespace gfx::gltest
