// The .X reader against a second opinion: on valid files the assimp import library reads
// right (x_assimp_oracle.h says which), both must give the same triangles with the same
// corners and the same material on each. The shipped city's meshes are among them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/xfile/x_assimp_oracle.h"
#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;

const std::filesystem::path kFixtures = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x";
const std::filesystem::path kCity = KESTRANE_CITY_DIR;

// Frames are multiplied out by assimp and applied one by one here: a few units of rounding.
bool Near(float a, float b)
{
    // The tolerance is absolute up to a size of 1 and grows with a beyond it: 0.00001 at 0.5, but
    // 0.001 at 100. A NaN on either side makes the comparison false, so it counts as a difference.
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(a));
}

// Rows are compared place by place, so both readers must also give the triangles in the same
// order. A failed ASSERT leaves only this function, and the caller goes on to its next file.
void ExpectSameRows(const std::vector<x_oracle::Row>& ours, const std::vector<x_oracle::Row>& theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t r = 0; r < ours.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ours[r].texture, theirs[r].texture);
        for (std::size_t i = 0; i < ours[r].material.size(); ++i) {
            EXPECT_TRUE(Near(ours[r].material[i], theirs[r].material[i])) << "material value " << i;
        }
        for (std::size_t i = 0; i < ours[r].corners.size(); ++i) {
            // Stops at the first wrong corner value, so that one misplaced mesh does not report
            // every number it has.
            ASSERT_TRUE(Near(ours[r].corners[i], theirs[r].corners[i]))
                << "corner value " << i << ": " << ours[r].corners[i] << " against " << theirs[r].corners[i];
        }
    }
}

// A grid of quads in two materials, about 3,600 vertices, as a generic exporter writes it.
std::string Grid()
{
    constexpr int kSide = 60;
    // The matrix combines a quarter turn about y with a shift: a point (x, y, z) goes to (3.5 - z,
    // y - 2, x + 7.25). A reader that skipped the frame or transposed its matrix would give other
    // corners.
    std::string text = "xof 0303txt 0032\nFrame Ground {\nFrameTransformMatrix {\n0.0,0.0,1.0,0.0,\n0.0,1.0,0.0,0.0,\n"
                       "-1.0,0.0,0.0,0.0,\n3.5,-2.0,7.25,1.0;;\n}\nMesh Grid {\n" +
                       std::to_string(kSide * kSide) + ";\n";
    for (int i = 0; i < kSide * kSide; ++i) {
        // Vertex i stands at column i % 60 and row i / 60, with a height that varies from 0.25 to
        // 12.25. Vertex 61, for example, is at (1.5, 11.25, 1.0).
        text += std::to_string(i % kSide) + ".5;" + std::to_string((i * 7) % 13) + ".25;" + std::to_string(i / kSide) +
                ".0;" + (i + 1 < kSide * kSide ? ",\n" : ";\n");
    }
    const int quads = (kSide - 1) * (kSide - 1);
    std::string faces = std::to_string(quads) + ";\n", uvs, list;
    for (int q = 0; q < quads; ++q) {
        // A row has 59 quads but 60 vertices, so quad and vertex numbers drift apart by one with
        // each row: quad 59, the first of the second row, has its first corner at vertex 60 and
        // uses 60, 120, 121 and 61.
        const int a = (q / (kSide - 1)) * kSide + q % (kSide - 1);
        faces += "4;" + std::to_string(a) + "," + std::to_string(a + kSide) + "," + std::to_string(a + kSide + 1) +
                 "," + std::to_string(a + 1) + (q + 1 < quads ? ";,\n" : ";;\n");
        // Every third quad takes material 1, so the two materials alternate through the face list
        // and do not form two blocks.
        list += std::to_string(q % 3 == 0 ? 1 : 0) + (q + 1 < quads ? ",\n" : ";;\n");
    }
    for (int i = 0; i < kSide * kSide; ++i) {
        uvs += std::to_string(i % kSide) + ".0;0." + std::to_string(i % 10) + (i + 1 < kSide * kSide ? ";,\n" : ";;\n");
    }
    // All corners refer to the single normal given, so each quad's entry is four zeros; the lambda
    // builds that list in place.
    return text + faces + "MeshNormals {\n1;\n0.0;1.0;0.0;;\n" + std::to_string(quads) + ";\n" +
           [&] {
               std::string normalFaces;
               for (int q = 0; q < quads; ++q) {
                   normalFaces += q + 1 < quads ? "4;0,0,0,0;,\n" : "4;0,0,0,0;;\n";
               }
               return normalFaces;
           }() +
           "}\nMeshTextureCoords {\n" + std::to_string(kSide * kSide) + ";\n" + uvs + "}\nMeshMaterialList {\n2;\n" +
           std::to_string(quads) + ";\n" + list +
           "Material Soil { 0.4;0.3;0.2;1.0;; 8.0; 0.1;0.1;0.1;; 0.0;0.0;0.0;; TextureFilename { \"soil.bmp\"; } }\n"
           "Material Moss { 0.1;0.6;0.2;1.0;; 2.0; 0.0;0.0;0.0;; 0.05;0.1;0.0;; }\n}\n}\n}\n";
}

TEST(XReaderOracle, ValidFilesReadAsTheImportLibraryReadsThem)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (const char* file : {"three_materials.x", "quad.x", "material_reference.x", "frame_hierarchy.x", "mszip_text.x",
                             "skinned_animated.x"}) {
        cases.push_back({file, x_mesh_probe::ReadBytes(kFixtures / file)});
    }
    for (const char* file : {"SKY1.x", "_ROCK_H.x"}) {
        cases.push_back({file, x_mesh_probe::ReadBytes(kCity / file)});
    }
    // Kept in a variable because both iterators on the next line must come from the same string.
    const std::string grid = Grid();
    cases.push_back({"grid", {grid.begin(), grid.end()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tells a file that gave no bytes apart from one the reader refused.
        ASSERT_FALSE(c.bytes.empty());
        std::vector<XMaterial> materials;
        const auto mesh = XMesh::LoadFromMemory(c.bytes, materials);
        ASSERT_NE(mesh, nullptr);
        // Both readers get the same bytes, so a difference can only come from how they are read.
        const auto theirs = x_oracle::AssimpRows(c.bytes);
        ASSERT_TRUE(theirs.has_value());
        ExpectSameRows(x_oracle::RowsOf(*mesh, materials), *theirs);
    }
}

}  // namespace
