// The engine on the real OpenGL device: a mode change and a same-mode reset go through
// the whole store / reset / restore path and the frame keeps rendering with its states.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/gl/gl_window.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

// The field order is the memory layout that D3DFVF_XYZ | D3DFVF_NORMAL describes, position then
// normal, and sizeof is passed as the stride. A field added or moved here must go with a matching
// vertex format.
struct LitVertex {
    float x, y, z, nx, ny, nz;
};

// Holds no device resources, only counts, so a test can tell how often a mode change called each
// half of the store and restore pair.
class CountingObject : public RegisteredObject {
public:
    void StoreData() override { ++stored; }
    void ReStoreData() override { ++restored; }
    int stored = 0;
    int restored = 0;
};

class EngineOnGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.Open("engine reset", 1024, 768, false);
        ASSERT_TRUE(IsTrue(engine.Initialize(window.Get())));
        // A full-screen device without the keyboard focus is lost: take it first.
        SDL_RaiseWindow(window.Get());
        SDL_SetWindowInputFocus(window.Get());
        // The pump empties SDL's queue and drops what it reads; polling is also what lets SDL take
        // in window and focus changes.
        engine.UseEventPump([] {
            SDL_Event event;
            while (SDL_PollEvent(&event)) { }
        });
    }
    void TearDown() override
    {
        // The engine goes first, while the window its device draws to still exists.
        engine.Cleanup();
        window.Close();
    }

    // A quad facing the camera, lit head-on by a white directional light whose ambient
    // is white too, plus a grey global ambient: each channel shows
    // material × (1 + 1 + 64/255): red saturates, green reads about 225, blue 112.
    std::uint32_t DrawLitQuadAndReadCentre(int& width, int& height)
    {
        // In strip order the four corners make two triangles. The normals point along -z, straight
        // against the test's +z light, so the diffuse term is at its full 1.
        const LitVertex quad[] = {
            {-1, -1, 5, 0, 0, -1},
            {-1, 1, 5, 0, 0, -1},
            {1, -1, 5, 0, 0, -1},
            {1, 1, 5, 0, 0, -1},
        };
        // Lights, global ambient and depth states are deliberately not set here: the caller sets
        // them once, so a later frame shows whether they survived a reset.
        engine.RenderStart(MakeVector2(0, 0), MakeVector2(0, 0));
        engine.RenderClear(kTrue16, MakeColor(0, 0, 0), kTrue16, kFalse16);
        engine.SetWorldTransform(gfx::math::MatrixIdentity(), gfx::math::MatrixIdentity());
        Device->SetMaterial(MakeMaterial(200, 100, 50, 0, 0, 0, 0.0f, 0));
        Device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex));
        engine.RenderEnd();
        std::vector<std::uint32_t> pixels;
        // Read before RenderShow, as a presented back buffer need not keep its contents. EXPECT is
        // used because a fatal ASSERT cannot return from a function with a result.
        EXPECT_TRUE(Device->ReadBackBuffer(pixels, width, height));
        engine.RenderShow();
        if (pixels.empty())
            return 0;
        return pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
    }

    gfx::gltest::GlWindow window;
    cls3dEngine engine;
};

// The channels sit as 0xAARRGGBB: 0xFFFFE170 gives red 255, green 225 and blue 112.
int Red(std::uint32_t argb)
{
    return int((argb >> 16) & 0xFF);
}
int Green(std::uint32_t argb)
{
    return int((argb >> 8) & 0xFF);
}
int Blue(std::uint32_t argb)
{
    return int(argb & 0xFF);
}

}  // namespace

TEST_F(EngineOnGl, ResetToTheSameAndToAnotherModeKeepsRenderingWithItsStates)
{
    DisplayMode fullScreen {1024, 768, D3DFMT_X8R8G8B8};
    ASSERT_TRUE(IsTrue(engine.SetRes(&fullScreen, 0, kFalse16)));
    engine.SetLight(
        0, MakeLight(D3DLIGHT_DIRECTIONAL, 1, 1, 1, 0, 0, 0, MakeVector(0, 0, 0), MakeVector(0, 0, 1), 1000, 0, 0, 0));
    engine.SetGlobalLight(MakeColor(64, 64, 64));
    engine.SetZState(kTrue16, kTrue16);
    CountingObject object;
    // Registered after the first SetRes, so the counters see only the two mode settings that
    // follow.
    engine.RegisterObject(&object, kRegistryMesh);

    int width = 0, height = 0;
    std::uint32_t before = DrawLitQuadAndReadCentre(width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(Red(before), 255);
    EXPECT_NEAR(Green(before), 225, 6);
    EXPECT_NEAR(Blue(before), 112, 6);

    ASSERT_TRUE(IsTrue(engine.SetRes(&fullScreen, 0, kFalse16))) << "a reset to the same mode";
    EXPECT_EQ(object.stored, 1);
    EXPECT_EQ(object.restored, 1);
    std::uint32_t same = DrawLitQuadAndReadCentre(width, height);
    EXPECT_EQ(same, before) << "light, ambient and depth states came back after the reset";

    DisplayMode windowed {640, 480, D3DFMT_X8R8G8B8};
    ASSERT_TRUE(IsTrue(engine.SetRes(&windowed, 0, kTrue16))) << "a change to another (windowed) mode";
    std::uint32_t after = DrawLitQuadAndReadCentre(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // Both modes are 4:3 and the centre pixel lies well inside the evenly lit quad, so the colours
    // can be compared exactly.
    EXPECT_EQ(after, before);
    EXPECT_EQ(object.restored, 2);
    // The object is local to this test, while the engine lives on until TearDown, so the
    // registration has to end here.
    engine.UnregisterObject(&object);
}

TEST_F(EngineOnGl, ModeTheAdapterDoesNotOfferFailsWithoutTouchingTheDevice)
{
    DisplayMode fullScreen {1024, 768, D3DFMT_X8R8G8B8};
    ASSERT_TRUE(IsTrue(engine.SetRes(&fullScreen, 0, kFalse16)));
    // Kept to show that the refused mode did not replace the device; the widths below show that
    // neither the engine's mode nor the back buffer changed.
    gfx::Device* device = Device;
    DisplayMode odd {1000, 700, D3DFMT_X8R8G8B8};
    EXPECT_FALSE(IsTrue(engine.SetRes(&odd, 0, kFalse16)));
    EXPECT_EQ(Device, device);
    EXPECT_EQ(engine.CurrentMode.Width, 1024);
    EXPECT_EQ(Device->Parameters().BackBufferWidth, 1024);
}
