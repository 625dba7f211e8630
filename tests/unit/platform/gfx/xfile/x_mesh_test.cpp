// The .X mesh once made: normals weighted by area, adjacency, subset drawing through the
// device on a NullRenderer, the order runs beside the clusters, and faces drawn in either
// order from the one index buffer.
#include "platform/gfx/xfile/x_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "kit/device/null_device.h"
#include "kit/gtest/fixture.h"
#include "kit/xfile/x_mesh_maker.h"
#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/device/d3d_constants.h"

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;
using x_mesh_maker::Grid;
using x_mesh_maker::MakeMesh;
using x_mesh_probe::AttributeOf;
using x_mesh_probe::VertexFloats;

const std::filesystem::path kFixtures = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x";

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T.
// Nothing checks the range: offset plus the size of T must lie within the span.
template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(XMeshNormals, FlatQuadGetsItsFaceNormal)
{
    std::vector<XMaterial> materials;
    auto mesh = XMesh::LoadFromFile(kFixtures / "quad.x", materials);
    ASSERT_NE(mesh, nullptr);
    mesh->ComputeNormals();
    for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v) {
        // Floats 0 to 2 of a vertex are its position and 3 to 5 its normal.
        const auto f = VertexFloats(*mesh, v);
        // Clockwise seen from -z: the front faces -z.
        EXPECT_EQ((std::array<float, 3> {f[3], f[4], f[5]}), (std::array<float, 3> {0, 0, -1})) << v;
    }
}

TEST(XMeshNormals, SharedVertexWeightsByArea)
{
    // Vertex 0 is shared by a triangle of area 8 facing -z and one of area 0.5 facing +y.
    auto mesh = MakeMesh({{0, 0, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2, 0, 3, 4}, {0, 0});
    mesh->ComputeNormals();
    const auto f = VertexFloats(*mesh, 0);
    // The weighted sum points along (0, 0.5, -8), whose length is about 8.016, so the normal is
    // about (0, 0.062, -0.998). Without weights both triangles would pull equally and y and z
    // would each be about 0.707 in size.
    const float length = std::sqrt(8.0f * 8.0f + 0.5f * 0.5f);
    EXPECT_NEAR(f[3], 0, 1e-6);
    EXPECT_NEAR(f[4], 0.5f / length, 1e-6);
    EXPECT_NEAR(f[5], -8.0f / length, 1e-6);
}

TEST(XMeshAdjacency, QuadHalvesShareTheirDiagonal)
{
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 1, 2, 0, 2, 3}, {0, 0});
    std::vector<std::uint32_t> adjacency;
    mesh->GenerateAdjacency(adjacency);
    const std::uint32_t none = 0xFFFFFFFFu;
    // Three entries a face, one for each edge, starting with the edge from corner 0 to corner 1.
    // The diagonal runs between vertices 0 and 2: it is the last edge of face 0 (2 to 0) and the
    // first of face 1 (0 to 2), so entry 2 names face 1 and entry 3 names face 0.
    EXPECT_EQ(adjacency, (std::vector<std::uint32_t> {none, none, 1, 0, none, none}));
}

// A 64 × 48 device without a depth buffer, in a scene.
class XMeshDrawTest : public testkit::RigTest<testkit::NullDevice> {
protected:
    void SetUp() override
    {
        // Make comes first, because the next line already uses the device.
        Make(testkit::MakeParameters(64, 48, false));
        ASSERT_TRUE(device->BeginScene());
    }
};

TEST_F(XMeshDrawTest, DrawsOnlyTheFacesOfTheSubset)
{
    auto mesh = Grid();
    // Sorting by attribute puts the faces of each subset side by side, which is what lets one draw
    // call cover a whole subset below.
    ASSERT_TRUE(mesh->OptimizeInplace());
    for (std::uint32_t attribute : {0u, 1u, 2u}) {
        SCOPED_TRACE(attribute);
        // The renderer goes on collecting draws, so the list is emptied for each subset; otherwise
        // the count of one would fail from the second subset on.
        renderer->draws.clear();
        ASSERT_TRUE(mesh->DrawSubset(*device, attribute));
        ASSERT_EQ(renderer->draws.size(), 1u);
        const gfx::DrawCall& call = renderer->draws[0].call;
        EXPECT_EQ(call.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_EQ(call.primitiveCount, 24u);
        EXPECT_EQ(call.indexFormat, D3DFMT_INDEX16);
        EXPECT_EQ(call.stride, 24u);
        EXPECT_EQ(call.vertexFormat, D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_NE(call.indexBuffer, nullptr);
        ASSERT_NE(call.vertexBuffer, nullptr);
        // The device buffer must hold the mesh's vertices byte for byte, not just a buffer of the
        // right size.
        EXPECT_TRUE(std::ranges::equal(call.vertexBuffer->Bytes(), mesh->Vertices()));
        for (std::uint32_t i = 0; i < call.primitiveCount; ++i) {
            // startIndex counts indices, so a third of it is the first face drawn. A subset
            // starting at index 72, for example, begins with face 24.
            EXPECT_EQ(AttributeOf(*mesh, call.startIndex / 3 + i), attribute);
        }
    }
}

TEST_F(XMeshDrawTest, EmptySubsetDrawsNothing)
{
    auto mesh = Grid();
    // No face of the grid has attribute 7. A subset without faces counts as success, so the result
    // is true although nothing reaches the renderer.
    EXPECT_TRUE(mesh->DrawSubset(*device, 7));
    EXPECT_TRUE(renderer->draws.empty());
}

TEST_F(XMeshDrawTest, ChangesReachTheDeviceBuffers)
{
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2}, {0});
    // Drawn once before the change so that the device buffers can already hold the old vertices.
    // Without this draw, the later one could show the new value even if MarkChanged did nothing.
    ASSERT_TRUE(mesh->DrawSubset(*device, 0));
    const float moved = 5.0f;
    // The first four bytes are the x of vertex 0.
    std::memcpy(mesh->Vertices().data(), &moved, 4);
    // Called after the write, to tell the mesh that what it gave the device is out of date.
    mesh->MarkChanged();
    renderer->draws.clear();
    ASSERT_TRUE(mesh->DrawSubset(*device, 0));
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(Read<float>(renderer->draws[0].call.vertexBuffer->Bytes(), 0), moved);
}

// ---- Order runs and the two orders ----

// Quads on the ground (y = 0), two triangles each, in segments: `quads` quads of one
// attribute from x = `x` on (at most eight units wide, so that a segment stays on one
// square of 10), in the order given.
struct Segment {
    int quads;
    float x;
    std::uint32_t attribute;
};

// Each quad brings four vertices of its own and shares none with its neighbours, so a quad adds
// two faces and six indices. Faces keep the order of the segments, which fixes the face numbers
// the expected runs use. Indices are 16 bits wide, so the positions of all segments together must
// stay within 65,536; the largest case here has 300 quads and 1,200 vertices.
std::unique_ptr<XMesh> GroundQuads(const std::vector<Segment>& segments)
{
    std::vector<x_mesh_probe::Position> positions;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> attributes;
    for (const Segment& segment : segments)
        for (int q = 0; q < segment.quads; ++q) {
            // Every eighth quad starts again at the segment's left edge and lies on top of an
            // earlier one. Twenty quads from x = 20 therefore span 20 to 28, not 20 to 40.
            const float x = segment.x + float(q % 8);
            // Read before the four positions are added, so that it is the number of the first of
            // them.
            const auto a = std::uint16_t(positions.size());
            positions.insert(positions.end(), {{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 1}, {x + 1, 0, 0}});
            indices.insert(indices.end(), {a, std::uint16_t(a + 1), std::uint16_t(a + 2), a, std::uint16_t(a + 2),
                                           std::uint16_t(a + 3)});
            attributes.insert(attributes.end(), {segment.attribute, segment.attribute});
        }
    return MakeMesh(positions, indices, attributes);
}

constexpr std::uint32_t kSeveral = gfx::xfile::OrderRun::kSeveralSquares;
// The segments below start at multiples of 20, two squares apart, so segments with different
// starts never share a square.
constexpr float kSquare = 10.0f;

// Only the x bounds are listed, since every ground quad reaches from z = 0 to z = 1 and the loop
// checks those two values directly.
struct ExpectedRun {
    std::uint32_t attribute, startFace, faceCount, square;
    float lowX, highX;
};

struct OrderRunCase {
    const char* what;
    std::vector<Segment> segments;
    std::vector<ExpectedRun> runs;  // squares numbered from the left among the case's own
};

// kShortRun is 32 faces (16 quads), kLongRun 512 (256 quads).
const OrderRunCase kOrderRunCases[] = {
    {"a subset on one square is one run", {{20, 0, 0}}, {{0, 0, 40, 0, 0, 8}}},
    {"a change of square cuts the run, and a return to a square starts a new one",
     {{20, 0, 0}, {20, 20, 0}, {20, 0, 0}},
     {{0, 0, 40, 0, 0, 8}, {0, 40, 40, 1, 20, 28}, {0, 80, 40, 0, 0, 8}}},
    {"subsets never share a run, short as they are", {{2, 0, 0}, {2, 0, 1}}, {{0, 0, 4, 0, 0, 2}, {1, 4, 4, 0, 0, 2}}},
    {"short neighbours merge over several squares", {{3, 0, 0}, {3, 20, 0}, {3, 40, 0}}, {{0, 0, 18, kSeveral, 0, 43}}},
    {"merging stops once the run is no longer short",
     {{10, 0, 0}, {10, 20, 0}, {10, 40, 0}, {10, 60, 0}},
     {{0, 0, 40, kSeveral, 0, 28}, {0, 40, 40, kSeveral, 40, 68}}},
    {"a short run between long ones stays alone",
     {{20, 0, 0}, {2, 20, 0}, {20, 40, 0}},
     {{0, 0, 40, 0, 0, 8}, {0, 40, 4, 1, 20, 22}, {0, 44, 40, 2, 40, 48}}},
    {"a long run is split at kLongRun faces", {{300, 0, 0}}, {{0, 0, 512, 0, 0, 8}, {0, 512, 88, 0, 0, 8}}},
    {"faces of another subset between cut a subset's run, and nothing merges over them",
     {{2, 0, 0}, {2, 0, 1}, {2, 0, 0}},
     {{0, 0, 4, 0, 0, 2}, {0, 8, 4, 0, 0, 2}, {1, 4, 4, 0, 0, 2}}},
};

// Take ten quads at each of x = 0, 20, 40 and 60: that is 20 faces a square, below the 32 of a
// short run. The first two merge into 40 faces, which is no longer short, so the third opens a new
// run and takes in the fourth. The result is two runs of 40 over several squares, from x = 0 to 28
// and from 40 to 68. In the split case, 300 quads give 600 faces, cut into 512 and 88.
TEST(XMeshOrderRuns, CutEachSubsetAtItsSquaresMergingShortRunsAndSplittingLongOnes)
{
    for (const OrderRunCase& c : kOrderRunCases) {
        SCOPED_TRACE(c.what);
        // The faces are not sorted first. In the last case this leaves subset 1 standing between
        // two pieces of subset 0, and the runs are then listed by attribute, not by startFace.
        auto mesh = GroundQuads(c.segments);
        EXPECT_TRUE(mesh->OrderRuns().empty()) << "none before the clusters are built";
        mesh->BuildClusters(kSquare);
        const std::span<const gfx::xfile::OrderRun> runs = mesh->OrderRuns();
        // A wrong count must stop here, because the loop reads the expected runs with the same
        // index.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(runs[r].attribute, c.runs[r].attribute);
            EXPECT_EQ(runs[r].startFace, c.runs[r].startFace);
            EXPECT_EQ(runs[r].faceCount, c.runs[r].faceCount);
            EXPECT_EQ(runs[r].square, c.runs[r].square);
            EXPECT_EQ(runs[r].low.x, c.runs[r].lowX);
            EXPECT_EQ(runs[r].high.x, c.runs[r].highX);
            EXPECT_EQ(runs[r].low.z, 0.0f);
            EXPECT_EQ(runs[r].high.z, 1.0f);
        }
        // The runs' squares are the clusters' numbers.
        for (const gfx::xfile::OrderRun& run : runs) {
            if (run.square == kSeveral)
                continue;
            const auto clusters = mesh->Clusters();
            // The cluster's bound has to contain the run's, not equal it, because several runs can
            // lie on one square: in the case that returns to a square, the first and third runs
            // are both on square 0.
            EXPECT_TRUE(std::any_of(clusters.begin(), clusters.end(), [&](const gfx::xfile::FaceCluster& k) {
                return k.square == run.square && k.attribute == run.attribute && k.low.x <= run.low.x &&
                       k.high.x >= run.high.x;
            }));
        }
    }
}

// The shipped city: every face of every subset in exactly one run of its subset, the runs
// of a subset in face order, each bound holding its faces, each one-square run on its square.
TEST(XMeshOrderRuns, CoverEveryFaceOfTheShippedCityOnceInItsOwnOrder)
{
    std::vector<XMaterial> materials;
    auto mesh = XMesh::LoadFromFile(std::filesystem::path(KESTRANE_CITY_DIR) / "_ROCK_H.x", materials);
    ASSERT_NE(mesh, nullptr);
    // Sorting comes before the clusters because a run names its faces by position; a later sort
    // would put other faces behind the same startFace and faceCount.
    ASSERT_TRUE(mesh->OptimizeInplace());
    mesh->BuildClusters(500.0f);
    const std::span<const gfx::xfile::OrderRun> runs = mesh->OrderRuns();
    ASSERT_FALSE(runs.empty());
    // Counts instead of flags, so that a face in two runs is caught as well as a face in none.
    std::vector<int> seen(mesh->GetNumFaces(), 0);
    std::size_t longest = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const gfx::xfile::OrderRun& run = runs[r];
        longest = std::max<std::size_t>(longest, run.faceCount);
        if (r > 0) {
            EXPECT_GE(run.attribute, runs[r - 1].attribute) << r;
            if (runs[r - 1].attribute == run.attribute) {
                // Within a subset a run may start no earlier than the end of the one before. A gap
                // is allowed here; a face lost in it shows up in the counts at the end.
                EXPECT_GE(run.startFace, runs[r - 1].startFace + runs[r - 1].faceCount) << r;
            }
        }
        for (std::uint32_t f = run.startFace; f < run.startFace + run.faceCount; ++f) {
            ++seen[f];
            EXPECT_EQ(AttributeOf(*mesh, f), run.attribute);
            for (std::size_t k = 0; k < 3; ++k) {
                // Face f owns indices 3f to 3f + 2. Only x and z are held against the bound; the
                // height is not compared.
                const x_mesh_probe::Corner corner =
                    x_mesh_probe::VertexOf(*mesh, x_mesh_probe::IndexAt(*mesh, std::size_t(f) * 3 + k));
                EXPECT_GE(corner.position[0], run.low.x);
                EXPECT_LE(corner.position[0], run.high.x);
                EXPECT_GE(corner.position[2], run.low.z);
                EXPECT_LE(corner.position[2], run.high.z);
            }
        }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    EXPECT_LE(longest, gfx::xfile::OrderRun::kLongRun);
}

// A mesh of 12 faces on three squares, subset 0 alternating between two of them.
class XMeshFaceOrderTest : public XMeshDrawTest {
protected:
    // Six quads make 12 faces: 0 to 7 are subset 0, on x = 0, 20, 2 and 22 in turn, and 8 to 11
    // are subset 1.
    std::unique_ptr<XMesh> mesh = GroundQuads({{1, 0, 0}, {1, 20, 0}, {1, 2, 0}, {1, 22, 0}, {2, 40, 1}});
};

TEST_F(XMeshFaceOrderTest, EachOrderDrawsFromItsOwnPartOfTheOneIndexBuffer)
{
    mesh->BuildClusters(kSquare);
    const std::span<const std::uint16_t> clustered = mesh->ClusteredIndices();
    ASSERT_EQ(clustered.size(), 36u);
    // The const overload is needed: asking for writable indices throws the clusters away, and the
    // clustered order with them. The indices are copied so that the comparisons below do not
    // depend on the mesh.
    const std::vector<std::uint16_t> own(reinterpret_cast<const std::uint16_t*>(std::as_const(*mesh).Indices().data()),
                                         reinterpret_cast<const std::uint16_t*>(std::as_const(*mesh).Indices().data()) +
                                             36);
    EXPECT_FALSE(std::equal(own.begin(), own.end(), clustered.begin())) << "the squares change the order";

    struct Case {
        gfx::xfile::FaceOrder order;
        std::uint32_t start, count;
        std::uint32_t startIndex;  // in the index buffer
    };
    // The mesh's own order fills indices 0 to 35 and the clustered order 36 to 71. Face 2
    // therefore starts at 2 × 3 = 6 in the first and at 36 + 6 = 42 in the second.
    const Case cases[] = {
        {gfx::xfile::FaceOrder::Own, 0, 12, 0},
        {gfx::xfile::FaceOrder::Own, 2, 3, 6},
        {gfx::xfile::FaceOrder::Clustered, 0, 12, 36},
        {gfx::xfile::FaceOrder::Clustered, 2, 3, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startIndex);
        renderer->draws.clear();
        ASSERT_TRUE(mesh->DrawFaces(*device, c.order, c.start, c.count));
        ASSERT_EQ(renderer->draws.size(), 1u);
        const gfx::DrawCall& call = renderer->draws[0].call;
        EXPECT_EQ(call.startIndex, c.startIndex);
        EXPECT_EQ(call.primitiveCount, c.count);
        ASSERT_NE(call.indexBuffer, nullptr);
        const std::span<const std::uint8_t> bytes = call.indexBuffer->Bytes();
        ASSERT_EQ(bytes.size(), 72u * 2) << "both orders in one buffer";
        // One arm is a named vector and the other a temporary, so the expression yields a
        // temporary either way; the reference keeps it alive to the end of the loop body.
        const std::vector<std::uint16_t>& source = c.order == gfx::xfile::FaceOrder::Own
                                                       ? own
                                                       : std::vector<std::uint16_t>(clustered.begin(), clustered.end());
        // The buffer is addressed in bytes, two to an index, while the source starts again at 0
        // for each order. In the last case, i = 0 compares byte 84 of the buffer with clustered
        // index 6.
        for (std::uint32_t i = 0; i < c.count * 3; ++i)
            EXPECT_EQ(Read<std::uint16_t>(bytes, (call.startIndex + i) * 2), source[c.start * 3 + i]) << i;
    }
    // DrawSubset still draws the mesh's own order.
    renderer->draws.clear();
    ASSERT_TRUE(mesh->DrawSubset(*device, 0));
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(renderer->draws[0].call.startIndex, 0u);
    // The eight faces of subset 0 stand together at the front of the mesh's own order, so one draw
    // from index 0 covers them although they alternate between squares.
    EXPECT_EQ(renderer->draws[0].call.primitiveCount, 8u);
}

TEST_F(XMeshFaceOrderTest, TheClusteredOrderDrawsOnlyWhileThereAreClustersAndNoFaceBeyondTheMesh)
{
    EXPECT_FALSE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Clustered, 0, 1)) << "before they are built";
    EXPECT_TRUE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Own, 0, 12));
    mesh->BuildClusters(kSquare);
    EXPECT_TRUE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Clustered, 0, 12));
    // Faces 10 to 12 are asked for, but the last one is 11.
    EXPECT_FALSE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Clustered, 10, 3)) << "one face too many";
    EXPECT_FALSE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Own, 12, 1));
    (void)mesh->Indices();  // writable: the faces may change
    EXPECT_FALSE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Clustered, 0, 1)) << "the clusters went";
    renderer->draws.clear();
    EXPECT_TRUE(mesh->DrawFaces(*device, gfx::xfile::FaceOrder::Own, 0, 12));
    ASSERT_EQ(renderer->draws.size(), 1u);
    // 72 bytes for the 36 indices of the mesh's own order, half of what the buffer holds while
    // there are clusters.
    EXPECT_EQ(renderer->draws[0].call.indexBuffer->Bytes().size(), 36u * 2) << "the clustered part went with them";
}

}  // namespace
