// cls3dObject: meshes loaded from X files with their texture look-ups and materials, bounds,
// turns, the draw of each subset, the store and rebuild around a reset, the engine a mesh
// draws through, a mesh optimised ahead on another thread, and the order of the faces each
// set of states draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drawables/cls3dObject.h"
#include "drawables/texture_table.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/engine/current_engine.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gtest/matchers.h"
#include "kit/host/temp_dir.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/math/d3dx_math.h"
#include "platform/os/speed_work.h"

namespace {

// Four triangles, one per material: textured "plum0.bmp", untextured, "_afence.bmp"
// (blended) and "_Abc.bmp" (opaque: only a lower-case "_a" blends).
const char* kFourMaterials = R"(xof 0303txt 0032
Mesh Four {
  6;
  -1.0;-2.0;3.0;, 4.0;0.0;0.0;, 0.0;5.0;0.0;, 0.0;0.0;-6.0;, 1.0;1.0;1.0;, 2.0;2.0;2.0;;
  4;
  3;0,1,2;, 3;1,2,3;, 3;2,3,4;, 3;3,4,5;;
  MeshNormals {
    1;
    0.0;0.0;-1.0;;
    4;
    3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;;
  }
  MeshMaterialList {
    4;
    4;
    0,
    1,
    2,
    3;;
    Material { 0.8;0.6;0.4;0.5;; 7.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; TextureFilename { "plum0.bmp"; } }
    Material { 0.8;0.6;0.4;1.0;; 3.0; 1.0;1.0;1.0;; 0.1;0.1;0.1;; }
    Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "_afence.bmp"; } }
    Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "_Abc.bmp"; } }
  }
}
)";

struct MeshFixture : ::testing::Test {
    MeshFixture()
    {
        TextureTable.Clear();
        std::ofstream(dir / "four.x") << kFourMaterials;
    }
    ~MeshFixture() override { TextureTable.Clear(); }

    std::string Path() const { return (dir / "four.x").string(); }

    ScriptedEngine scripted;
    TempDir dir;
};

// Bounds and turned points come out of float sums and transforms: they stray up to 1e-4.
constexpr float kPointTolerance = 1e-4f;

}  // namespace

TEST_F(MeshFixture, TextureNamesAreLookedUpOnceLowestIndexFirstAndCaseSensitive)
{
    TextureTable.Names[3] = "PLUM0.BMP";  // differs only in case: another name
    TextureTable.Names[12] = "plum0.bmp";
    TextureTable.Names[40] = "plum0.bmp";
    TextureTable.Names[1024] = "_afence.bmp";

    cls3dObject object;
    ASSERT_TRUE(IsTrue(object.LoadFromFile(Path(), 1)));
    ASSERT_EQ(object.MaterialCount, 4);
    EXPECT_EQ(object.TextureRefs[0][0], "plum0.bmp");
    EXPECT_EQ(object.TextureRefs[0][1], "012");
    EXPECT_EQ(object.TextureRefs[1][0], "") << "no texture: the row is not written";
    EXPECT_EQ(object.TextureRefs[2][1], "1024");
    EXPECT_EQ(object.TextureRefs[3][1], "007") << "a name not in the table draws with entry 7";
}

TEST_F(MeshFixture, LoadSetsEmissiveTransparencyAndPower)
{
    cls3dObject object;
    ASSERT_TRUE(IsTrue(object.LoadFromFile(Path(), 1)));
    const D3DMATERIAL8& textured = object.Materials[0];
    const D3DMATERIAL8& plain = object.Materials[1];
    EXPECT_EQ(textured.Emissive.r, 20.0f);
    EXPECT_EQ(textured.Emissive.b, 20.0f);
    EXPECT_NEAR(plain.Emissive.r, 0.4f, 1e-6f) << "untextured: half the diffuse";
    EXPECT_NEAR(plain.Emissive.g, 0.3f, 1e-6f);
    for (const D3DMATERIAL8& m : object.Materials) {
        EXPECT_EQ(m.Diffuse.a, 1.0f) << "the file's alpha 0.5 is overridden";
        EXPECT_EQ(m.Power, 0.0f);
    }
    object.SetTransparency(255);
    EXPECT_EQ(object.Materials[2].Diffuse.a, 0.0f);
}

TEST_F(MeshFixture, BadFilesFailToLoad)
{
    std::ofstream(dir / "garbage.x") << "this is not a mesh";
    std::ofstream(dir / "empty.x");
    for (const char* name : {"missing.x", "garbage.x", "empty.x"}) {
        SCOPED_TRACE(name);
        cls3dObject object;
        EXPECT_FALSE(IsTrue(object.LoadFromFile((dir / name).string(), 1)));
        EXPECT_FALSE(object.HasMesh());
        EXPECT_EQ(object.MaterialCount, 0);
    }
}

TEST_F(MeshFixture, BoundsComeFromTheOptimisedVerticesPlusPositionWithoutRotation)
{
    cls3dObject object;
    ASSERT_TRUE(IsTrue(object.LoadFromFile(Path(), 1)));
    object.Position(MakeVector(100, 200, 300));
    EXPECT_TRUE(testkit::VecNear(object.GetLowPoint(), {100, 200, 300}, kPointTolerance));
    EXPECT_TRUE(testkit::VecNear(object.GetMidPoint(), {100, 200, 300}, kPointTolerance));

    object.optimize();
    EXPECT_EQ(object.VertexCount, 6);
    EXPECT_EQ(object.FaceCount, 4);
    object.Rotate(MakeVector(0, 1.0f, 0), MakeVector(0, 1, 2), MakeVector(0, 0, 0));
    EXPECT_TRUE(testkit::VecNear(object.GetLowPoint(), {99, 198, 294}, kPointTolerance));
    EXPECT_TRUE(testkit::VecNear(object.GetHighPoint(), {104, 205, 303}, kPointTolerance));
    EXPECT_TRUE(testkit::VecNear(object.GetMidPoint(), {101.5f, 201.5f, 298.5f}, kPointTolerance));
}

TEST_F(MeshFixture, RotationsTurnAboutAWorldPoint)
{
    cls3dObject object;
    object.Position(MakeVector(10, 0, 0));
    const D3DVECTOR quarter = MakeVector(0, std::numbers::pi_v<float> / 2, 0);
    const D3DVECTOR order = MakeVector(0, 1, 2);
    object.SetRotation(quarter, order, MakeVector(10, 0, 0));
    D3DMATRIX once = object.RotationMatrix();
    object.SetRotation(quarter, order, MakeVector(10, 0, 0));
    const D3DMATRIX twice = object.RotationMatrix();
    EXPECT_EQ(std::memcmp(&once, &twice, sizeof once), 0) << "SetRotation replaces";

    object.Rotate(quarter, order, MakeVector(10, 0, 0));
    // Two quarter turns about the object's own origin: a model point (1, 0, 0) ends at (-1, 0, 0) + Position.
    D3DMATRIX world = gfx::math::MatrixMultiply(object.RotationMatrix(), object.TranslationMatrix);
    D3DVECTOR p = gfx::math::Vec3TransformCoord(MakeVector(1, 0, 0), world);
    EXPECT_TRUE(testkit::VecNear(p, {9, 0, 0}, kPointTolerance));
}

TEST_F(MeshFixture, RenderSetsTheStatesOfEachSubset)
{
    TextureTable.Names[7] = "fallback";
    TextureTable.Textures[7] = Device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    cls3dObject object;
    ASSERT_TRUE(IsTrue(object.LoadFromFile(Path(), 1)));
    object.optimize();
    gfx::NullRenderer& renderer = scripted.Renderer();
    renderer.draws.clear();

    ASSERT_TRUE(Device->BeginScene());
    object.Render();
    Device->EndScene();
    ASSERT_EQ(renderer.draws.size(), 4u);
    const auto& s = [&](size_t i) -> const gfx::DeviceState& { return renderer.draws[i].state; };
    EXPECT_EQ(s(0).renderStates[D3DRS_CULLMODE], D3DCULL_NONE);
    EXPECT_EQ(s(0).textures[0], TextureTable.Textures[7].get()) << "plum0.bmp is not in the table";
    EXPECT_EQ(s(0).renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(s(1).textures[0], nullptr);
    EXPECT_EQ(s(2).renderStates[D3DRS_ALPHABLENDENABLE], 1u) << "_a blends";
    EXPECT_EQ(s(2).renderStates[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(s(2).stageStates[0][D3DTSS_ALPHAARG1], D3DTA_TEXTURE);
    EXPECT_EQ(s(3).renderStates[D3DRS_ALPHABLENDENABLE], 0u) << "_A is opaque";
    EXPECT_EQ(s(3).renderStates[D3DRS_ZWRITEENABLE], 1u);
    EXPECT_EQ(s(3).stageStates[0][D3DTSS_MIPFILTER], D3DTEXF_NONE);
}

TEST_F(MeshFixture, StoreAndRestoreRebuildTheSameMesh)
{
    cls3dObject object;
    ASSERT_TRUE(IsTrue(object.LoadFromFile(Path(), 1)));
    object.StoreData();
    EXPECT_TRUE(object.SavedVertices.empty()) << "before optimize nothing is recorded, so nothing is stored";

    object.optimize();
    const std::span<const std::uint8_t> before = std::as_const(*object.Mesh()).Vertices();
    std::vector<std::uint8_t> vertices(before.begin(), before.end());
    object.StoreData();
    object.ReleaseMesh();
    EXPECT_FALSE(object.HasMesh());
    object.ReStoreData();
    ASSERT_TRUE(object.HasMesh());
    const std::span<const std::uint8_t> after = std::as_const(*object.Mesh()).Vertices();
    EXPECT_TRUE(std::equal(after.begin(), after.end(), vertices.begin(), vertices.end()));
    EXPECT_EQ(object.Mesh()->GetNumFaces(), 4u);
}

TEST_F(MeshFixture, ConstructionRegistersAndLoadingLeavesTheRegistry)
{
    const std::int32_t before = scripted.engine.RegistryCount();
    {
        cls3dObject object;
        EXPECT_EQ(scripted.engine.RegistryCount(), before + 1);
        EXPECT_EQ(scripted.engine.Registry.back().Type, kRegistryMesh);
        ASSERT_TRUE(IsTrue(object.LoadFromFile(Path(), 1)));
        EXPECT_EQ(scripted.engine.RegistryCount(), before);
    }
    cls3dObject other;
    EXPECT_EQ(scripted.engine.RegistryCount(), before + 1);
}

// ---- The engine it draws through ----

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

const D3DVECTOR kPlace {1, 2, 3};

// Loading leaves the registry; the mesh still belongs to the engine it was made with.
std::unique_ptr<cls3dObject> LoadTriangleMesh(const TempDir& dir)
{
    std::ofstream(dir / "triangle.x") << kTriangle;
    auto mesh = std::make_unique<cls3dObject>();
    EXPECT_TRUE(IsTrue(mesh->LoadFromFile((dir / "triangle.x").string(), 1)));
    mesh->Position(kPlace);
    return mesh;
}

using testkit::CurrentRow;

class MeshDrawsThroughItsEngine : public ::testing::TestWithParam<CurrentRow> {
protected:
    void MakeCurrent() { testkit::MakeCurrent(GetParam().current, other); }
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

}  // namespace

TEST_P(MeshDrawsThroughItsEngine, Meshes)
{
    const auto mesh = LoadTriangleMesh(dir);
    MakeCurrent();

    BeginFrame();
    mesh->Render();
    ASSERT_EQ(Renderer().draws.size(), 1u);
    EXPECT_TRUE(testkit::MatrixNear(Renderer().draws[0].state.world,
                                    gfx::math::MatrixTranslation(kPlace.x, kPlace.y, kPlace.z), 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(Current, MeshDrawsThroughItsEngine, ::testing::ValuesIn(testkit::kCurrentRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Nothing of the gone engine is touched (the sanitizer build sees that), and nothing is drawn
// through the engine that came after it.
TEST(MeshesOfAGoneEngine, DrawNothingThroughTheEngineAfterIt)
{
    TempDir dir;
    auto first = std::make_unique<ScriptedEngine>();
    const auto mesh = LoadTriangleMesh(dir);
    first.reset();

    ScriptedEngine next;
    ASSERT_NE(Device, nullptr);
    ASSERT_TRUE(Device->BeginScene());
    mesh->Render();
    EXPECT_TRUE(next.Renderer().draws.empty());
}

// The world's loader parses and optimises a mesh on a thread of its own and hands it over;
// the object must come out of optimize as if it had done all of it itself: the same buffers
// in the same order, the same clusters, the same statistics.
TEST_F(MeshFixture, AMeshOptimisedAheadIsTheOneOptimizeWouldMake)
{
#ifdef KESTRANE_CITY_DIR
    const std::filesystem::path cityRock = std::filesystem::path(KESTRANE_CITY_DIR) / "_ROCK_H.x";
#else
    const std::filesystem::path cityRock = std::filesystem::path(KESTRANE_SOURCE_DIR) / "build/3d-city/_ROCK_H.x";
#endif
    for (const std::string& file : {Path(), cityRock.string()}) {
        SCOPED_TRACE(file);
        cls3dObject itself, ahead;
        ASSERT_TRUE(IsTrue(itself.LoadFromFile(file, 1)));
        itself.optimize();
        ParsedMeshFile parsed = ParsedMeshFile::Read(file);
        ASSERT_NE(parsed.mesh, nullptr);
        parsed.Optimize();
        ASSERT_TRUE(IsTrue(ahead.LoadParsed(std::move(parsed))));
        ahead.optimize();

        const gfx::xfile::XMesh& a = *itself.Mesh();
        const gfx::xfile::XMesh& b = *ahead.Mesh();
        auto same = [](std::span<const std::uint8_t> x, std::span<const std::uint8_t> y) {
            return std::equal(x.begin(), x.end(), y.begin(), y.end());
        };
        EXPECT_TRUE(same(a.Vertices(), b.Vertices()));
        EXPECT_TRUE(same(a.Indices(), b.Indices()));
        EXPECT_TRUE(same(a.Attributes(), b.Attributes()));
        ASSERT_EQ(a.Clusters().size(), b.Clusters().size());
        EXPECT_FALSE(a.Clusters().empty());
        for (std::size_t i = 0; i < a.Clusters().size(); ++i) {
            EXPECT_EQ(a.Clusters()[i].startFace, b.Clusters()[i].startFace) << i;
            EXPECT_EQ(a.Clusters()[i].faceCount, b.Clusters()[i].faceCount) << i;
        }
        EXPECT_EQ(itself.FVF, ahead.FVF);
        EXPECT_EQ(itself.VertexCount, ahead.VertexCount);
        EXPECT_EQ(itself.FaceCount, ahead.FaceCount);
    }
}

// ---- Which order a subset's faces are drawn in ----

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;

// The faces of a subset on two squares of ground far apart, in four runs of 20 quads that
// alternate between them (a, b, a, b): the clustered order is a a b b.
constexpr float kLeftX = -1500.0f;
constexpr float kRightX = 1000.0f;
constexpr std::uint32_t kRunFaces = 40;
constexpr std::uint32_t kSubsetFaces = 4 * kRunFaces;

std::unique_ptr<XMesh> AlternatingSubsets(std::uint32_t subsets)
{
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> attributes;
    for (std::uint32_t subset = 0; subset < subsets; ++subset)
        for (const float x0 : {kLeftX, kRightX, kLeftX + 100.0f, kRightX + 100.0f})
            for (int q = 0; q < 20; ++q) {
                const float x = x0 + float(q);
                const auto a = std::uint16_t(positions.size() / 3);
                positions.insert(positions.end(), {x, 0, 0, x, 0, 1, x + 1, 0, 1, x + 1, 0, 0});
                indices.insert(indices.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 2), a, std::uint16_t(a + 2),
                                               std::uint16_t(a + 3)});
                attributes.insert(attributes.end(), {subset, subset});
            }
    auto mesh = XMesh::Create(std::uint32_t(attributes.size()), std::uint32_t(positions.size() / 3), D3DFVF_XYZ);
    std::memcpy(mesh->Vertices().data(), positions.data(), positions.size() * 4);
    std::memcpy(mesh->Indices().data(), indices.data(), indices.size() * 2);
    std::memcpy(mesh->Attributes().data(), attributes.data(), attributes.size() * 4);
    return mesh;
}

XMaterial MaterialWith(const char* texture)
{
    XMaterial material;
    material.MatD3D.Diffuse = {1, 1, 1, 1};
    material.TextureFilename = texture;
    return material;
}

// A draw as the faces it takes: from which order, from which face, how many.
struct FacesDrawn {
    bool clustered;
    std::uint32_t startFace;
    std::uint32_t faceCount;

    friend bool operator==(const FacesDrawn&, const FacesDrawn&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FacesDrawn& d)
    {
        return out << (d.clustered ? "clustered " : "own ") << d.startFace << "+" << d.faceCount;
    }
};

class SubsetOrderTest : public ::testing::Test {
protected:
    // Face numbers of subset b's runs, in its own order, and of its clusters.
    static std::uint32_t Own(std::uint32_t subset, std::uint32_t run)
    {
        return subset * kSubsetFaces + run * kRunFaces;
    }

    void Load(const std::vector<XMaterial>& materials)
    {
        ParsedMeshFile parsed;
        parsed.mesh = AlternatingSubsets(std::uint32_t(materials.size()));
        parsed.materials = materials;
        parsed.optimized = true;  // the faces stay in the order written above
        ASSERT_TRUE(IsTrue(object.LoadParsed(std::move(parsed))));
        object.optimize();
        ASSERT_FALSE(object.Mesh()->Clusters().empty());
        faces = object.Mesh()->GetNumFaces();
    }

    // The whole ground in view (x -2000 to 2000), or its right half (x 0 to 2000).
    void Look(bool rightHalfOnly)
    {
        D3DMATRIX projection = gfx::math::MatrixIdentity();
        projection._11 = projection._22 = projection._33 = rightHalfOnly ? 1.0f / 1000.0f : 1.0f / 2000.0f;
        projection._41 = rightHalfOnly ? -1.0f : 0.0f;
        ASSERT_TRUE(Device->SetTransform(D3DTS_VIEW, gfx::math::MatrixIdentity()));
        ASSERT_TRUE(Device->SetTransform(D3DTS_PROJECTION, projection));
    }

    std::vector<FacesDrawn> Render(std::int32_t first = 0, std::int32_t end = -1)
    {
        scripted.Renderer().draws.clear();
        EXPECT_TRUE(Device->BeginScene());
        object.RenderSubsets(first, end < 0 ? object.MaterialCount : end);
        Device->EndScene();
        std::vector<FacesDrawn> drawn;
        for (const gfx::NullRenderer::DrawRecord& draw : scripted.Renderer().draws) {
            const std::uint32_t face = draw.call.startIndex / 3;
            drawn.push_back({face >= faces, face >= faces ? face - faces : face, draw.call.primitiveCount});
        }
        return drawn;
    }

    ScriptedEngine scripted;
    cls3dObject object;
    std::uint32_t faces = 0;
};

}  // namespace

// An untextured subset draws with the states the device holds: set here before the draw.
TEST_F(SubsetOrderTest, TheDevicesStatesChooseTheOwnOrderWhereTheOrderDecidesAPixel)
{
    Load({MaterialWith("")});
    Look(false);
    struct Case {
        const char* what;
        std::uint32_t blend, zEnable, zWrite, zFunc, stencil;
        bool ownOrder;
    };
    const Case cases[] = {
        // Depth writes and a test that only ties get past in order: the clusters.
        {"opaque, LESSEQUAL", 0, 1, 1, D3DCMP_LESSEQUAL, 0, false},
        {"opaque, LESS", 0, 1, 1, D3DCMP_LESS, 0, false},
        {"opaque, GREATEREQUAL", 0, 1, 1, D3DCMP_GREATEREQUAL, 0, false},
        {"opaque, w-buffer", 0, D3DZB_USEW, 1, D3DCMP_LESSEQUAL, 0, false},
        // Whatever lets the order decide: the faces in their own order.
        {"blending", 1, 1, 1, D3DCMP_LESSEQUAL, 0, true},
        {"blending without depth writes", 1, 1, 0, D3DCMP_LESSEQUAL, 0, true},
        {"depth writes off", 0, 1, 0, D3DCMP_LESSEQUAL, 0, true},
        {"depth test off", 0, 0, 1, D3DCMP_LESSEQUAL, 0, true},
        {"ALWAYS", 0, 1, 1, D3DCMP_ALWAYS, 0, true},
        {"EQUAL", 0, 1, 1, D3DCMP_EQUAL, 0, true},
        {"NOTEQUAL", 0, 1, 1, D3DCMP_NOTEQUAL, 0, true},
        {"stencil test", 0, 1, 1, D3DCMP_LESSEQUAL, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        Device->SetRenderState(D3DRS_ZENABLE, c.zEnable);
        Device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        Device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        Device->SetRenderState(D3DRS_STENCILENABLE, c.stencil);
        // All of it in view: one draw of the whole subset, from one order or the other.
        const std::vector<FacesDrawn> expected {{!c.ownOrder, 0, kSubsetFaces}};
        EXPECT_EQ(Render(), expected);
    }
}

// Blending is switched on by a "_a" subset and off by another textured one; an untextured
// subset keeps what the one before it left.
TEST_F(SubsetOrderTest, AnUntexturedSubsetDrawsInTheOrderTheStatesItInheritsAskFor)
{
    Load({MaterialWith("_afence.bmp"), MaterialWith(""), MaterialWith("road0.bmp"), MaterialWith("")});
    Look(false);
    const std::vector<FacesDrawn> expected {
        {false, Own(0, 0), kSubsetFaces},
        {false, Own(1, 0), kSubsetFaces},
        {true, Own(2, 0), kSubsetFaces},
        {true, Own(3, 0), kSubsetFaces},
    };
    EXPECT_EQ(Render(), expected);
}

// Half of the ground out of view: each order leaves out the same faces, the own order in
// its runs (two draws, in the faces' order), the clusters in one draw of the right square.
TEST_F(SubsetOrderTest, EachOrderLeavesOutWhatIsOutOfView)
{
    Load({MaterialWith("_afence.bmp"), MaterialWith("road0.bmp")});
    Look(true);
    const std::vector<FacesDrawn> expected {
        {false, Own(0, 1), kRunFaces},
        {false, Own(0, 3), kRunFaces},
        {true, kSubsetFaces + 2 * kRunFaces, 2 * kRunFaces},
    };
    EXPECT_EQ(Render(), expected);
}

TEST_F(SubsetOrderTest, WithoutTheSpeedWorkEverySubsetIsDrawnWholeInItsOwnOrder)
{
    Load({MaterialWith("_afence.bmp"), MaterialWith("road0.bmp")});
    Look(true);
    const os::SpeedWorkOverride off(false);
    const std::vector<FacesDrawn> expected {{false, Own(0, 0), kSubsetFaces}, {false, Own(1, 0), kSubsetFaces}};
    EXPECT_EQ(Render(), expected);
}

// Around a device reset the mesh's own order is stored, and the clustered one and the runs
// are built again from it: the same faces come out of both. (A loaded mesh has left the
// registry, so the reset's two steps are called here as the registry calls them.)
TEST_F(SubsetOrderTest, AResetKeepsBothOrders)
{
    Load({MaterialWith("_afence.bmp"), MaterialWith("road0.bmp")});
    const XMesh& mesh = *object.Mesh();
    const std::vector<std::uint8_t> own(mesh.Indices().begin(), mesh.Indices().end());
    const std::vector<std::uint16_t> clustered(mesh.ClusteredIndices().begin(), mesh.ClusteredIndices().end());
    const std::size_t runs = mesh.OrderRuns().size();
    Look(true);
    const std::vector<FacesDrawn> before = Render();

    object.StoreData();
    object.ReleaseMesh();
    object.ReStoreData();
    ASSERT_TRUE(object.HasMesh());
    const XMesh& restored = *object.Mesh();
    EXPECT_TRUE(std::ranges::equal(restored.Indices(), own));
    EXPECT_TRUE(std::ranges::equal(restored.ClusteredIndices(), clustered));
    EXPECT_EQ(restored.OrderRuns().size(), runs);
    Look(true);
    EXPECT_EQ(Render(), before);
}

// ---- Walls of many faces, and occlusion shared between meshes ----

namespace {

// Seen from the origin along +z: a wall at z = 100 of 10 x 10 windows (two faces each, 100
// square units: too small to hide anything alone), the window at (hole, hole) left out
// when hole >= 0; and, in a subset of its own, a small quad far behind the wall's middle.
std::unique_ptr<XMesh> WallAndBehind(int hole, bool wall, bool behind)
{
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> attributes;
    auto quad = [&](float x0, float y0, float x1, float y1, float z, std::uint32_t subset) {
        const auto a = std::uint16_t(positions.size() / 3);
        positions.insert(positions.end(), {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z});
        indices.insert(indices.end(),
                       {a, std::uint16_t(a + 1), std::uint16_t(a + 2), a, std::uint16_t(a + 2), std::uint16_t(a + 3)});
        attributes.insert(attributes.end(), {subset, subset});
    };
    if (wall)
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                if (i != hole || j != hole)
                    quad(-50.0f + 10.0f * float(i), -50.0f + 10.0f * float(j), -40.0f + 10.0f * float(i),
                         -40.0f + 10.0f * float(j), 100.0f, 0);
    if (behind)
        quad(-5.0f, -5.0f, 5.0f, 5.0f, 300.0f, 1);
    // Shared corners, as a welded wall has them.
    std::vector<float> welded;
    std::vector<std::uint16_t> remap(positions.size() / 3);
    for (std::size_t v = 0; v < remap.size(); ++v) {
        std::size_t w = 0;
        while (w < welded.size() / 3 &&
               !std::equal(welded.begin() + std::ptrdiff_t(w * 3), welded.begin() + std::ptrdiff_t(w * 3 + 3),
                           positions.begin() + std::ptrdiff_t(v * 3)))
            ++w;
        if (w == welded.size() / 3)
            welded.insert(welded.end(), positions.begin() + std::ptrdiff_t(v * 3),
                          positions.begin() + std::ptrdiff_t(v * 3 + 3));
        remap[v] = std::uint16_t(w);
    }
    for (std::uint16_t& i : indices)
        i = remap[i];
    auto mesh = XMesh::Create(std::uint32_t(attributes.size()), std::uint32_t(welded.size() / 3), D3DFVF_XYZ);
    std::memcpy(mesh->Vertices().data(), welded.data(), welded.size() * 4);
    std::memcpy(mesh->Indices().data(), indices.data(), indices.size() * 2);
    std::memcpy(mesh->Attributes().data(), attributes.data(), attributes.size() * 4);
    return mesh;
}

class WallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Device->SetTransform(D3DTS_VIEW, gfx::math::MatrixIdentity()));
        ASSERT_TRUE(Device->SetTransform(D3DTS_PROJECTION,
                                         gfx::math::MatrixPerspectiveFovLH(1.2f, 4.0f / 3.0f, 1.0f, 5000.0f)));
        ASSERT_TRUE(Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE));
        ASSERT_TRUE(Device->SetRenderState(D3DRS_ZWRITEENABLE, 1));
        ASSERT_TRUE(Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL));
    }

    static void Load(cls3dObject& object, int hole, bool wall, bool behind)
    {
        ParsedMeshFile parsed;
        parsed.mesh = WallAndBehind(hole, wall, behind);
        parsed.materials = {MaterialWith("wall.bmp"), MaterialWith("behind.bmp")};
        parsed.optimized = true;
        ASSERT_TRUE(IsTrue(object.LoadParsed(std::move(parsed))));
        object.optimize();
    }

    // The faces drawn, of every subset.
    std::uint32_t DrawnFaces(cls3dObject& object, SharedOcclusion* shared)
    {
        scripted.Renderer().draws.clear();
        EXPECT_TRUE(Device->BeginScene());
        object.RenderSubsets(0, object.MaterialCount, shared);
        Device->EndScene();
        std::uint32_t faces = 0;
        for (const gfx::NullRenderer::DrawRecord& draw : scripted.Renderer().draws)
            faces += draw.call.primitiveCount;
        return faces;
    }

    ScriptedEngine scripted;
};

}  // namespace

TEST_F(WallTest, AWallOfSmallFacesHidesWhatStandsBehindItUnlessAWindowIsMissing)
{
    const struct {
        const char* name;
        int hole;
        bool hidden;
    } rows[] = {
        {"a whole wall", -1, true},
        {"a window missing in the middle", 5, false},
        {"a window missing at a corner", 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        cls3dObject object;
        Load(object, r.hole, true, true);
        SharedOcclusion shared;
        const std::uint32_t wallFaces = object.FaceCount - 2;
        EXPECT_EQ(DrawnFaces(object, &shared), r.hidden ? wallFaces : wallFaces + 2);
        const os::SpeedWorkOverride plain(false);
        EXPECT_EQ(DrawnFaces(object, &shared), wallFaces + 2) << "the plain way leaves nothing out";
    }
}

TEST_F(WallTest, MeshesThatShareOcclusionHideOneAnother)
{
    cls3dObject wall, behind;
    Load(wall, -1, true, false);
    Load(behind, -1, false, true);
    SharedOcclusion shared;
    EXPECT_EQ(DrawnFaces(wall, &shared), 200u);
    EXPECT_EQ(DrawnFaces(behind, &shared), 0u) << "hidden by the other mesh's wall";
    SharedOcclusion fresh;
    EXPECT_EQ(DrawnFaces(behind, &fresh), 2u) << "alone, nothing hides it";
    EXPECT_EQ(DrawnFaces(behind, nullptr), 2u);
}
