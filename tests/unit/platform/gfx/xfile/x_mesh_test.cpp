// The .X mesh once made: optimisation keeps every triangle and sorts by attribute, normals
// weighted by area, adjacency, and subset drawing through the device on a NullRenderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/null_renderer.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;

const std::filesystem::path kFixtures = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x";

using Position = std::array<float, 3>;
using Triangle = std::array<Position, 3>;

template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A vertex's eight floats: position, normal, texture coordinates (0 past its stride).
std::array<float, 8> VertexFloats(const XMesh& mesh, std::uint32_t v)
{
    const x_mesh_probe::Corner c = x_mesh_probe::VertexOf(mesh, v);
    return {c.position[0], c.position[1], c.position[2], c.normal[0], c.normal[1], c.normal[2], c.uv[0], c.uv[1]};
}

std::uint32_t AttributeOf(const XMesh& mesh, std::uint32_t f)
{
    return Read<std::uint32_t>(mesh.Attributes(), f * 4);
}

// Rotated so the smallest corner leads: equal for the same triangle with the same winding.
Triangle Canonical(Triangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// (attribute, triangle) of every face, sorted: the mesh's content regardless of order.
std::vector<std::pair<std::uint32_t, Triangle>> FaceSet(const XMesh& mesh)
{
    std::vector<std::pair<std::uint32_t, Triangle>> out;
    for (const x_mesh_probe::Face& face : x_mesh_probe::FacesOf(mesh)) {
        const Triangle t = {face.corners[0].position, face.corners[1].position, face.corners[2].position};
        out.emplace_back(face.attribute, Canonical(t));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A mesh written by hand: positions only (XYZ | NORMAL), faces given by index and attribute.
std::unique_ptr<XMesh> MakeMesh(const std::vector<Position>& positions, const std::vector<std::uint16_t>& indices,
                                const std::vector<std::uint32_t>& attributes)
{
    auto mesh =
        XMesh::Create(std::uint32_t(attributes.size()), std::uint32_t(positions.size()), D3DFVF_XYZ | D3DFVF_NORMAL);
    for (std::size_t v = 0; v < positions.size(); ++v) {
        std::memcpy(mesh->Vertices().data() + v * 24, positions[v].data(), 12);
    }
    std::memcpy(mesh->Indices().data(), indices.data(), indices.size() * 2);
    std::memcpy(mesh->Attributes().data(), attributes.data(), attributes.size() * 4);
    return mesh;
}

// A 6 × 6 grid of quads whose faces carry attributes 2, 0, 1 in turn.
std::unique_ptr<XMesh> Grid()
{
    std::vector<Position> positions;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            positions.push_back({float(x), float(y), 0});
        }
    }
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> attributes;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const auto a = std::uint16_t(y * 7 + x), b = std::uint16_t(a + 7);
            indices.insert(indices.end(), {a, b, std::uint16_t(b + 1), a, std::uint16_t(b + 1), std::uint16_t(a + 1)});
            attributes.push_back((attributes.size() + 2) % 3);
            attributes.push_back((attributes.size() + 2) % 3);
        }
    }
    return MakeMesh(positions, indices, attributes);
}

TEST(XMeshOptimize, KeepsEveryTriangleAndSortsByAttribute)
{
    std::vector<XMaterial> materials;
    std::vector<std::unique_ptr<XMesh>> meshes;
    meshes.push_back(Grid());
    meshes.push_back(XMesh::LoadFromFile(kFixtures / "three_materials.x", materials));
    for (auto& mesh : meshes) {
        ASSERT_NE(mesh, nullptr);
        const auto before = FaceSet(*mesh);
        const std::uint32_t vertices = mesh->GetNumVertices();
        ASSERT_TRUE(mesh->OptimizeInplace());
        EXPECT_EQ(FaceSet(*mesh), before);
        EXPECT_EQ(mesh->GetNumVertices(), vertices);
        for (std::uint32_t f = 1; f < mesh->GetNumFaces(); ++f) {
            EXPECT_LE(AttributeOf(*mesh, f - 1), AttributeOf(*mesh, f)) << f;
        }
    }
}

TEST(XMeshOptimize, DropsUnusedVertices)
{
    auto mesh = MakeMesh({{9, 9, 9}, {0, 0, 0}, {8, 8, 8}, {0, 1, 0}, {7, 7, 7}, {1, 0, 0}}, {1, 3, 5}, {4});
    const auto before = FaceSet(*mesh);
    ASSERT_TRUE(mesh->OptimizeInplace());
    EXPECT_EQ(mesh->GetNumVertices(), 3u);
    EXPECT_EQ(mesh->Vertices().size(), 3u * 24);
    EXPECT_EQ(FaceSet(*mesh), before);
}

TEST(XMeshOptimize, RefusesIndicesOutsideTheVertices)
{
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 3}, {0});
    EXPECT_FALSE(mesh->OptimizeInplace());
}

TEST(XMeshNormals, FlatQuadGetsItsFaceNormal)
{
    std::vector<XMaterial> materials;
    auto mesh = XMesh::LoadFromFile(kFixtures / "quad.x", materials);
    ASSERT_NE(mesh, nullptr);
    mesh->ComputeNormals();
    for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v) {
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
    EXPECT_EQ(adjacency, (std::vector<std::uint32_t> {none, none, 1, 0, none, none}));
}

class XMeshDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gfx::PresentParameters parameters;
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 48;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        auto made = std::make_unique<gfx::NullRenderer>();
        made->Reset(parameters);
        renderer = made.get();
        device = std::make_unique<gfx::Device>(std::move(made), parameters);
        ASSERT_TRUE(device->BeginScene());
    }

    gfx::NullRenderer* renderer = nullptr;
    std::unique_ptr<gfx::Device> device;
};

TEST_F(XMeshDrawTest, DrawsOnlyTheFacesOfTheSubset)
{
    auto mesh = Grid();
    ASSERT_TRUE(mesh->OptimizeInplace());
    for (std::uint32_t attribute : {0u, 1u, 2u}) {
        SCOPED_TRACE(attribute);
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
        EXPECT_TRUE(std::ranges::equal(call.vertexBuffer->Bytes(), mesh->Vertices()));
        for (std::uint32_t i = 0; i < call.primitiveCount; ++i) {
            EXPECT_EQ(AttributeOf(*mesh, call.startIndex / 3 + i), attribute);
        }
    }
}

TEST_F(XMeshDrawTest, EmptySubsetDrawsNothing)
{
    auto mesh = Grid();
    EXPECT_TRUE(mesh->DrawSubset(*device, 7));
    EXPECT_TRUE(renderer->draws.empty());
}

TEST_F(XMeshDrawTest, ChangesReachTheDeviceBuffers)
{
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2}, {0});
    ASSERT_TRUE(mesh->DrawSubset(*device, 0));
    const float moved = 5.0f;
    std::memcpy(mesh->Vertices().data(), &moved, 4);
    mesh->MarkChanged();
    renderer->draws.clear();
    ASSERT_TRUE(mesh->DrawSubset(*device, 0));
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(Read<float>(renderer->draws[0].call.vertexBuffer->Bytes(), 0), moved);
}

}  // namespace
