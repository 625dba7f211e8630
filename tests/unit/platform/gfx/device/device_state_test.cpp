// The state of a fresh device and of a reset one: every render state, stage state,
// transform, light, material, viewport and clip plane at the platform's default, and
// everything marked for the renderer to send again.
#include "platform/gfx/device/device_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <memory>

#include "kit/device/null_device.h"
#include "kit/device/state_records.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/device/device.h"

namespace {

using gfx::Device;
using gfx::DirtyState;
using gfx::NullRenderer;
using gfx::Viewport;
using testkit::DiffuseMaterial;
using testkit::DirtyEquals;
using testkit::LightOfType;
using testkit::MakeParameters;
using testkit::Moved;
using testkit::SameBytes;

// One fixture type for the suite in every file that shares its name.
using GfxDeviceTest = testkit::RigTest<testkit::NullDevice>;

// Render states are plain 32-bit words, so a state that holds a float is kept as the float's bit
// pattern: 1.0f is stored as 0x3F800000. Converting the value instead of the bits would give 1.
constexpr std::uint32_t FloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------------------
// Defaults

// Every render state whose fresh value is not 0 (ZENABLE apart: it follows the depth buffer).
const std::map<std::uint32_t, std::uint32_t>& NonZeroRenderStateDefaults()
{
    // Built once, on the first call, and handed out by reference. ExpectDefaultState calls this
    // function twice in one lookup and compares the iterator from one call with end() from the
    // other, which is only valid while both calls give the same map.
    static const std::map<std::uint32_t, std::uint32_t> defaults = {
        {D3DRS_FILLMODE, 3},
        {D3DRS_SHADEMODE, 2},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_LASTPIXEL, 1},
        {D3DRS_SRCBLEND, 2},
        {D3DRS_DESTBLEND, 1},
        {D3DRS_CULLMODE, 3},
        {D3DRS_ZFUNC, 4},
        {D3DRS_ALPHAFUNC, 8},
        {D3DRS_FOGEND, FloatBits(1.0f)},
        {D3DRS_FOGDENSITY, FloatBits(1.0f)},
        {D3DRS_STENCILFAIL, 1},
        {D3DRS_STENCILZFAIL, 1},
        {D3DRS_STENCILPASS, 1},
        {D3DRS_STENCILFUNC, 8},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_CLIPPING, 1},
        {D3DRS_LIGHTING, 1},
        {D3DRS_COLORVERTEX, 1},
        {D3DRS_LOCALVIEWER, 1},
        {D3DRS_DIFFUSEMATERIALSOURCE, 1},
        {D3DRS_SPECULARMATERIALSOURCE, 2},
        {D3DRS_POINTSIZE, FloatBits(1.0f)},
        {D3DRS_MULTISAMPLEANTIALIAS, 1},
        {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
        {D3DRS_COLORWRITEENABLE, 0xF},
        // Point-sprite size limits and scale, patch segments, blend operation "add".
        {155, FloatBits(1.0f)},
        {158, FloatBits(1.0f)},
        {164, FloatBits(1.0f)},
        {166, FloatBits(64.0f)},
        {171, 1},
    };
    return defaults;
}

// Checks a whole device through its getters, for a fresh device and for a reset one alike. The
// size reaches only the viewport and the depth flag only ZENABLE. Most checks are EXPECTs, so one
// run lists every state that differs; a failed ASSERT leaves this function but not the test that
// called it.
void ExpectDefaultState(const Device& device, std::uint32_t width, std::uint32_t height, bool depth)
{
    // Walks the whole range rather than the table, so a state that is missing from the table is
    // checked as well and must read 0.
    for (std::uint32_t state = 0; state < gfx::kRenderStateCount; ++state) {
        std::uint32_t expected = 0;
        if (state == D3DRS_ZENABLE) {
            expected = depth ? 1 : 0;
        } else if (auto found = NonZeroRenderStateDefaults().find(state); found != NonZeroRenderStateDefaults().end()) {
            expected = found->second;
        }
        EXPECT_EQ(device.GetRenderState(state), expected) << "render state " << state;
    }
    for (std::uint32_t stage = 0; stage < gfx::kStageCount; ++stage) {
        // Stage 0 alone starts with operations of its own, colour 4 and alpha 2; later stages have
        // 1 for both.
        const std::uint32_t op = stage == 0 ? 4 : 1;
        // Rebuilt for each stage because three entries depend on it: the two operations, and
        // TEXCOORDINDEX, which starts as the stage's own number (stage 3 expects 3).
        const std::map<std::uint32_t, std::uint32_t> expected = {
            {D3DTSS_COLOROP, op},
            {D3DTSS_ALPHAOP, stage == 0 ? 2u : 1u},
            {D3DTSS_COLORARG1, 2},
            {D3DTSS_COLORARG2, 1},
            {D3DTSS_ALPHAARG1, 2},
            {D3DTSS_ALPHAARG2, 1},
            {D3DTSS_TEXCOORDINDEX, stage},
            {D3DTSS_ADDRESSU, 1},
            {D3DTSS_ADDRESSV, 1},
            {D3DTSS_MAGFILTER, 1},
            {D3DTSS_MINFILTER, 1},
            {D3DTSS_MAXANISOTROPY, 1},
            // ADDRESSW wraps; the extra argument and the result register are "current".
            {25, 1},
            {26, 1},
            {27, 1},
            {28, 1},
        };
        // Types without an entry in the map must read 0, so a new non-zero default needs a line
        // above.
        for (std::uint32_t type = 0; type < gfx::kStageStateCount; ++type) {
            const auto found = expected.find(type);
            EXPECT_EQ(device.GetTextureStageState(stage, type), found == expected.end() ? 0u : found->second)
                << "stage " << stage << " type " << type;
        }
        EXPECT_EQ(device.GetTexture(stage), nullptr);
    }
    const D3DMATRIX identity = Moved(0, 0, 0);
    for (const std::uint32_t slot : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        D3DMATRIX matrix {};
        ASSERT_TRUE(device.GetTransform(slot, matrix));
        // Compared as bytes, which is stricter than comparing floats: a -0.0 in place of 0.0 would
        // fail.
        EXPECT_TRUE(SameBytes(&matrix, &identity, sizeof matrix)) << "transform " << slot;
    }
    const D3DMATERIAL8 zeroMaterial {};
    EXPECT_TRUE(SameBytes(&device.GetMaterial(), &zeroMaterial, sizeof zeroMaterial));
    EXPECT_EQ(device.GetViewport(), (Viewport {0, 0, width, height, 0.0f, 1.0f}));
    D3DLIGHT8 light {};
    // No light record exists at index 0, so the read is refused instead of handing out a default
    // light.
    EXPECT_FALSE(device.GetLight(0, light));
    for (std::uint32_t plane = 0; plane < gfx::kClipPlaneCount; ++plane) {
        // Starts at all ones so that a getter which reports success without writing the plane
        // fails the zero check below.
        D3DPLANE equation {1, 1, 1, 1};
        ASSERT_TRUE(device.GetClipPlane(plane, equation));
        EXPECT_TRUE(equation.a == 0 && equation.b == 0 && equation.c == 0 && equation.d == 0);
    }
    EXPECT_EQ(device.State().vertexFormat, 0u);
    EXPECT_EQ(device.State().streamSource, nullptr);
    EXPECT_EQ(device.State().indices, nullptr);
}

TEST(GfxDeviceDefaults, AFreshDeviceHasThePlatformDefaults)
{
    // The depth buffer is the only difference between the two passes. Each pass builds its own
    // device and renderer, so nothing carries over from one to the other.
    for (const bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "with a depth buffer" : "without a depth buffer");
        Device device(std::make_unique<NullRenderer>(), MakeParameters(320, 200, depth));
        ExpectDefaultState(device, 320, 200, depth);
    }
}

// Runs in a fixed order: change states of each kind, drain the marks, reset, compare with the
// defaults, then look at what the next draw is told to send.
TEST_F(GfxDeviceTest, ResetPutsEveryChangedStateBackAndMarksEverything)
{
    // The test keeps ownership of both resources and hands the device plain pointers. After the
    // reset the device must have let go of them, which the null checks in ExpectDefaultState show.
    // The buffer's 280 bytes are ten vertices at the stride of 28 set below.
    auto texture = device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    auto buffer = device->CreateVertexBuffer(280, 0, kScreenVertexFormat, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture && buffer);
    ASSERT_TRUE(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZENABLE, 0));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR));
    // 0 is a real change here, since stage 3 starts with coordinate index 3.
    ASSERT_TRUE(device->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0));
    ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, Moved(1, 2, 3)));
    ASSERT_TRUE(device->SetLight(2, LightOfType(D3DLIGHT_POINT)));
    ASSERT_TRUE(device->LightEnable(2, true));
    ASSERT_TRUE(device->SetMaterial(DiffuseMaterial(1.0f)));
    ASSERT_TRUE(device->SetTexture(0, texture.get()));
    ASSERT_TRUE(device->SetViewport({1, 1, 10, 10, 0.0f, 1.0f}));
    ASSERT_TRUE(device->SetClipPlane(1, {0, 1, 0, 5}));
    ASSERT_TRUE(device->SetStreamSource(0, buffer.get(), 28));
    // Takes the marks left by the setters above. Without this draw they would still be pending,
    // and the last check could pass even if Reset marked nothing.
    DirtyOfNextDraw();

    // The new size differs from the old back buffer and from the 10 x 10 viewport set above, so
    // the viewport check shows that the size comes from the new parameters.
    ASSERT_TRUE(device->Reset(MakeParameters(100, 80)));

    ExpectDefaultState(*device, 100, 80, true);
    EXPECT_EQ(device->Parameters(), MakeParameters(100, 80));
    // The reset put the vertex format back to 0, which describes no vertex at all, so a format has
    // to be set before the next draw.
    device->SetVertexShader(kScreenVertexFormat);
    // Spelled out part by part: a renderer must send all of it again to the new context.
    DirtyState all;
    all.renderStates.set();
    all.stage0States.set();
    all.clipPlanes.set();
    all.world = all.view = all.projection = true;
    all.lights = all.material = all.texture = true;
    all.viewport = all.vertexFormat = true;
    EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), all));
}

}  // namespace
