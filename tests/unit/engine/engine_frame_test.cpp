// The engine's frames and render states on a scripted adapter: viewport changes, clears,
// device-loss recovery in RenderStart, 2D shapes, projection, camera, lights, depth and
// fog states, and the world transforms of the drawables.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/device/forwarding_adapter_source.h"
#include "kit/device/scripted_adapter.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

using testkit::AdapterScript;

// The camera and world tests pass it as kPi / 2, because a quarter turn maps axes onto axes and
// the expected points can be worked out by hand.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr DisplayMode k800 {800, 600, D3DFMT_X8R8G8B8};
constexpr std::uint32_t kAllBits = 0xFFFFFFFF;

// Fixture with one scripted adapter and a counter for the event pump. The constructor creates no
// device, so a test can still edit the script or replace the adapter source before it calls Start.
struct EngineFrame : ::testing::Test {
    EngineFrame()
    {
        script->adapters.push_back(AdapterScript::TypicalAdapter());
        // The lambda holds its own shared pointer to the same script, so edits a test makes
        // through script->adapters are seen by the source once it is created.
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
        engine.UseEventPump([this] { ++pumps; });
    }
    // Initialize has to come before SetRes, and a failure there skips SetRes. Both results fold
    // into one bool, so a test can stop at once with ASSERT_TRUE. The mode is a by-value copy
    // whose address is passed for the duration of the call.
    bool Start(DisplayMode mode = k800)
    {
        return IsTrue(engine.Initialize(nullptr)) && IsTrue(engine.SetRes(&mode, 0, kFalse16));
    }
    // Usable only after Start has built a device through the scripted source. A test that installs
    // another source, as Shapes2d does, has to record its draws elsewhere.
    gfx::NullRenderer& renderer() { return *script->lastRenderer; }
    // A frame without drawing, so that the next RenderStart may begin a scene again.
    void Frame(D3DVECTOR2 xy1, D3DVECTOR2 xy2)
    {
        engine.RenderStart(xy1, xy2);
        engine.RenderEnd();
    }

    // Members are destroyed in reverse order, so engine stays last: the pump it was given writes
    // to pumps through this, and both the counter and the script have to outlive it.
    std::shared_ptr<AdapterScript> script = std::make_shared<AdapterScript>();
    int pumps = 0;
    cls3dEngine engine;
};

// Logs the registry's store and restore calls.
class Witness : public RegisteredObject {
public:
    // The log is held by reference and shared with the test, which reads the order of calls from
    // it. It has to be declared before the witness, so that it is destroyed after it.
    explicit Witness(std::vector<std::string>& log) : m_log(log) { }
    void StoreData() override { m_log.push_back("store"); }
    void ReStoreData() override { m_log.push_back("restore"); }

private:
    std::vector<std::string>& m_log;
};

// Vec3TransformCoord divides by the resulting w. View and world matrices leave w at 1, but a
// projected point needs the division before its z can be read as a depth.
D3DVECTOR Transform(const D3DVECTOR& p, const D3DMATRIX& m)
{
    return gfx::math::Vec3TransformCoord(p, m);
}

// Points come out of a view, projection or world transform: their coordinates stray up to 1e-4.
constexpr float kPointTolerance = 1e-4f;

// Reads back what the engine gave the device for this slot. A failed read is reported as a
// non-fatal failure and yields a zero matrix, so the comparisons that follow still run.
D3DMATRIX Transform(std::uint32_t slot)
{
    D3DMATRIX m {};
    EXPECT_TRUE(Device->GetTransform(slot, m));
    return m;
}

}  // namespace

// ---- RenderStart: the viewport ----

TEST_F(EngineFrame, ViewportIsSetOnlyWhenTheRectangleChanges)
{
    ASSERT_TRUE(Start());
    // Behind the engine's back, so that a set of the viewport shows.
    const gfx::Viewport marker {0, 0, 10, 10, 0.0f, 1.0f};
    ASSERT_TRUE(Device->SetViewport(marker));

    // A far corner of (0, 0) stands for the screen's edge, here (800, 600), which SetRes already
    // put in force. The engine compares with its own record and not with the device, so the marker
    // survives.
    Frame({0, 0}, {0, 0});
    EXPECT_EQ(Device->GetViewport(), marker) << "the whole screen was already the viewport";

    Frame({0, 0}, {400, 300});
    EXPECT_EQ(Device->GetViewport(), (gfx::Viewport {0, 0, 400, 300, 0.0f, 1.0f}));
    EXPECT_EQ(engine.ViewportRect, (FrameRect {0, 0, 400, 300}));

    // Going back to the whole screen is a change from 400 by 300, so this time the viewport has to
    // be written.
    Frame({0, 0}, {0, 0});
    EXPECT_EQ(Device->GetViewport(), (gfx::Viewport {0, 0, 800, 600, 0.0f, 1.0f}));

    // The marker is planted again because the frames before overwrote it. The comparison is made
    // on the resolved rectangle, so an explicit (800, 600) counts as the same as (0, 0).
    ASSERT_TRUE(Device->SetViewport(marker));
    Frame({0, 0}, {800, 600});
    EXPECT_EQ(Device->GetViewport(), marker) << "(800, 600) is the rectangle already in force";
}

namespace {

// The input is two corners, while the expected viewport holds a position followed by a width and a
// height.
struct RoundingCase {
    D3DVECTOR2 xy1;
    D3DVECTOR2 xy2;
    gfx::Viewport expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RoundingCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RoundingCase& c, std::ostream* os)
{
    *os << "(" << c.xy1.x << "," << c.xy1.y << ")-(" << c.xy2.x << "," << c.xy2.y << ")";
}

class ViewportRounding : public EngineFrame, public ::testing::WithParamInterface<RoundingCase> { };

}  // namespace

TEST_P(ViewportRounding, HalvesGoToTheEvenPixel)
{
    ASSERT_TRUE(Start());
    Frame(GetParam().xy1, GetParam().xy2);
    EXPECT_EQ(Device->GetViewport(), GetParam().expected);
}

// In the first row 2.5 goes to 2 and 3.5 to 4, so the size is 10 - 2 = 8 by 10 - 4 = 6. In the
// second, 0.5 goes to 0 and 100.5 to 100. In the third, 1.5 goes to 2, which leaves 800 - 2 = 798
// pixels up to the screen's edge.
INSTANTIATE_TEST_SUITE_P(Engine, ViewportRounding,
                         ::testing::Values(RoundingCase {{2.5f, 3.5f}, {10, 10}, {2, 4, 8, 6, 0, 1}},
                                           RoundingCase {{0.5f, 0}, {100.5f, 0}, {0, 0, 100, 600, 0, 1}},
                                           // A zero far corner is the screen's edge.
                                           RoundingCase {{1.5f, 0}, {0, 0}, {2, 0, 798, 600, 0, 1}}));

// ---- RenderStart: device loss ----

TEST_F(EngineFrame, LostDeviceIsResetAndTheRegistryRestoredByTheNextFrame)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> log;
    Witness witness(log);
    engine.RegisterObject(&witness, kRegistryTexture);
    // Taken after Start, so that only a reset made by the coming frame is counted, whatever
    // starting up has done.
    const std::uint32_t resets = renderer().resetCount;
    Device->ForceLoss();

    engine.RenderStart({0, 0}, {0, 0});
    EXPECT_EQ(renderer().resetCount, resets + 1);
    // The copies have to be made before the reset and put back after it, so the order of the two
    // entries matters as much as their number.
    EXPECT_EQ(log, (std::vector<std::string> {"store", "restore"}));
    EXPECT_EQ(pumps, 1) << "events ran once, before the check; a reset that works ends the loop";
    // EndScene succeeds only when a scene is open, so these tests use it to find out whether
    // RenderStart got as far as beginning one.
    EXPECT_TRUE(Device->EndScene()) << "the frame's scene began";
    EXPECT_EQ(engine.CurrentMode.Width, 800);
    // The witness is local to the test while the engine belongs to the fixture and lives longer,
    // so the registry has to let go of it before the body ends.
    engine.UnregisterObject(&witness);
}

TEST_F(EngineFrame, DeviceThatCannotBeResetYetSkipsTheFrame)
{
    ASSERT_TRUE(Start());
    renderer().presentable = false;  // minimised: lost, and no reset possible
    engine.RenderStart({0, 0}, {0, 0});
    // One pass of the loop is enough here: with no reset possible yet, RenderStart gives up
    // instead of waiting, and leaves the retry to a later frame.
    EXPECT_EQ(pumps, 1);
    EXPECT_FALSE(Device->EndScene()) << "no scene began";

    renderer().presentable = true;
    engine.RenderStart({0, 0}, {0, 0});
    EXPECT_TRUE(Device->EndScene()) << "back: reset and the frame goes on";
}

// Every reset refused: the frame gives up after a few tries instead of hanging, and the
// next frame finishes the recovery with the copies made the first time.
TEST_F(EngineFrame, RecoveryWithinOneFrameIsBounded)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> log;
    Witness witness(log);
    engine.RegisterObject(&witness, kRegistryMesh);
    // Unlike a window that is not presentable, this device can be reset as far as RenderStart can
    // tell. Each attempt then fails, which is what drives the retry loop.
    renderer().resetAccepts = [](const gfx::PresentParameters&) { return false; };
    Device->ForceLoss();

    engine.RenderStart({0, 0}, {0, 0});
    // The bounds are loose on purpose: at least one retry, and an end to the loop. The exact
    // number of tries can change without breaking the test.
    EXPECT_GE(pumps, 2);
    EXPECT_LE(pumps, 10);
    EXPECT_FALSE(Device->EndScene());
    // This flag carries the unfinished recovery over to the next frame. It says that copies are
    // already held, so they must not be made again from objects whose device is gone.
    EXPECT_TRUE(IsTrue(engine.ObjectsStored));

    renderer().resetAccepts = nullptr;
    engine.RenderStart({0, 0}, {0, 0});
    EXPECT_TRUE(Device->EndScene());
    // A second "store" would show up here if the later frame had started the recovery from the
    // beginning instead of resuming it.
    EXPECT_EQ(log, (std::vector<std::string> {"store", "restore"}));
    engine.UnregisterObject(&witness);
}

// ---- RenderClear ----

namespace {

// Three requests and the depth format the adapter offers, with the flags expected to reach the
// renderer. The single-request rows show the bits: 1 for the screen, 2 for depth and 4 for the
// stencil.
struct ClearCase {
    bool screen;
    bool depth;
    bool blendedShadow;
    bool stencilFormat;
    std::uint32_t flags;  // 0: nothing cleared
};

void PrintTo(const ClearCase& c, std::ostream* os)
{
    *os << c.screen << c.depth << c.blendedShadow << c.stencilFormat;
}

class ClearFlags : public EngineFrame, public ::testing::WithParamInterface<ClearCase> { };

}  // namespace

TEST_P(ClearFlags, StencilIsClearedOnlyWhenThereIsOneAndShadowsNeedIt)
{
    const ClearCase& c = GetParam();
    // The formats have to be in the script before Start, because the device and its depth buffer
    // are created there.
    script->adapters[0].depthFormats = c.stencilFormat ? std::vector {D3DFMT_D24S8} : std::vector {D3DFMT_D16};
    ASSERT_TRUE(Start());
    engine.RenderStart({0, 0}, {0, 0});
    engine.RenderClear(ToBool16(c.screen), 0xFF336699, ToBool16(c.depth), ToBool16(c.blendedShadow));
    // With nothing to clear, the renderer must not be called at all; a recorded clear with flags 0
    // would fail as well.
    if (c.flags == 0) {
        EXPECT_TRUE(renderer().clears.empty());
        return;
    }
    // Fatal, because the next line indexes the first record.
    ASSERT_EQ(renderer().clears.size(), 1u);
    const gfx::NullRenderer::ClearRecord& clear = renderer().clears[0];
    EXPECT_EQ(clear.flags, c.flags);
    EXPECT_EQ(clear.color, 0xFF336699u);
    EXPECT_EQ(clear.z, 1.0f);
    // The shadow pass draws where the stencil is above 0 and then lowers it. Starting from 1, the
    // first shadow triangle on a pixel passes and brings it to 0, so an overlapping one does not
    // darken that pixel again.
    EXPECT_EQ(clear.stencil, 1u) << "blended shadows count down from 1";
}

// The first two rows differ only in the depth format: 1 + 2 + 4 = 7 with a stencil, 1 + 2 = 3
// without. The last row shows that having a stencil is no reason to clear it when no blended
// shadow is asked for.
INSTANTIATE_TEST_SUITE_P(
    Engine, ClearFlags,
    ::testing::Values(ClearCase {true, true, true, true, 7}, ClearCase {true, true, true, false, 3},
                      ClearCase {true, false, false, true, 1}, ClearCase {false, true, false, true, 2},
                      ClearCase {false, false, true, true, 4}, ClearCase {false, false, true, false, 0},
                      ClearCase {false, false, false, true, 0}));

TEST_F(EngineFrame, WholeFramePresentsOnce)
{
    ASSERT_TRUE(Start());
    engine.RenderStart({0, 0}, {0, 0});
    engine.RenderClear(kTrue16, 0, kTrue16, kFalse16);
    engine.Render2dLine(0, 0, 10, 10, 0xFFFFFFFF);
    engine.RenderEnd();
    engine.RenderShow();
    EXPECT_EQ(renderer().presentCount, 1u);
    // The line is the only draw; the clear is recorded apart and does not count.
    EXPECT_EQ(renderer().drawCount, 1u);
}

// ---- 2D lines and boxes ----

namespace {

// A draw as the renderer saw it, with a copy of the vertices, which live only for the call.
struct KeptDraw {
    // The copied call still carries the userVertices pointer, which is stale once the draw
    // returns. Read the vertices from the vector below instead.
    gfx::DrawCall call;
    std::vector<ScreenVertex> vertices;
    const gfx::Texture* texture;
};

// Accepts every call and records only draws. The list belongs to the test, since the renderer
// itself is owned by the device and out of reach there.
class VertexKeepingRenderer final : public gfx::Renderer {
public:
    explicit VertexKeepingRenderer(std::vector<KeptDraw>& draws) : m_draws(draws) { }
    bool Reset(const gfx::PresentParameters&) override { return true; }
    bool IsPresentable() override { return true; }
    bool Clear(const gfx::DeviceState&, const gfx::DirtyState&, std::uint32_t, D3DCOLOR, float, std::uint32_t) override
    {
        return true;
    }
    bool Draw(const gfx::DeviceState& state, const gfx::DirtyState&, const gfx::DrawCall& call) override
    {
        // The cast holds only for draws that pass ScreenVertex data straight from memory, as the
        // 2D shapes do. A draw from a vertex buffer or with another layout cannot go through this
        // renderer.
        const auto* first = static_cast<const ScreenVertex*>(call.userVertices);
        m_draws.push_back({call, {first, first + call.numVertices}, state.textures[0]});
        return true;
    }
    bool Present() override { return true; }
    void ShowCursor(bool) override { }
    bool ReadBackBuffer(std::vector<std::uint32_t>&, int&, int&) override { return false; }

private:
    std::vector<KeptDraw>& m_draws;
};

// The scripted adapter, with devices that draw with a VertexKeepingRenderer.
class VertexKeepingSource final : public testkit::ForwardingAdapterSource {
public:
    VertexKeepingSource(std::shared_ptr<AdapterScript> script, std::vector<KeptDraw>& draws)
        : ForwardingAdapterSource(std::move(script)), m_draws(draws)
    { }
    // Only the creation of the device is replaced; other questions about the adapter still go to
    // the scripted source. The present parameters are passed on, so the device is set up for the
    // mode that SetRes chose.
    std::unique_ptr<gfx::Device> CreateDevice(std::uint32_t, gfx::WindowHandle, std::uint32_t,
                                              const gfx::PresentParameters& p) override
    {
        return std::make_unique<gfx::Device>(std::make_unique<VertexKeepingRenderer>(m_draws), p);
    }

private:
    std::vector<KeptDraw>& m_draws;
};

// The corners are listed in the order in which the vertices have to be drawn, since the primitive
// type gives that order its meaning.
struct ShapeCase {
    const char* name;
    int shape;  // 0 line, 1 filled box, 2 outline
    std::uint32_t primitiveType;
    std::uint32_t primitives;
    std::vector<std::pair<float, float>> corners;
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Shapes2d : public EngineFrame, public ::testing::WithParamInterface<ShapeCase> { };

}  // namespace

TEST_P(Shapes2d, DrawScreenVerticesWithoutTexture)
{
    const ShapeCase& c = GetParam();
    std::vector<KeptDraw> draws;
    // Replaces the source installed by the fixture, and therefore has to come before Start creates
    // the device.
    engine.UseAdapterSource([this, &draws] { return std::make_unique<VertexKeepingSource>(script, draws); });
    ASSERT_TRUE(Start());
    // Whatever texture was bound before, a 2D shape draws without it.
    auto texture = Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    Device->SetTexture(0, texture.get());
    engine.RenderStart({0, 0}, {0, 0});
    const D3DCOLOR color = 0x80FF0000;
    if (c.shape == 0)
        engine.Render2dLine(10, 20, 30, 40, color);
    else
        engine.Render2dBox(10, 20, 30, 40, ToBool16(c.shape == 1), color);

    ASSERT_EQ(draws.size(), 1u);
    const KeptDraw& draw = draws[0];
    EXPECT_EQ(draw.call.primitiveType, c.primitiveType);
    EXPECT_EQ(draw.call.primitiveCount, c.primitives);
    EXPECT_EQ(draw.call.vertexFormat, 0x144u);
    EXPECT_EQ(draw.call.stride, 28u);
    EXPECT_EQ(draw.texture, nullptr);
    // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(draw.vertices.size(), c.corners.size());
    for (std::size_t i = 0; i < c.corners.size(); ++i) {
        const ScreenVertex& v = draw.vertices[i];
        EXPECT_EQ(v.x, c.corners[i].first) << "vertex " << i;
        EXPECT_EQ(v.y, c.corners[i].second) << "vertex " << i;
        EXPECT_EQ(v.color, color) << "vertex " << i;
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
    }
}

// The arguments 10, 20, 30, 40 are two opposite corners, not a position and a size. The filled box
// zigzags through its corners because a strip builds each triangle from three successive vertices,
// so four give two triangles. Five points in a line strip give four segments.
INSTANTIATE_TEST_SUITE_P(
    Engine, Shapes2d,
    ::testing::Values(ShapeCase {"Line", 0, D3DPT_LINELIST, 1, {{10, 20}, {30, 40}}},
                      ShapeCase {"FilledBox", 1, D3DPT_TRIANGLESTRIP, 2, {{10, 20}, {30, 20}, {10, 40}, {30, 40}}},
                      // The outline closes where it began.
                      ShapeCase {"Outline", 2, D3DPT_LINESTRIP, 4, {{10, 20}, {30, 20}, {30, 40}, {10, 40}, {10, 20}}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Projection and camera ----

TEST_F(EngineFrame, ProjectionIgnoresTheViewDistance)
{
    ASSERT_TRUE(Start());
    // The names of the three matrices carry the distance asked for. The values lie below and at
    // the fixed far plane, and a tolerance of 0 demands that they make no difference at all.
    engine.SetLookDistance(50000.0f, 1.0f);
    const D3DMATRIX near50k = Transform(D3DTS_PROJECTION);
    engine.SetLookDistance(150000.0f, 1.0f);
    const D3DMATRIX near150k = Transform(D3DTS_PROJECTION);
    engine.SetLookDistance(10.0f, 1.0f);
    const D3DMATRIX near10 = Transform(D3DTS_PROJECTION);
    EXPECT_TRUE(testkit::MatrixNear(near50k, near150k, 0.0f));
    EXPECT_TRUE(testkit::MatrixNear(near10, near150k, 0.0f));
    // A field of view of 1 radian: cot 0.5 = 1.8304877 on both axes (square aspect). Near
    // plane 1, far plane 150000: depth 0 at 1, 1 at 150000.
    EXPECT_NEAR(near50k._11, 1.8304877f, 1e-6f);
    EXPECT_NEAR(near50k._22, 1.8304877f, 1e-6f);
    EXPECT_TRUE(testkit::VecNear(Transform({0, 0, 1.0f}, near50k), {0, 0, 0}, kPointTolerance)) << "near plane";
    EXPECT_NEAR(Transform({0, 0, 150000.0f}, near50k).z, 1.0f, 1e-6f);
    // The depth there shows the far plane only faintly (one a tenth nearer moves it by less
    // than 1e-6): the whole matrix is that of these planes.
    const D3DMATRIX planes = gfx::math::MatrixPerspectiveFovLH(1.0f, 1.0f, 1.0f, 150000.0f);
    // Compared exactly and element by element, so a slightly different near or far plane shows
    // even where the transformed points would hide it.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(near50k(r, col), planes(r, col)) << r << "," << col;
}

TEST_F(EngineFrame, CameraRollTurnsThePictureAboutTheLineOfSight)
{
    ASSERT_TRUE(Start());
    const D3DVECTOR eye {10, 2, 3};
    const D3DVECTOR at {10, 2, 10};
    // Seen from the eye, which looks along +z, this point is 11 - 10 = 1 to the right, level, and
    // 8 - 3 = 5 ahead.
    const D3DVECTOR rightOfCentre {11, 2, 8};

    engine.SetCamera(eye, at, 0.0f);
    EXPECT_EQ(engine.CameraPosition.x, 10.0f);
    EXPECT_TRUE(testkit::VecNear(Transform(rightOfCentre, Transform(D3DTS_VIEW)), {1, 0, 5}, kPointTolerance))
        << "no roll";

    // The roll turns (1, 0) into (0, 1) in the plane of the picture, so what was on the right is
    // now above the centre. The depth of 5 stays, since the turn is about the line of sight.
    engine.SetCamera(eye, at, kPi / 2);
    EXPECT_TRUE(testkit::VecNear(Transform(rightOfCentre, Transform(D3DTS_VIEW)), {0, 1, 5}, kPointTolerance))
        << "quarter roll";
}

// ---- Lights ----

TEST_F(EngineFrame, MaxLightIndexIsTheHighestLightEverSet)
{
    ASSERT_TRUE(Start());
    const D3DLIGHT8 light = MakeLight(D3DLIGHT_POINT, 255, 255, 255, 0, 0, 0, {0, 10, 0}, {0, -1, 0}, 100, 0, 0, 0);
    const struct {
        std::int32_t index;
        bool accepted;
        std::int32_t maxAfter;
    } steps[] = {{0, true, 0}, {3, true, 3}, {1, true, 3}, {-1, false, 3}, {5000, false, 3}};
    // The steps build on each other: light 1 comes after light 3 and must not lower the maximum,
    // and the refused indices -1 and 5000 must leave it at 3.
    for (const auto& step : steps) {
        EXPECT_EQ(IsTrue(engine.SetLight(step.index, light)), step.accepted) << "light " << step.index;
        EXPECT_EQ(engine.MaxLightIndex, step.maxAfter) << "after light " << step.index;
    }
    bool enabled = false;
    ASSERT_TRUE(Device->GetLightEnable(3, enabled));
    EXPECT_TRUE(enabled) << "SetLight switches the light on";
    engine.SetLightState(3, kFalse16);
    ASSERT_TRUE(Device->GetLightEnable(3, enabled));
    EXPECT_FALSE(enabled);
}

// ---- Render states ----

TEST_F(EngineFrame, DepthWriteIsLeftAloneWhileDepthTestingIsOff)
{
    ASSERT_TRUE(Start());
    const struct {
        Bool16 read;
        Bool16 write;
        std::uint32_t zEnable;
        std::uint32_t zWrite;
    } cases[] = {
        {kTrue16, kTrue16, kAllBits, kAllBits},
        {kTrue16, kFalse16, kAllBits, 0},
        {kFalse16, kTrue16, 0, 0x1234},
        {kFalse16, kFalse16, 0, 0x1234},
    };
    for (const auto& c : cases) {
        // The marker is planted again for each row, because a row with depth testing on overwrites
        // it. In the rows with testing off, finding 0x1234 afterwards proves that the state was
        // not written.
        Device->SetRenderState(D3DRS_ZWRITEENABLE, 0x1234);
        engine.SetZState(c.read, c.write);
        EXPECT_EQ(Device->GetRenderState(D3DRS_ZENABLE), c.zEnable) << c.read << "," << c.write;
        EXPECT_EQ(Device->GetRenderState(D3DRS_ZWRITEENABLE), c.zWrite) << c.read << "," << c.write;
    }
}

TEST_F(EngineFrame, BooleansReachRenderStatesWidenedWithTheirSign)
{
    ASSERT_TRUE(Start());
    engine.SetSpecularState(kTrue16);
    // A 16-bit true has all its bits set, so widening with the sign gives 0xFFFFFFFF; widening
    // without it would give 0x0000FFFF.
    EXPECT_EQ(Device->GetRenderState(D3DRS_SPECULARENABLE), kAllBits);
    engine.SetSpecularState(kFalse16);
    EXPECT_EQ(Device->GetRenderState(D3DRS_SPECULARENABLE), 0u);
    engine.SetGlobalLight(0xFF404040);
    EXPECT_EQ(Device->GetRenderState(D3DRS_AMBIENT), 0xFF404040u);
}

TEST_F(EngineFrame, AnisotropicStateSetsBothFilters)
{
    ASSERT_TRUE(Start());
    engine.SetAnisotropicState(kTrue16);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_MAGFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_MINFILTER), D3DTEXF_ANISOTROPIC);
    // Switching off sets both filters to linear explicitly, whatever they were before anisotropic
    // filtering was switched on.
    engine.SetAnisotropicState(kFalse16);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_MAGFILTER), D3DTEXF_LINEAR);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_MINFILTER), D3DTEXF_LINEAR);
}

TEST_F(EngineFrame, FogIsLinearBetweenFixedDistancesWhateverTheDensity)
{
    ASSERT_TRUE(Start());
    // The density passed in must not reach the device: the state expected below holds the bits of
    // 255.0, not of 0.02. Float states are listed as raw words because a render state is a 32-bit
    // integer.
    engine.SetFog(0.02f);
    const struct {
        std::uint32_t state;
        std::uint32_t value;
    } expected[] = {
        {D3DRS_FOGENABLE, 1},
        {D3DRS_FOGCOLOR, 0xFF808080},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
        {D3DRS_RANGEFOGENABLE, 0},
        {D3DRS_FOGSTART, 0x43C80000},    // 400.0
        {D3DRS_FOGEND, 0x44610000},      // 900.0
        {D3DRS_FOGDENSITY, 0x437F0000},  // 255.0
    };
    for (const auto& e : expected)
        EXPECT_EQ(Device->GetRenderState(e.state), e.value) << "render state " << e.state;
}

TEST(EngineFloatWords, FtoDWKeepsTheBits)
{
    // The bits are copied, not the value converted: 1.0 becomes 0x3F800000 and not 1. Negative
    // zero compares equal to zero but keeps its sign bit, so its word is 0x80000000.
    const struct {
        float f;
        std::uint32_t word;
    } cases[] = {{1.0f, 0x3F800000}, {400.0f, 0x43C80000}, {0.0f, 0}, {-0.0f, 0x80000000}, {-2.5f, 0xC0200000}};
    for (const auto& c : cases)
        EXPECT_EQ(cls3dEngine::FtoDW(c.f), c.word) << c.f;
}

// ---- World transforms of the drawables ----

TEST_F(EngineFrame, WorldTransformTurnsFirstThenMoves)
{
    ASSERT_TRUE(Start());
    const D3DMATRIX translation = gfx::math::MatrixTranslation(10, 0, 0);
    const D3DMATRIX rotation = gfx::math::MatrixRotationZ(kPi / 2);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and the move then gives (10, 1, 0). In the
    // opposite order the point would go to (11, 0, 0) first and end at (0, 11, 0).
    ASSERT_TRUE(engine.SetWorldTransform(translation, rotation));
    EXPECT_TRUE(testkit::VecNear(Transform({1, 0, 0}, Transform(D3DTS_WORLD)), {10, 1, 0}, kPointTolerance))
        << "turned, then moved";

    // A plain lift along z takes the place of a real shadow matrix, so that its share shows up in
    // one coordinate.
    const D3DMATRIX lift = gfx::math::MatrixTranslation(0, 0, 5);
    ASSERT_TRUE(engine.SetWorldTransformShadowed(translation, rotation, lift));
    EXPECT_TRUE(testkit::VecNear(Transform({1, 0, 0}, Transform(D3DTS_WORLD)), {10, 1, 5}, kPointTolerance))
        << "then the shadow matrix";
}

TEST_F(EngineFrame, FrameOperationsWithoutADeviceDoNothing)
{
    // Initialize alone creates no device; that takes SetRes, which this test leaves out.
    ASSERT_TRUE(IsTrue(engine.Initialize(nullptr)));
    engine.RenderStart({0, 0}, {0, 0});
    engine.RenderClear(kTrue16, 0, kTrue16, kTrue16);
    engine.Render2dBox(0, 0, 5, 5, kTrue16, 0);
    engine.RenderEnd();
    engine.RenderShow();
    engine.SetFog(1.0f);
    engine.SetCamera({1, 2, 3}, {0, 0, 0}, 0.0f);
    EXPECT_EQ(engine.CameraPosition.z, 3.0f) << "the eye is kept for the effects all the same";
    EXPECT_FALSE(IsTrue(engine.SetLight(0, D3DLIGHT8 {})));
    // -1 means that no light was set. The refused SetLight must not raise it to 0.
    EXPECT_EQ(engine.MaxLightIndex, -1);
    EXPECT_FALSE(engine.SetWorldTransform(gfx::math::MatrixIdentity(), gfx::math::MatrixIdentity()));
    // RenderStart has to return before it runs events when there is no device.
    EXPECT_EQ(pumps, 0);
}
