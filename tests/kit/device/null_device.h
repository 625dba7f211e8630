// A device on a NullRenderer with the renderer at hand, the parameters the device tests
// make it with, and a screen triangle to draw. Free of any test framework: a step that
// fails throws, which a test reports as its failure. Tests wrap it as a fixture with
// testkit::RigTest<NullDevice> (kit/gtest/fixture.h).
#pragma once

#include <cstdint>
#include <memory>

#include "kit/device/present_parameters.h"
#include "kit/host/require.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/null_renderer.h"

namespace testkit {

// One white triangle in the top left corner, in kScreenVertexFormat.
inline constexpr ScreenVertex kTriangle[3] = {
    {0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {10, 0, 0, 1, 0xFFFFFFFF, 1, 0}, {0, 10, 0, 1, 0xFFFFFFFF, 0, 1}};

class NullDevice {
public:
    // The usual device: MakeParameters() as they are, drawing screen vertices.
    void SetUp()
    {
        Make(MakeParameters());
        device->SetVertexShader(kScreenVertexFormat);
    }

    // A new renderer and a device on it, the renderer reset to the parameters first as an
    // adapter source leaves the renderers it makes.
    void Make(const gfx::PresentParameters& parameters)
    {
        auto made = std::make_unique<gfx::NullRenderer>();
        testkit::Require(made->Reset(parameters), "the null renderer refuses the parameters");
        renderer = made.get();
        device = std::make_unique<gfx::Device>(std::move(made), parameters);
    }

    // Draws kTriangle from memory in a scene of its own and returns the dirty set the
    // renderer received with it.
    gfx::DirtyState DirtyOfNextDraw()
    {
        const std::size_t before = renderer->drawDirty.size();
        testkit::Require(device->BeginScene(), "the device does not begin a scene");
        const bool drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(ScreenVertex));
        const bool ended = device->EndScene();
        testkit::Require(drawn, "the device refuses the triangle");
        testkit::Require(ended, "the device does not end the scene");
        testkit::Require(renderer->drawDirty.size() == before + 1, "the draw did not reach the renderer");
        return renderer->drawDirty.back();
    }

    gfx::NullRenderer* renderer = nullptr;
    std::unique_ptr<gfx::Device> device;
};

}  // namespace testkit
