// The engine's planar shadow and reflection passes on a scripted adapter: when each
// switches on, the states it sets, the shadow's light, the mirrored view and the clip
// planes that confine either pass to its triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/device/scripted_adapter.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

using testkit::AdapterScript;

constexpr std::uint32_t kAllBits = 0xFFFFFFFF;
constexpr DisplayMode k800 {800, 600, D3DFMT_X8R8G8B8};

// The ground y = 0, with a visible triangle at the origin.
constexpr TargetPlane kGround {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0}, {0, 1, 0, 0}};

struct EngineEffects : ::testing::Test {
    EngineEffects()
    {
        script->adapters.push_back(AdapterScript::TypicalAdapter());
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
    }
    bool Start() { return IsTrue(engine.Initialize(nullptr)) && IsTrue(engine.SetRes(&k800, 0, kFalse16)); }
    std::uint32_t State(std::uint32_t state) const { return Device->GetRenderState(state); }
    Bool16 Shadow(const TargetPlane* plane, std::int32_t intensity, std::int32_t lType = D3DLIGHT_POINT,
                  Bool16 clip = kFalse16)
    {
        return engine.SetShadowState(plane, {0, 1, 0}, intensity, lType, clip);
    }
    D3DMATRIX View() const
    {
        D3DMATRIX view {};
        EXPECT_TRUE(Device->GetTransform(D3DTS_VIEW, view));
        return view;
    }
    D3DPLANE ClipPlane(std::uint32_t i) const
    {
        D3DPLANE plane {};
        EXPECT_TRUE(Device->GetClipPlane(i, plane));
        return plane;
    }

    std::shared_ptr<AdapterScript> script = std::make_shared<AdapterScript>();
    cls3dEngine engine;
};

// Points come out of a view or shadow transform: their coordinates stray up to 1e-4.
constexpr float kPointTolerance = 1e-4f;

// A clip plane through the eye (or its image) and one edge of the triangle.
struct ClipRow {
    const char* name;
    D3DPLANE plane;          // worked out by hand: unit normal, offset d
    D3DVECTOR edgeA, edgeB;  // on the plane, with the eye
    D3DVECTOR opposite;      // the triangle's third corner, on the negative side
};

float SignedOffset(const D3DPLANE& p, const D3DVECTOR& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

void ExpectClipPlanes(const EngineEffects& effects, const std::vector<ClipRow>& rows, const D3DVECTOR& eye)
{
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const ClipRow& row = rows[i];
        const D3DPLANE plane = effects.ClipPlane(i);
        // The unit normal within 1e-5, the offset, which grows with the eye's distance, within 1e-4.
        EXPECT_TRUE(testkit::VecNear({plane.a, plane.b, plane.c}, {row.plane.a, row.plane.b, row.plane.c}, 1e-5f))
            << row.name;
        EXPECT_TRUE(testkit::PlaneNear(plane, row.plane, 1e-4f)) << row.name;
        for (const D3DVECTOR& on : {row.edgeA, row.edgeB, eye})
            EXPECT_NEAR(SignedOffset(plane, on), 0.0f, 1e-4f) << row.name;
        EXPECT_LT(SignedOffset(plane, row.opposite), -1.0f) << row.name;
    }
}

// ---- When the shadow switches on ----

struct ShadowSwitchCase {
    const char* name;
    bool plane;
    std::int32_t intensity;
    bool zBias;
    bool stencilFormat;
    bool on;
};

void PrintTo(const ShadowSwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShadowSwitch : public EngineEffects, public ::testing::WithParamInterface<ShadowSwitchCase> { };

}  // namespace

TEST_P(ShadowSwitch, OnOnlyWithAPlaneADarknessAndWhatItNeeds)
{
    const ShadowSwitchCase& c = GetParam();
    auto& adapter = script->adapters[0];
    adapter.caps.RasterCaps = c.zBias ? D3DPRASTERCAPS_ZBIAS : 0;
    adapter.depthFormats = c.stencilFormat ? std::vector {D3DFMT_D24S8} : std::vector {D3DFMT_D16};
    ASSERT_TRUE(Start());
    // What a shadow pass before may have left on.
    for (std::uint32_t state : {D3DRS_STENCILENABLE, D3DRS_CLIPPLANEENABLE, D3DRS_ZBIAS, D3DRS_ALPHABLENDENABLE})
        Device->SetRenderState(state, 9);
    engine.ShadowActive = kTrue16;

    const Bool16 result = Shadow(c.plane ? &kGround : nullptr, c.intensity);
    EXPECT_EQ(IsTrue(result), c.on);
    EXPECT_EQ(IsTrue(engine.IsShadowPass()), c.on);
    if (c.on)
        return;
    for (std::uint32_t state : {D3DRS_STENCILENABLE, D3DRS_CLIPPLANEENABLE, D3DRS_ZBIAS, D3DRS_ALPHABLENDENABLE})
        EXPECT_EQ(State(state), 0u) << "render state " << state;
}

INSTANTIATE_TEST_SUITE_P(Engine, ShadowSwitch,
                         ::testing::Values(ShadowSwitchCase {"NoPlane", false, 128, true, true, false},
                                           ShadowSwitchCase {"NoDarkness", true, 0, true, true, false},
                                           ShadowSwitchCase {"NoZBiasOpaque", true, 255, false, true, false},
                                           ShadowSwitchCase {"NoStencilOpaque", true, 255, true, false, true},
                                           ShadowSwitchCase {"NoStencilBlended", true, 128, true, false, false},
                                           ShadowSwitchCase {"StencilBlended", true, 128, true, true, true},
                                           // Darkness is a byte: 256 is 0, 511 is 255.
                                           ShadowSwitchCase {"Darkness256", true, 256, true, true, false},
                                           ShadowSwitchCase {"Darkness511", true, 511, true, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- What the shadow pass sets ----

TEST_F(EngineEffects, OpaqueShadowDrawsBlackWithoutBlendingOrStencil)
{
    ASSERT_TRUE(Start());
    auto texture = Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    Device->SetTexture(0, texture.get());
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_STENCILENABLE, 1);

    ASSERT_TRUE(IsTrue(Shadow(&kGround, 255)));
    EXPECT_EQ(Device->GetTexture(0), nullptr);
    const D3DMATERIAL8& material = Device->GetMaterial();
    EXPECT_EQ(material.Diffuse.r, 0.0f);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Ambient.g, 0.0f);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(State(D3DRS_STENCILENABLE), 0u);
    EXPECT_EQ(State(D3DRS_ZBIAS), 5u);
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 0u);
}

TEST_F(EngineEffects, BlendedShadowTakesAlphaFromTheMaterialAndCountsDownTheStencil)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(IsTrue(Shadow(&kGround, 128)));
    EXPECT_FLOAT_EQ(Device->GetMaterial().Diffuse.a, 128.0f / 255.0f);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_ALPHAARG1), D3DTA_DIFFUSE);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), kAllBits);
    EXPECT_EQ(State(D3DRS_STENCILENABLE), kAllBits);
    // The stencil test SetRes prepared: pass where the stencil is above the reference 0, then lower it.
    EXPECT_EQ(State(D3DRS_STENCILFUNC), D3DCMP_LESS);
    EXPECT_EQ(State(D3DRS_STENCILPASS), D3DSTENCILOP_DECR);
    EXPECT_EQ(State(D3DRS_ZBIAS), 5u);
}

// The light at or towards (0, 1, 0): a point light flattens (1, 5, 0) along the ray from
// the light, a directional one straight down.
TEST_F(EngineEffects, ShadowLightIsAPointUnlessDirectional)
{
    ASSERT_TRUE(Start());
    const struct {
        std::int32_t lType;
        D3DVECTOR flattened;
    } cases[] = {{D3DLIGHT_POINT, {-0.25f, 0, 0}}, {D3DLIGHT_SPOT, {-0.25f, 0, 0}}, {D3DLIGHT_DIRECTIONAL, {1, 0, 0}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(IsTrue(Shadow(&kGround, 255, c.lType)));
        EXPECT_TRUE(testkit::VecNear(gfx::math::Vec3TransformCoord({1, 5, 0}, engine.GetShadowMatrix()), c.flattened,
                                     kPointTolerance))
            << "light type " << c.lType;
    }
}

TEST_F(EngineEffects, ShadowMatrixOutlivesThePass)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(IsTrue(Shadow(&kGround, 255)));
    const D3DMATRIX during = engine.GetShadowMatrix();
    EXPECT_FALSE(IsTrue(Shadow(nullptr, 255)));
    EXPECT_TRUE(testkit::MatrixNear(engine.GetShadowMatrix(), during));
}

TEST_F(EngineEffects, ShadowClipPlanesRunThroughTheEyeAndEachEdge)
{
    ASSERT_TRUE(Start());
    const D3DVECTOR eye {2, 5, -10};
    engine.SetCamera(eye, {0, 0, 0}, 0.0f);
    ASSERT_TRUE(IsTrue(Shadow(&kGround, 255, D3DLIGHT_POINT, kTrue16)));
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 7u);
    // Corners (0, 0, 0), (10, 0, 0), (0, 0, 10); the normal is (second - first) x (eye - first).
    const float r5 = std::sqrt(5.0f), r374 = std::sqrt(374.0f), r29 = std::sqrt(29.0f);
    ExpectClipPlanes(
        *this,
        {
            {"plane 0: corner 1 to 0", {0, -2 / r5, -1 / r5, 0}, {10, 0, 0}, {0, 0, 0}, {0, 0, 10}},
            {"plane 1: corner 2 to 1", {5 / r374, 18 / r374, 5 / r374, -50 / r374}, {0, 0, 10}, {10, 0, 0}, {0, 0, 0}},
            {"plane 2: corner 0 to 2", {-5 / r29, 2 / r29, 0, 0}, {0, 0, 0}, {0, 0, 10}, {10, 0, 0}},
        },
        eye);

    ASSERT_TRUE(IsTrue(Shadow(&kGround, 255, D3DLIGHT_POINT, kFalse16)));
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 0u) << "an unclipped shadow disables every plane";
}

// ---- Reflection ----

TEST_F(EngineEffects, ReflectionMirrorsTheViewItFoundOnce)
{
    ASSERT_TRUE(Start());
    engine.SetCamera({0, 5, -10}, {0, 0, 0}, 0.0f);
    const D3DMATRIX view = View();

    engine.SetReflectionState(&kGround, kFalse16);
    EXPECT_TRUE(IsTrue(engine.IsReflectionPass()));
    const D3DMATRIX mirrored = View();
    // A point seen in the mirror is where its image below the ground would be seen.
    EXPECT_TRUE(testkit::VecNear(gfx::math::Vec3TransformCoord({3, 2, 1}, mirrored),
                                 gfx::math::Vec3TransformCoord({3, -2, 1}, view), kPointTolerance))
        << "mirrored";

    engine.SetReflectionState(&kGround, kFalse16);
    EXPECT_TRUE(testkit::MatrixNear(View(), mirrored))
        << "the second call mirrors the saved view, not the mirrored one";

    Device->SetRenderState(D3DRS_CLIPPLANEENABLE, 7);
    engine.SetReflectionState(nullptr, kFalse16);
    EXPECT_FALSE(IsTrue(engine.IsReflectionPass()));
    EXPECT_TRUE(testkit::MatrixNear(View(), view));
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 0u);
}

TEST_F(EngineEffects, SwitchingOffAReflectionNeverOnLeavesTheView)
{
    ASSERT_TRUE(Start());
    engine.SetReflectionState(&kGround, kFalse16);
    engine.SetReflectionState(nullptr, kFalse16);
    engine.SetCamera({4, 5, 6}, {0, 0, 0}, 0.0f);
    const D3DMATRIX view = View();
    engine.SetReflectionState(nullptr, kFalse16);
    EXPECT_TRUE(testkit::MatrixNear(View(), view)) << "an old saved view is not put back";
}

TEST_F(EngineEffects, ReflectionClipPlanesRunThroughTheMirroredEye)
{
    ASSERT_TRUE(Start());
    engine.SetCamera({0, 5, -10}, {0, 0, 0}, 0.0f);
    engine.SetReflectionState(&kGround, kTrue16);
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 7u);
    // The eye's image below the ground; the normal is (image - first) x (second - first).
    const D3DVECTOR image {0, -5, -10};
    const float r5 = std::sqrt(5.0f), r18 = std::sqrt(18.0f);
    ExpectClipPlanes(
        *this,
        {
            {"plane 0: corner 1 to 0", {0, 2 / r5, -1 / r5, 0}, {10, 0, 0}, {0, 0, 0}, {0, 0, 10}},
            {"plane 1: corner 2 to 1", {1 / r18, -4 / r18, 1 / r18, -10 / r18}, {0, 0, 10}, {10, 0, 0}, {0, 0, 0}},
            {"plane 2: corner 0 to 2", {-1, 0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {10, 0, 0}},
        },
        image);

    Device->SetRenderState(D3DRS_CLIPPLANEENABLE, 3);
    engine.SetReflectionState(&kGround, kFalse16);
    EXPECT_EQ(State(D3DRS_CLIPPLANEENABLE), 3u) << "unclipped, the switch is left as it was";
}
