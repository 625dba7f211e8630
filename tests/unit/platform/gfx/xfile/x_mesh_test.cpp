// The .X mesh once made: normals weighted by area, adjacency, and subset drawing through
// the device on a NullRenderer.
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

// A 64 × 48 device without a depth buffer, in a scene.
class XMeshDrawTest : public testkit::RigTest<testkit::NullDevice> {
protected:
    void SetUp() override
    {
        Make(testkit::MakeParameters(64, 48, false));
        ASSERT_TRUE(device->BeginScene());
    }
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
