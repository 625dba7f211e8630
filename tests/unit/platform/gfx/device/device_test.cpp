// The graphics device on a NullRenderer: its defaults, state read-back, what it marks
// dirty for a renderer, device loss and reset, and the checks that keep every draw inside
// its buffers.
#include "platform/gfx/device/device.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/device/null_renderer.h"

namespace {

using gfx::Device;
using gfx::DirtyState;
using gfx::NullRenderer;
using gfx::PresentParameters;
using gfx::Viewport;

// A matrix that moves by (x, y, z); the device only stores and hands back what it is given.
constexpr D3DMATRIX Moved(float x, float y, float z)
{
    D3DMATRIX m {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

constexpr std::uint32_t FloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

PresentParameters MakeParameters(std::int32_t width = 64, std::int32_t height = 48, bool depth = true,
                                 std::int32_t depthFormat = D3DFMT_D24S8)
{
    PresentParameters parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = depth;
    parameters.AutoDepthStencilFormat = depth ? depthFormat : 0;
    return parameters;
}

const ScreenVertex kTriangle[3] = {
    {0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {10, 0, 0, 1, 0xFFFFFFFF, 1, 0}, {0, 10, 0, 1, 0xFFFFFFFF, 0, 1}};

bool SameBytes(const void* a, const void* b, std::size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

D3DLIGHT8 LightOfType(std::int32_t type)
{
    D3DLIGHT8 light {};
    light.Type = type;
    return light;
}

D3DMATERIAL8 DiffuseMaterial(float level)
{
    D3DMATERIAL8 material {};
    material.Diffuse = {level, level, level, 1.0f};
    return material;
}

std::string Describe(const DirtyState& dirty)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < dirty.renderStates.size(); ++i) {
        if (dirty.renderStates[i])
            text << "rs" << i << ' ';
    }
    for (std::size_t i = 0; i < dirty.stage0States.size(); ++i) {
        if (dirty.stage0States[i])
            text << "tss" << i << ' ';
    }
    for (std::size_t i = 0; i < dirty.clipPlanes.size(); ++i) {
        if (dirty.clipPlanes[i])
            text << "clip" << i << ' ';
    }
    if (dirty.world)
        text << "world ";
    if (dirty.view)
        text << "view ";
    if (dirty.projection)
        text << "projection ";
    if (dirty.lights)
        text << "lights ";
    if (dirty.material)
        text << "material ";
    if (dirty.texture)
        text << "texture ";
    if (dirty.viewport)
        text << "viewport ";
    if (dirty.vertexFormat)
        text << "vertexFormat ";
    return text.str().empty() ? "nothing" : text.str();
}

::testing::AssertionResult DirtyEquals(const DirtyState& actual, const DirtyState& expected)
{
    if (Describe(actual) == Describe(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "dirty: " << Describe(actual) << "; want: " << Describe(expected);
}

class GfxDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Make(MakeParameters()); }

    void Make(const PresentParameters& parameters)
    {
        auto made = std::make_unique<NullRenderer>();
        made->Reset(parameters);
        renderer = made.get();
        device = std::make_unique<Device>(std::move(made), parameters);
        device->SetVertexShader(kScreenVertexFormat);
    }

    // Draws one screen triangle from memory and returns the dirty set it went with.
    DirtyState DirtyOfNextDraw()
    {
        const std::size_t before = renderer->drawDirty.size();
        EXPECT_TRUE(device->BeginScene());
        EXPECT_TRUE(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(ScreenVertex)));
        EXPECT_TRUE(device->EndScene());
        if (renderer->drawDirty.size() != before + 1) {
            ADD_FAILURE() << "the draw did not reach the renderer";
            return DirtyState {};
        }
        return renderer->drawDirty.back();
    }

    NullRenderer* renderer = nullptr;
    std::unique_ptr<Device> device;
};

// ---------------------------------------------------------------------------------------
// Defaults

// Every render state whose fresh value is not 0 (ZENABLE apart: it follows the depth buffer).
const std::map<std::uint32_t, std::uint32_t>& NonZeroRenderStateDefaults()
{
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

void ExpectDefaultState(const Device& device, std::uint32_t width, std::uint32_t height, bool depth)
{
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
        const std::uint32_t op = stage == 0 ? 4 : 1;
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
        EXPECT_TRUE(SameBytes(&matrix, &identity, sizeof matrix)) << "transform " << slot;
    }
    const D3DMATERIAL8 zeroMaterial {};
    EXPECT_TRUE(SameBytes(&device.GetMaterial(), &zeroMaterial, sizeof zeroMaterial));
    EXPECT_EQ(device.GetViewport(), (Viewport {0, 0, width, height, 0.0f, 1.0f}));
    D3DLIGHT8 light {};
    EXPECT_FALSE(device.GetLight(0, light));
    for (std::uint32_t plane = 0; plane < gfx::kClipPlaneCount; ++plane) {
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
    for (const bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "with a depth buffer" : "without a depth buffer");
        Device device(std::make_unique<NullRenderer>(), MakeParameters(320, 200, depth));
        ExpectDefaultState(device, 320, 200, depth);
    }
}

TEST_F(GfxDeviceTest, ResetPutsEveryChangedStateBackAndMarksEverything)
{
    auto texture = device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    auto buffer = device->CreateVertexBuffer(280, 0, kScreenVertexFormat, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture && buffer);
    ASSERT_TRUE(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ZENABLE, 0));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR));
    ASSERT_TRUE(device->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0));
    ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, Moved(1, 2, 3)));
    ASSERT_TRUE(device->SetLight(2, LightOfType(D3DLIGHT_POINT)));
    ASSERT_TRUE(device->LightEnable(2, true));
    ASSERT_TRUE(device->SetMaterial(DiffuseMaterial(1.0f)));
    ASSERT_TRUE(device->SetTexture(0, texture.get()));
    ASSERT_TRUE(device->SetViewport({1, 1, 10, 10, 0.0f, 1.0f}));
    ASSERT_TRUE(device->SetClipPlane(1, {0, 1, 0, 5}));
    ASSERT_TRUE(device->SetStreamSource(0, buffer.get(), 28));
    DirtyOfNextDraw();

    ASSERT_TRUE(device->Reset(MakeParameters(100, 80)));

    ExpectDefaultState(*device, 100, 80, true);
    EXPECT_EQ(device->Parameters(), MakeParameters(100, 80));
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

// ---------------------------------------------------------------------------------------
// State read-back and limits

TEST_F(GfxDeviceTest, RenderAndStageStatesAreKeptWithinTheirRanges)
{
    // A number no renderer knows is kept and read back all the same.
    EXPECT_TRUE(device->SetRenderState(200, 0x1234));
    EXPECT_EQ(device->GetRenderState(200), 0x1234u);
    EXPECT_TRUE(device->SetRenderState(255, 7));
    EXPECT_EQ(device->GetRenderState(255), 7u);
    EXPECT_FALSE(device->SetRenderState(256, 1));
    EXPECT_EQ(device->GetRenderState(256), 0u);

    EXPECT_TRUE(device->SetTextureStageState(7, 31, 9));
    EXPECT_EQ(device->GetTextureStageState(7, 31), 9u);
    EXPECT_FALSE(device->SetTextureStageState(8, D3DTSS_COLOROP, 1));
    EXPECT_FALSE(device->SetTextureStageState(0, 32, 1));
    EXPECT_EQ(device->GetTextureStageState(8, D3DTSS_COLOROP), 0u);
    EXPECT_FALSE(device->SetTexture(8, nullptr));
}

TEST_F(GfxDeviceTest, OnlyWorldViewAndProjectionAreTransformSlots)
{
    const D3DMATRIX moved = Moved(4, 5, 6);
    struct Row {
        std::uint32_t slot;
        bool valid;
    };
    const Row rows[] = {{D3DTS_WORLD, true}, {D3DTS_VIEW, true}, {D3DTS_PROJECTION, true}, {0, false}, {1, false},
                        {16, false},         {257, false}};
    for (const Row& row : rows) {
        D3DMATRIX out {};
        EXPECT_EQ(device->SetTransform(row.slot, moved), row.valid) << "slot " << row.slot;
        EXPECT_EQ(device->GetTransform(row.slot, out), row.valid) << "slot " << row.slot;
        if (row.valid) {
            EXPECT_TRUE(SameBytes(&out, &moved, sizeof out)) << "slot " << row.slot;
        }
    }
}

TEST_F(GfxDeviceTest, LightsAreReadBackOnlyOnceDefined)
{
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_POINT;
    light.Range = 50.0f;
    ASSERT_TRUE(device->SetLight(3, light));

    D3DLIGHT8 out {};
    bool enabled = true;
    EXPECT_FALSE(device->GetLight(1, out)) << "a gap below a set light was never set";
    EXPECT_FALSE(device->GetLightEnable(1, enabled));
    ASSERT_TRUE(device->GetLight(3, out));
    EXPECT_TRUE(SameBytes(&out, &light, sizeof out));
    ASSERT_TRUE(device->GetLightEnable(3, enabled));
    EXPECT_FALSE(enabled);

    // Enabling a light never set gives it the platform's white light along +z.
    ASSERT_TRUE(device->LightEnable(9, true));
    ASSERT_TRUE(device->GetLight(9, out));
    EXPECT_EQ(out.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(out.Diffuse.r, 1.0f);
    EXPECT_EQ(out.Direction.z, 1.0f);
    ASSERT_TRUE(device->GetLightEnable(9, enabled));
    EXPECT_TRUE(enabled);

    EXPECT_TRUE(device->SetLight(4095, light));
    EXPECT_FALSE(device->SetLight(4096, light));
    EXPECT_FALSE(device->LightEnable(4096, true));
    EXPECT_FALSE(device->GetLight(4096, out));
}

TEST_F(GfxDeviceTest, ClipPlanesZeroToFive)
{
    const D3DPLANE plane {0, 1, 0, -2};
    EXPECT_TRUE(device->SetClipPlane(5, plane));
    D3DPLANE out {};
    ASSERT_TRUE(device->GetClipPlane(5, out));
    EXPECT_TRUE(SameBytes(&out, &plane, sizeof out));
    EXPECT_FALSE(device->SetClipPlane(6, plane));
    EXPECT_FALSE(device->GetClipPlane(6, out));
}

TEST_F(GfxDeviceTest, ViewportMustLieInsideTheBackBuffer)
{
    struct Row {
        const char* name;
        Viewport viewport;
        bool valid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"whole back buffer", {0, 0, 64, 48, 0.0f, 1.0f}, true},
        {"inner rectangle", {10, 8, 54, 40, 0.25f, 0.75f}, true},
        {"one column too far right", {1, 0, 64, 48, 0.0f, 1.0f}, false},
        {"one row too tall", {0, 0, 64, 49, 0.0f, 1.0f}, false},
        {"X + Width wraps in 32 bits", {0xFFFFFFFFu, 0, 2, 10, 0.0f, 1.0f}, false},
        {"Y + Height wraps in 32 bits", {0, 10, 10, 0xFFFFFFF8u, 0.0f, 1.0f}, false},
        {"depth below 0", {0, 0, 10, 10, -0.5f, 1.0f}, false},
        {"depth above 1", {0, 0, 10, 10, 0.0f, 1.5f}, false},
        {"NaN depth", {0, 0, 10, 10, 0.0f, nan}, false},
    };
    const Viewport before {2, 2, 20, 20, 0.0f, 1.0f};
    for (const Row& row : rows) {
        ASSERT_TRUE(device->SetViewport(before));
        EXPECT_EQ(device->SetViewport(row.viewport), row.valid) << row.name;
        const Viewport& now = device->GetViewport();
        EXPECT_TRUE(SameBytes(&now, row.valid ? &row.viewport : &before, sizeof now)) << row.name;
    }
}

// ---------------------------------------------------------------------------------------
// Dirty tracking

bool IsClean(const DirtyState& dirty)
{
    return Describe(dirty) == "nothing";
}

TEST_F(GfxDeviceTest, SettingTheValueInForceMarksNothing)
{
    auto texture = device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    device->SetTexture(0, texture.get());
    device->SetLight(0, LightOfType(D3DLIGHT_DIRECTIONAL));
    device->LightEnable(0, true);
    DirtyOfNextDraw();  // takes everything marked so far
    EXPECT_TRUE(IsClean(DirtyOfNextDraw())) << "a draw with nothing set in between";

    const Device& state = *device;
    D3DMATRIX world {}, view {}, projection {};
    D3DLIGHT8 light {};
    D3DPLANE plane {};
    state.GetTransform(D3DTS_WORLD, world);
    state.GetTransform(D3DTS_VIEW, view);
    state.GetTransform(D3DTS_PROJECTION, projection);
    state.GetLight(0, light);
    state.GetClipPlane(2, plane);
    EXPECT_TRUE(device->SetRenderState(D3DRS_CULLMODE, state.GetRenderState(D3DRS_CULLMODE)));
    EXPECT_TRUE(device->SetRenderState(200, state.GetRenderState(200)));
    EXPECT_TRUE(device->SetTextureStageState(0, D3DTSS_COLOROP, state.GetTextureStageState(0, D3DTSS_COLOROP)));
    EXPECT_TRUE(device->SetTransform(D3DTS_WORLD, world));
    EXPECT_TRUE(device->SetTransform(D3DTS_VIEW, view));
    EXPECT_TRUE(device->SetTransform(D3DTS_PROJECTION, projection));
    EXPECT_TRUE(device->SetLight(0, light));
    EXPECT_TRUE(device->LightEnable(0, true));
    EXPECT_TRUE(device->SetMaterial(state.GetMaterial()));
    EXPECT_TRUE(device->SetTexture(0, texture.get()));
    EXPECT_TRUE(device->SetViewport(state.GetViewport()));
    EXPECT_TRUE(device->SetClipPlane(2, plane));
    EXPECT_TRUE(device->SetVertexShader(kScreenVertexFormat));

    EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), DirtyState {}));
}

TEST_F(GfxDeviceTest, AChangedValueMarksExactlyItsPart)
{
    auto texture = device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    struct Row {
        const char* name;
        std::function<void(Device&)> change;
        std::function<void(DirtyState&)> mark;
    };
    const std::vector<Row> rows = {
        {"render state", [](Device& d) { d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1); },
         [](DirtyState& s) { s.renderStates.set(D3DRS_ALPHABLENDENABLE); }},
        {"unknown render state", [](Device& d) { d.SetRenderState(200, 5); },
         [](DirtyState& s) { s.renderStates.set(200); }},
        {"stage 0 state", [](Device& d) { d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR); },
         [](DirtyState& s) { s.stage0States.set(D3DTSS_MINFILTER); }},
        // Only stage 0 is drawn with.
        {"stage 1 state", [](Device& d) { d.SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR); },
         [](DirtyState&) {}},
        {"world", [](Device& d) { d.SetTransform(D3DTS_WORLD, Moved(1, 0, 0)); },
         [](DirtyState& s) { s.world = true; }},
        {"view", [](Device& d) { d.SetTransform(D3DTS_VIEW, Moved(0, 1, 0)); }, [](DirtyState& s) { s.view = true; }},
        {"projection", [](Device& d) { d.SetTransform(D3DTS_PROJECTION, Moved(0, 0, 1)); },
         [](DirtyState& s) { s.projection = true; }},
        {"light record", [](Device& d) { d.SetLight(1, LightOfType(D3DLIGHT_POINT)); },
         [](DirtyState& s) { s.lights = true; }},
        {"light switch", [](Device& d) { d.LightEnable(1, true); }, [](DirtyState& s) { s.lights = true; }},
        {"material", [](Device& d) { d.SetMaterial(DiffuseMaterial(0.5f)); }, [](DirtyState& s) { s.material = true; }},
        {"stage 0 texture", [&](Device& d) { d.SetTexture(0, texture.get()); },
         [](DirtyState& s) { s.texture = true; }},
        {"stage 1 texture", [&](Device& d) { d.SetTexture(1, texture.get()); }, [](DirtyState&) {}},
        {"viewport",
         [](Device& d) {
             d.SetViewport({0, 0, 32, 32, 0.0f, 1.0f});
         },
         [](DirtyState& s) { s.viewport = true; }},
        {"clip plane 3",
         [](Device& d) {
             d.SetClipPlane(3, {1, 0, 0, 0});
         },
         [](DirtyState& s) { s.clipPlanes.set(3); }},
        {"vertex format", [](Device& d) { d.SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE); },
         [](DirtyState& s) { s.vertexFormat = true; }},
        // Sources travel with each draw, not in the dirty set.
        {"stream source", [](Device& d) { d.SetStreamSource(0, nullptr, 32); }, [](DirtyState&) {}},
    };
    DirtyOfNextDraw();
    for (const Row& row : rows) {
        row.change(*device);
        DirtyState expected;
        row.mark(expected);
        EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), expected)) << row.name;
    }
}

TEST_F(GfxDeviceTest, ChangesWaitThroughClearsAndFailedDrawsForTheNextDraw)
{
    DirtyOfNextDraw();
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0));
    ASSERT_TRUE(device->BeginScene());
    EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << "no stream source";
    device->SetRenderState(D3DRS_ZBIAS, 5);
    ASSERT_TRUE(device->EndScene());

    DirtyState expected;
    expected.renderStates.set(D3DRS_FOGENABLE);
    expected.renderStates.set(D3DRS_ZBIAS);
    EXPECT_TRUE(DirtyEquals(DirtyOfNextDraw(), expected));
}

// ---------------------------------------------------------------------------------------
// Loss and reset

TEST_F(GfxDeviceTest, LossCycleFromLostToNotResetToOk)
{
    ASSERT_TRUE(device->BeginScene());  // a scene open when the window goes away
    renderer->presentable = false;
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceLost);
    EXPECT_FALSE(device->Present());
    EXPECT_TRUE(device->EndScene());
    EXPECT_FALSE(device->BeginScene());
    EXPECT_TRUE(device->SetRenderState(D3DRS_LIGHTING, 0)) << "state setters work while lost";

    renderer->presentable = true;
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_FALSE(device->BeginScene()) << "back on screen but not reset yet";
    EXPECT_FALSE(device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0));

    ASSERT_TRUE(device->Reset(MakeParameters()));
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::Ok);
    EXPECT_TRUE(device->BeginScene());
    EXPECT_TRUE(device->EndScene());
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(renderer->presentCount, 1u);
}

TEST_F(GfxDeviceTest, LossNoticedAtTheFrameEdgesWithoutAskingFirst)
{
    renderer->presentable = false;
    EXPECT_FALSE(device->BeginScene());
    renderer->presentable = true;
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
}

TEST_F(GfxDeviceTest, ForcedLossBlocksEveryFrameCallUntilReset)
{
    device->SetVertexShader(kScreenVertexFormat);
    ASSERT_TRUE(device->BeginScene());
    device->ForceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_FALSE(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(ScreenVertex)));
    EXPECT_FALSE(device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0));
    EXPECT_FALSE(device->Present());
    EXPECT_EQ(renderer->drawCount, 0u);
    EXPECT_TRUE(renderer->clears.empty());
}

TEST_F(GfxDeviceTest, FailedResetKeepsTheDeviceLostAndTheResourcesIntact)
{
    auto texture = device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    gfx::LockedRect locked;
    ASSERT_TRUE(texture->LockRect(0, locked));
    static_cast<std::uint8_t*>(locked.pBits)[5] = 0xAB;
    ASSERT_TRUE(texture->UnlockRect(0));
    const std::uint64_t version = texture->Version();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);

    device->ForceLoss();
    renderer->resetAccepts = [](const PresentParameters& p) { return p.BackBufferWidth != 1024; };
    EXPECT_FALSE(device->Reset(MakeParameters(1024, 768)));
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_FALSE(device->BeginScene());
    EXPECT_EQ(device->Parameters(), MakeParameters()) << "the last good parameters stay";
    EXPECT_EQ(texture->LevelBytes(0)[5], 0xAB);
    EXPECT_EQ(texture->Version(), version);

    ASSERT_TRUE(device->Reset(MakeParameters(800, 600)));
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::Ok);
    EXPECT_EQ(device->GetRenderState(D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(texture->LevelBytes(0)[5], 0xAB);
}

TEST_F(GfxDeviceTest, ResetWhileTheWindowCannotPresentFailsWithoutTryingTheRenderer)
{
    renderer->presentable = false;
    const std::uint32_t resets = renderer->resetCount;
    EXPECT_FALSE(device->Reset(MakeParameters()));
    EXPECT_EQ(renderer->resetCount, resets);
    renderer->presentable = true;
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
}

TEST_F(GfxDeviceTest, ScenesDoNotNest)
{
    EXPECT_FALSE(device->EndScene());
    EXPECT_TRUE(device->BeginScene());
    EXPECT_FALSE(device->BeginScene());
    EXPECT_TRUE(device->EndScene());
    EXPECT_FALSE(device->EndScene());
}

// ---------------------------------------------------------------------------------------
// Clears and the back buffer

TEST_F(GfxDeviceTest, ClearFlagsMustMatchTheDepthBuffer)
{
    struct Row {
        const char* name;
        PresentParameters parameters;
        std::uint32_t flags;
        bool valid;
    };
    const Row rows[] = {
        {"target, depth and stencil with D24S8", MakeParameters(64, 48, true, D3DFMT_D24S8), 7, true},
        {"stencil of D15S1", MakeParameters(64, 48, true, D3DFMT_D15S1), D3DCLEAR_STENCIL, true},
        {"stencil of D16", MakeParameters(64, 48, true, D3DFMT_D16), D3DCLEAR_STENCIL, false},
        {"depth of D16", MakeParameters(64, 48, true, D3DFMT_D16), D3DCLEAR_ZBUFFER, true},
        {"depth without a depth buffer", MakeParameters(64, 48, false), D3DCLEAR_ZBUFFER, false},
        {"target without a depth buffer", MakeParameters(64, 48, false), D3DCLEAR_TARGET, true},
        {"an unknown flag", MakeParameters(), D3DCLEAR_TARGET | 8, false},
    };
    for (const Row& row : rows) {
        Make(row.parameters);
        EXPECT_EQ(device->Clear(row.flags, 0, 1.0f, 1), row.valid) << row.name;
        EXPECT_EQ(renderer->clears.size(), row.valid ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceTest, ClearWithNoFlagsClearsNothing)
{
    EXPECT_TRUE(device->Clear(0, 0xFFFF0000, 1.0f, 0));
    EXPECT_TRUE(renderer->clears.empty());
}

TEST_F(GfxDeviceTest, TargetClearPaintsTheViewportOfTheBackBuffer)
{
    ASSERT_TRUE(device->SetViewport({16, 8, 32, 16, 0.0f, 1.0f}));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000, 1.0f, 0));
    ASSERT_TRUE(device->Clear(D3DCLEAR_ZBUFFER, 0x0000FF00, 1.0f, 0)) << "no target: paints nothing";

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(device->ReadBackBuffer(pixels, width, height));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    struct Row {
        int x, y;
        std::uint32_t expected;
    };
    const Row rows[] = {{16, 8, 0xFFFF0000},  {47, 23, 0xFFFF0000}, {15, 8, 0xFF000000},
                        {48, 23, 0xFF000000}, {16, 24, 0xFF000000}, {0, 0, 0xFF000000}};
    for (const Row& row : rows) {
        EXPECT_EQ(pixels[std::size_t(row.y) * 64 + row.x], row.expected) << row.x << ", " << row.y;
    }
    ASSERT_EQ(renderer->clears.size(), 2u);
    EXPECT_EQ(renderer->clears[0].viewport, (Viewport {16, 8, 32, 16, 0.0f, 1.0f}));
}

// A draw leaves its viewport naming each pixel's place (at this size red is the column,
// green the row); a target clear paints over that, and the next draw marks it again.
TEST_F(GfxDeviceTest, DrawsMarkTheirViewportWithPixelPlacesUntilAClearPaintsOver)
{
    ASSERT_TRUE(device->SetViewport({16, 8, 32, 16, 0.0f, 1.0f}));
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    struct Row {
        int x, y;
        std::uint32_t drawn, cleared;
    };
    const Row rows[] = {
        // The viewport's corners.
        {16, 8, 0xFF100800, 0xFF00FF00},
        {47, 23, 0xFF2F1700, 0xFF00FF00},
        // Just outside it: as the reset left them.
        {15, 8, 0xFF000000, 0xFF000000},
        {48, 23, 0xFF000000, 0xFF000000},
        {16, 24, 0xFF000000, 0xFF000000},
    };
    const auto expectPixels = [&](bool drawn, const char* when) {
        ASSERT_TRUE(device->ReadBackBuffer(pixels, width, height));
        ASSERT_EQ(pixels.size(), 64u * 48u);
        for (const Row& row : rows) {
            EXPECT_EQ(pixels[std::size_t(row.y) * 64 + row.x], drawn ? row.drawn : row.cleared)
                << when << ": " << row.x << ", " << row.y;
        }
    };
    DirtyOfNextDraw();
    expectPixels(true, "drawn");
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0));
    expectPixels(false, "cleared");
    DirtyOfNextDraw();
    expectPixels(true, "drawn again");
}

// ---------------------------------------------------------------------------------------
// Draw checks

class GfxDeviceDrawTest : public GfxDeviceTest {
protected:
    static constexpr std::uint32_t kVertexCount = 10;
    static constexpr std::uint32_t kStride = sizeof(ScreenVertex);

    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        vertices = device->CreateVertexBuffer(kVertexCount * kStride, 0, kScreenVertexFormat, D3DPOOL_MANAGED);
        indices16 = device->CreateIndexBuffer(sizeof kIndices16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
        indices32 = device->CreateIndexBuffer(sizeof kIndices32, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED);
        ASSERT_TRUE(vertices && indices16 && indices32);
        Fill(*indices16, kIndices16, sizeof kIndices16);
        Fill(*indices32, kIndices32, sizeof kIndices32);
        ASSERT_TRUE(device->SetStreamSource(0, vertices.get(), kStride));
        ASSERT_TRUE(device->SetIndices(indices16.get(), 0));
        ASSERT_TRUE(device->BeginScene());
    }

    static void Fill(gfx::Buffer& buffer, const void* data, std::size_t size)
    {
        std::uint8_t* bytes = nullptr;
        ASSERT_TRUE(buffer.Lock(0, 0, bytes));
        std::memcpy(bytes, data, size);
        ASSERT_TRUE(buffer.Unlock());
    }

    // Four triangles over vertices 0..9; the last two reach only vertices 4..9.
    static constexpr std::uint16_t kIndices16[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 9};
    static constexpr std::uint32_t kIndices32[6] = {0, 1, 2, 3, 4, 0xFFFFFFFFu};

    std::unique_ptr<gfx::VertexBuffer> vertices;
    std::unique_ptr<gfx::IndexBuffer> indices16;
    std::unique_ptr<gfx::IndexBuffer> indices32;
    ScreenVertex userVertices[kVertexCount] {};
};

struct DrawRow {
    const char* name;
    std::function<bool(Device&)> draw;
    bool reachesRenderer;
};

TEST_F(GfxDeviceDrawTest, BufferDrawsStayInsideTheVertexBuffer)
{
    const std::vector<DrawRow> rows = {
        // Exactly to the end, and one vertex beyond, for each way of counting vertices.
        {"list to the last vertex", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 1, 3); }, true},
        {"list one vertex beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 2, 3); }, false},
        {"strip to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 8); }, true},
        {"strip one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 9); }, false},
        {"fan one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 8); }, false},
        {"line strip to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_LINESTRIP, 0, 9); }, true},
        {"line strip one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_LINESTRIP, 0, 10); }, false},
        {"line list to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_LINELIST, 0, 5); }, true},
        {"line list one beyond", [](Device& d) { return d.DrawPrimitive(D3DPT_LINELIST, 1, 5); }, false},
        {"points to the end", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 9, 1); }, true},
        {"points from the end", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 10, 1); }, false},
        // Counts whose 32-bit arithmetic would wrap around to something small.
        {"3 × count wraps to 2", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556u); }, false},
        {"start + count wraps to 0", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 0xFFFFFFF6u, 10); },
         false},
        {"start at the top", [](Device& d) { return d.DrawPrimitive(D3DPT_POINTLIST, 0xFFFFFFFFu, 1); }, false},
        // What is drawn at all.
        {"no primitives", [](Device& d) { return d.DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0); }, false},
        {"primitive type 0", [](Device& d) { return d.DrawPrimitive(0, 0, 1); }, false},
        {"primitive type 7", [](Device& d) { return d.DrawPrimitive(7, 0, 1); }, false},
    };
    for (const DrawRow& row : rows) {
        const std::uint64_t before = renderer->drawCount;
        EXPECT_EQ(row.draw(*device), row.reachesRenderer) << row.name;
        EXPECT_EQ(renderer->drawCount - before, row.reachesRenderer ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceDrawTest, IndexedDrawsStayInsideBothBuffers)
{
    const std::vector<DrawRow> rows = {
        {"all four triangles", [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 4); }, true},
        {"one index beyond the buffer",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 1, 4); }, false},
        {"vertex range beyond the buffer",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 11, 0, 4); }, false},
        {"shifted vertex range beyond the buffer",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 10, 6, 2); }, false},
        {"the last two triangles in their own range",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 6, 6, 2); }, true},
        {"an index above the range given",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 6, 2); }, false},
        {"an index below the range given",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 9, 0, 1); }, false},
        {"no vertices", [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 1); }, false},
        {"3 × count wraps to 2",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 0x55555556u); }, false},
        {"start index wraps",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0xFFFFFFFFu, 1); }, false},
        {"minIndex + numVertices wraps",
         [](Device& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFFFu, 2, 0, 1); }, false},
    };
    for (const DrawRow& row : rows) {
        const std::uint64_t before = renderer->drawCount;
        EXPECT_EQ(row.draw(*device), row.reachesRenderer) << row.name;
        EXPECT_EQ(renderer->drawCount - before, row.reachesRenderer ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceDrawTest, BaseVertexIndexCountsAgainstTheVertexBuffer)
{
    ASSERT_TRUE(device->SetIndices(indices16.get(), 1));
    EXPECT_FALSE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 4));
    EXPECT_TRUE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 9, 0, 2));
    ASSERT_EQ(renderer->draws.size(), 1u);
    const gfx::DrawCall& call = renderer->draws[0].call;
    EXPECT_EQ(call.vertexBuffer, vertices.get());
    EXPECT_EQ(call.indexBuffer, indices16.get());
    EXPECT_EQ(call.indexFormat, D3DFMT_INDEX16);
    EXPECT_EQ(call.baseVertexIndex, 1u);
    EXPECT_EQ(call.numVertices, 9u);
    EXPECT_EQ(call.stride, kStride);
    EXPECT_EQ(call.vertexFormat, kScreenVertexFormat);
}

TEST_F(GfxDeviceDrawTest, ThirtyTwoBitIndicesAreCheckedInFull)
{
    ASSERT_TRUE(device->SetIndices(indices32.get(), 0));
    EXPECT_TRUE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 1));
    // 0xFFFFFFFF would pass a check made on 16 bits or on index + 1.
    EXPECT_FALSE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 3, 1));
}

TEST_F(GfxDeviceDrawTest, DrawsNeedSourcesAFormatAndAScene)
{
    const ScreenVertex* user = userVertices;
    const std::vector<DrawRow> rows = {
        {"no stream source",
         [](Device& d) { return d.SetStreamSource(0, nullptr, kStride) && d.DrawPrimitive(D3DPT_POINTLIST, 0, 1); },
         false},
        {"stride 0",
         [this](Device& d) {
             return d.SetStreamSource(0, vertices.get(), 0) && d.DrawPrimitive(D3DPT_POINTLIST, 0, 1);
         },
         false},
        {"stride shorter than a vertex",
         [this](Device& d) {
             return d.SetStreamSource(0, vertices.get(), kStride - 4) && d.DrawPrimitive(D3DPT_POINTLIST, 0, 1);
         },
         false},
        {"no index buffer",
         [](Device& d) { return d.SetIndices(nullptr, 0) && d.DrawIndexedPrimitive(D3DPT_POINTLIST, 0, 1, 0, 1); },
         false},
        {"no vertex format",
         [user](Device& d) { return d.SetVertexShader(0) && d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, user, kStride); },
         false},
        {"a format without a position",
         [user](Device& d) {
             return d.SetVertexShader(D3DFVF_DIFFUSE) && d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, user, kStride);
         },
         false},
        {"no user vertices", [](Device& d) { return d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, nullptr, kStride); }, false},
        {"user vertices, stride 0", [user](Device& d) { return d.DrawPrimitiveUP(D3DPT_POINTLIST, 1, user, 0); },
         false},
        {"user vertices beyond 32 bits",
         [user](Device& d) { return d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x60000000u, user, kStride); }, false},
        {"user vertices", [user](Device& d) { return d.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, user, kStride); }, true},
    };
    for (const DrawRow& row : rows) {
        device->SetVertexShader(kScreenVertexFormat);
        device->SetStreamSource(0, vertices.get(), kStride);
        device->SetIndices(indices16.get(), 0);
        const std::uint64_t before = renderer->drawCount;
        EXPECT_EQ(row.draw(*device), row.reachesRenderer) << row.name;
        EXPECT_EQ(renderer->drawCount - before, row.reachesRenderer ? 1u : 0u) << row.name;
    }
}

TEST_F(GfxDeviceDrawTest, UserIndicesStayWithinTheVerticesGiven)
{
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const std::uint32_t wide[3] = {0, 1, 70000};
    EXPECT_TRUE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, userVertices, kStride));
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 2, indices, D3DFMT_INDEX16, userVertices, kStride))
        << "index 3 with three vertices";
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 10, 1, wide, D3DFMT_INDEX32, userVertices, kStride));
    EXPECT_FALSE(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, 0, userVertices, kStride))
        << "no index format";
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, nullptr, D3DFMT_INDEX16, userVertices, kStride));
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, nullptr, kStride));
    EXPECT_EQ(renderer->drawCount, 1u);
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(renderer->draws[0].call.userIndices, indices);
    EXPECT_EQ(renderer->draws[0].call.numVertices, 4u);
}

TEST_F(GfxDeviceDrawTest, NoDrawOutsideAScene)
{
    ASSERT_TRUE(device->EndScene());
    const std::uint16_t indices[3] = {0, 1, 2};
    EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_FALSE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 1));
    EXPECT_FALSE(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, userVertices, kStride));
    EXPECT_FALSE(
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, userVertices, kStride));
    EXPECT_EQ(renderer->drawCount, 0u);
}

// ---------------------------------------------------------------------------------------
// Resource creation

TEST_F(GfxDeviceTest, ImpossibleResourcesAreNotMade)
{
    EXPECT_FALSE(device->CreateTexture(16, 16, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateTexture(16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, 7));
    EXPECT_FALSE(device->CreateVertexBuffer(0, 0, 274, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateIndexBuffer(64, 0, D3DFMT_D16, D3DPOOL_MANAGED));
    EXPECT_FALSE(device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED));

    auto texture = device->CreateTexture(16, 16, 0, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->LevelCount(), 5u);
    EXPECT_EQ(texture->Pool(), D3DPOOL_MANAGED);
    auto buffer = device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->Length(), 64u);
    EXPECT_EQ(buffer->Format(), D3DFMT_INDEX32);
    EXPECT_EQ(buffer->Usage(), D3DUSAGE_WRITEONLY);
}

}  // namespace
