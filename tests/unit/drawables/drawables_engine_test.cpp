// Drawables draw through the engine they registered with, whichever engine is current when
// they draw, and not at all once that engine is gone. On scripted adapters with null renderers.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "drawables/cls3dObject.h"
#include "drawables/cls3dPolygons.h"
#include "engine/cls3dEngine.h"
#include "kit/engine/scripted_engine.h"
#include "kit/host/temp_dir.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

const char* kTriangle = R"(xof 0303txt 0032
Mesh Triangle {
  3;
  0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
  1;
  3;0,1,2;;
  MeshMaterialList {
    1;
    1;
    0;;
    Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  }
}
)";

const PolyVertex kTriangleVertices[3] = {
    {0, 0, 0, 0, 0, -1, 0, 0},
    {1, 0, 0, 0, 0, -1, 1, 0},
    {0, 1, 0, 0, 0, -1, 0, 1},
};

const D3DVECTOR kPlace {1, 2, 3};

void ExpectPlacedAt(const D3DMATRIX& world, const D3DVECTOR& place)
{
    const D3DMATRIX expected = gfx::math::MatrixTranslation(place.x, place.y, place.z);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(world(r, c), expected(r, c), 1e-6f) << "element " << r << "," << c;
}

std::unique_ptr<cls3dPolygons> MakeTriangleBuffer()
{
    auto poly = std::make_unique<cls3dPolygons>();
    poly->Initialize(kTrue16);
    poly->SetVertexData(kTriangleVertices, 0, 3);
    poly->Position(kPlace);
    return poly;
}

// Loading leaves the registry; the mesh still belongs to the engine it was made with.
std::unique_ptr<cls3dObject> LoadTriangleMesh(const TempDir& dir)
{
    std::ofstream(dir / "triangle.x") << kTriangle;
    auto mesh = std::make_unique<cls3dObject>();
    EXPECT_TRUE(IsTrue(mesh->LoadFromFile((dir / "triangle.x").string(), 1)));
    mesh->Position(kPlace);
    return mesh;
}

// Which engine is current when the drawable draws; the one it registered with lives on.
enum class Current {
    ItsEngine,
    AnotherEngine,
    NoEngine,
};

struct CurrentRow {
    const char* name;
    Current current;
};

void PrintTo(const CurrentRow& row, std::ostream* out)
{
    *out << row.name;
}

class DrawsThroughItsEngine : public ::testing::TestWithParam<CurrentRow> {
protected:
    void MakeCurrent()
    {
        if (GetParam().current == Current::ItsEngine)
            return;
        other.emplace();
        if (GetParam().current == Current::NoEngine)
            other.reset();
    }
    void BeginFrame()
    {
        ASSERT_NE(Device, nullptr);
        ASSERT_TRUE(Device->BeginScene());
    }
    gfx::NullRenderer& Renderer() { return scripted.Renderer(); }

    ScriptedEngine scripted;
    std::optional<cls3dEngine> other;  // an engine without a device
    TempDir dir;
};

TEST_P(DrawsThroughItsEngine, PolygonBuffers)
{
    const auto poly = MakeTriangleBuffer();
    poly->SetVisibility(D3DCULL_CW);
    scripted.engine.ReflectionActive = kTrue16;
    MakeCurrent();

    BeginFrame();
    poly->Render(0, 1);
    ASSERT_EQ(Renderer().draws.size(), 1u);
    ExpectPlacedAt(Renderer().draws[0].state.world, kPlace);
    EXPECT_EQ(Renderer().draws[0].state.renderStates[D3DRS_CULLMODE], D3DCULL_CCW)
        << "mirrored by the reflection pass of the engine it registered with";
}

TEST_P(DrawsThroughItsEngine, Meshes)
{
    const auto mesh = LoadTriangleMesh(dir);
    MakeCurrent();

    BeginFrame();
    mesh->Render();
    ASSERT_EQ(Renderer().draws.size(), 1u);
    ExpectPlacedAt(Renderer().draws[0].state.world, kPlace);
}

INSTANTIATE_TEST_SUITE_P(Current, DrawsThroughItsEngine,
                         ::testing::Values(CurrentRow {"ItsEngine", Current::ItsEngine},
                                           CurrentRow {"AnotherEngine", Current::AnotherEngine},
                                           CurrentRow {"NoEngine", Current::NoEngine}),
                         [](const auto& row) { return std::string(row.param.name); });

// Nothing of the gone engine is touched (the sanitizer build sees that), and nothing is drawn
// through the engine that came after it.
TEST(DrawablesOfAGoneEngine, DrawNothingThroughTheEngineAfterIt)
{
    TempDir dir;
    auto first = std::make_unique<ScriptedEngine>();
    const auto poly = MakeTriangleBuffer();
    const auto mesh = LoadTriangleMesh(dir);
    first.reset();

    ScriptedEngine next;
    ASSERT_NE(Device, nullptr);
    ASSERT_TRUE(Device->BeginScene());
    poly->Render(0, 1);
    mesh->Render();
    EXPECT_TRUE(next.Renderer().draws.empty());
}

}  // namespace
