// Optimising an .X mesh in place: every triangle kept and the faces sorted by attribute,
// vertices no face uses dropped, and a mesh with an index past its vertices refused.
#include "platform/gfx/xfile/x_mesh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "kit/xfile/x_mesh_maker.h"
#include "kit/xfile/x_mesh_probe.h"

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;
using x_mesh_maker::Grid;
using x_mesh_maker::MakeMesh;
using x_mesh_probe::AttributeOf;
using x_mesh_probe::FaceSet;

const std::filesystem::path kFixtures = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x";

TEST(XMeshOptimize, KeepsEveryTriangleAndSortsByAttribute)
{
    std::vector<XMaterial> materials;
    std::vector<std::unique_ptr<XMesh>> meshes;
    meshes.push_back(Grid());
    meshes.push_back(XMesh::LoadFromFile(kFixtures / "three_materials.x", materials));
    for (auto& mesh : meshes) {
        ASSERT_NE(mesh, nullptr);
        // Taken before the call because the mesh is rewritten in place, leaving nothing else to
        // compare with.
        const auto before = FaceSet(*mesh);
        const std::uint32_t vertices = mesh->GetNumVertices();
        ASSERT_TRUE(mesh->OptimizeInplace());
        EXPECT_EQ(FaceSet(*mesh), before);
        // The count holds because both meshes draw with every vertex they have, so there is
        // nothing to drop.
        EXPECT_EQ(mesh->GetNumVertices(), vertices);
        // Starts at 1 so that f - 1 stays in range; if no neighbouring pair falls, the whole list
        // is sorted.
        for (std::uint32_t f = 1; f < mesh->GetNumFaces(); ++f) {
            EXPECT_LE(AttributeOf(*mesh, f - 1), AttributeOf(*mesh, f)) << f;
        }
    }
}

TEST(XMeshOptimize, DropsUnusedVertices)
{
    // Only vertices 1, 3 and 5 are drawn; the unused ones stand before and between them, so the
    // indices must be renumbered as well as the array shortened.
    auto mesh = MakeMesh({{9, 9, 9}, {0, 0, 0}, {8, 8, 8}, {0, 1, 0}, {7, 7, 7}, {1, 0, 0}}, {1, 3, 5}, {4});
    const auto before = FaceSet(*mesh);
    ASSERT_TRUE(mesh->OptimizeInplace());
    EXPECT_EQ(mesh->GetNumVertices(), 3u);
    // 24 bytes a vertex: three floats of position and three of normal.
    EXPECT_EQ(mesh->Vertices().size(), 3u * 24);
    EXPECT_EQ(FaceSet(*mesh), before);
}

TEST(XMeshOptimize, RefusesIndicesOutsideTheVertices)
{
    // Three vertices allow indices 0 to 2, so 3 is the first value out of range.
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 3}, {0});
    EXPECT_FALSE(mesh->OptimizeInplace());
}

}  // namespace
