// Loading .X files through XMesh::LoadFromFile and LoadFromMemory, end to end: text,
// binary and compressed encodings, the files other tools write, what hostile files are
// refused for, the limits, and the same meshes as the assimp import library reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "kit/device/vectors.h"
#include "kit/host/files.h"
#include "kit/xfile/x_assimp_oracle.h"
#include "kit/xfile/x_binary_writer.h"
#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;
using testkit::ReadBytes;
using x_mesh_probe::AttributeOf;
using x_mesh_probe::Canonical;
using x_mesh_probe::FaceSet;
using x_mesh_probe::Position;
using x_mesh_probe::Triangle;
using x_mesh_probe::VertexFloats;

const std::filesystem::path kFixtures = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x";

void WriteMaterial(BinaryXWriter& w, const char* name, std::initializer_list<float> values, const char* texture)
{
    w.Name("Material"), w.Name(name), w.Open(), w.Floats(values);
    if (texture != nullptr) {
        w.Name("TextureFilename"), w.Open(), w.String(texture), w.Close();
    }
    w.Close();
}

// The same content as three_materials.x, in the binary format.
std::vector<std::uint8_t> BinaryThreeMaterials()
{
    BinaryXWriter w;
    w.Name("Frame"), w.Name("Root"), w.Open();
    w.Name("FrameTransformMatrix"), w.Open(), w.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}), w.Close();
    w.Name("Mesh"), w.Name("Tri"), w.Open();
    w.Ints({4}), w.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 2});
    w.Ints({3, 3, 0, 1, 2, 3, 1, 3, 2, 3, 0, 2, 3});
    w.Name("MeshNormals"), w.Open(), w.Ints({4}), w.Floats({0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 1, 0});
    w.Ints({3, 3, 0, 1, 2, 3, 1, 3, 2, 3, 0, 2, 3}), w.Close();
    w.Name("MeshTextureCoords"), w.Open(), w.Ints({4}), w.Floats({0, 0, 0, 1, 1, 0, 0.25f, 0.75f}), w.Close();
    w.Name("MeshMaterialList"), w.Open(), w.Ints({3, 3, 2, 0, 1});
    WriteMaterial(w, "M0", {1, 0, 0, 1, 5, 0.1f, 0.2f, 0.3f, 0, 0, 0}, nullptr);
    WriteMaterial(w, "M1", {0, 1, 0, 0.5f, 10, 0, 0, 0, 0.4f, 0.5f, 0.6f}, "_aFence.BMP");
    WriteMaterial(w, "M2", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}, "Wall.bmp");
    w.Close(), w.Close(), w.Close();
    return w.Bytes();
}

// One MSZIP block: its raw deflate data and the size it inflates to.
struct MszipBlock {
    std::size_t plainSize;
    std::vector<std::uint8_t> deflate;
};

// Compact: [size][first block's plain size], then [deflate size]["CK"][deflate] per block.
// DirectX's: [size], then [plain size][deflate size + 2]["CK"][deflate] per block.
enum class MszipLayout {
    Compact,
    DirectX
};

// A "tzip"/"bzip" file holding `file`'s body as the given blocks.
std::vector<std::uint8_t> Mszip(const std::vector<std::uint8_t>& file, const std::vector<MszipBlock>& blocks,
                                MszipLayout layout = MszipLayout::Compact)
{
    const bool binary = std::memcmp(file.data() + 8, "bin ", 4) == 0;
    std::string header = std::string("xof 0303") + (binary ? "bzip" : "tzip") + "0032";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    auto word = [&](std::size_t v) { out.push_back(std::uint8_t(v)), out.push_back(std::uint8_t(v >> 8)); };
    word(file.size()), word(file.size() >> 16);
    if (layout == MszipLayout::Compact) {
        word(0);
    }
    for (const MszipBlock& block : blocks) {
        if (layout == MszipLayout::DirectX) {
            word(block.plainSize);
        }
        word(block.deflate.size() + (layout == MszipLayout::DirectX ? 2 : 0)), out.push_back('C'), out.push_back('K');
        out.insert(out.end(), block.deflate.begin(), block.deflate.end());
    }
    return out;
}

// A final stored deflate block.
MszipBlock Stored(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out = {0x01, std::uint8_t(data.size()), std::uint8_t(data.size() >> 8),
                                     std::uint8_t(~data.size()), std::uint8_t(~data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return {data.size(), out};
}

// MSZIP wrapping with stored deflate blocks of at most 32 KiB.
std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& file, MszipLayout layout = MszipLayout::Compact)
{
    const std::span<const std::uint8_t> body = std::span(file).subspan(16);
    std::vector<MszipBlock> blocks;
    for (std::size_t at = 0; at < body.size(); at += 32768) {
        blocks.push_back(Stored(body.subspan(at, std::min<std::size_t>(32768, body.size() - at))));
    }
    return Mszip(file, blocks, layout);
}

// The vertex at a position; fails the test when there is none.
std::uint32_t VertexAt(const XMesh& mesh, const Position& p)
{
    for (std::uint32_t v = 0; v < mesh.GetNumVertices(); ++v) {
        if (x_mesh_probe::VertexOf(mesh, v).position == p) {
            return v;
        }
    }
    ADD_FAILURE() << "no vertex at " << p[0] << " " << p[1] << " " << p[2];
    return 0;
}

// The fixture's corners after the frame's translation by (10, 0, 0).
const Position kP0 = {10, 0, 0}, kP1 = {10, 1, 0}, kP2 = {11, 0, 0}, kP3 = {11, 1, 2};

struct Variant {
    const char* name;
    std::vector<std::uint8_t> (*bytes)();
};

const Variant kVariants[] = {
    {"text", [] { return ReadBytes(kFixtures / "three_materials.x"); }},
    {"binary", [] { return BinaryThreeMaterials(); }},
    {"compressed text", [] { return Compressed(ReadBytes(kFixtures / "three_materials.x")); }},
    {"compressed binary", [] { return Compressed(BinaryThreeMaterials()); }},
};

std::unique_ptr<XMesh> LoadVariant(const Variant& variant, std::vector<XMaterial>& materials)
{
    const auto bytes = variant.bytes();
    return XMesh::LoadFromMemory(bytes, materials);
}

TEST(XMeshLoad, ThreeMaterialFileInEveryEncoding)
{
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        std::vector<XMaterial> materials;
        const auto mesh = LoadVariant(variant, materials);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        EXPECT_EQ(mesh->Stride(), 32u);
        // Identical corners are joined: four vertices for the file's four.
        EXPECT_EQ(mesh->GetNumVertices(), 4u);
        ASSERT_EQ(mesh->GetNumFaces(), 3u);

        // Normals and UVs by position (frame transform applied, file's own handedness).
        struct Row {
            Position p;
            std::array<float, 5> normalUv;
        };
        const Row rows[] = {
            {kP0, {0, 0, -1, 0, 0}}, {kP1, {0, 0, -1, 0, 1}}, {kP2, {0, 0, -1, 1, 0}}, {kP3, {0, 1, 0, 0.25f, 0.75f}}};
        for (const Row& row : rows) {
            const auto f = VertexFloats(*mesh, VertexAt(*mesh, row.p));
            EXPECT_EQ((std::array<float, 5> {f[3], f[4], f[5], f[6], f[7]}), row.normalUv) << row.p[0] << row.p[1];
        }

        // Winding as written and the file's material index per face (faces use 2, 0, 1).
        const std::vector<std::pair<std::uint32_t, Triangle>> expected = [] {
            std::vector<std::pair<std::uint32_t, Triangle>> faces = {
                {2, Canonical({kP0, kP1, kP2})}, {0, Canonical({kP1, kP3, kP2})}, {1, Canonical({kP0, kP2, kP3})}};
            std::sort(faces.begin(), faces.end());
            return faces;
        }();
        EXPECT_EQ(FaceSet(*mesh), expected);
    }
}

TEST(XMeshLoad, MaterialsInFileOrderWithNamesVerbatim)
{
    struct Row {
        D3DCOLORVALUE diffuse, specular, emissive;
        float power;
        const char* texture;
    };
    const Row rows[] = {
        {{1, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 1}, {0, 0, 0, 1}, 5, ""},
        {{0, 1, 0, 0.5f}, {0, 0, 0, 1}, {0.4f, 0.5f, 0.6f, 1}, 10, "_aFence.BMP"},
        {{0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, "Wall.bmp"},
    };
    auto same = [](const D3DCOLORVALUE& a, const D3DCOLORVALUE& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        std::vector<XMaterial> materials;
        ASSERT_NE(LoadVariant(variant, materials), nullptr);
        ASSERT_EQ(materials.size(), std::size(rows));
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(i);
            const D3DMATERIAL8& m = materials[i].MatD3D;
            EXPECT_TRUE(same(m.Diffuse, rows[i].diffuse));
            EXPECT_TRUE(same(m.Ambient, rows[i].diffuse));  // the format has no ambient: diffuse stands in
            EXPECT_TRUE(same(m.Specular, rows[i].specular));
            EXPECT_TRUE(same(m.Emissive, rows[i].emissive));
            EXPECT_EQ(m.Power, rows[i].power);
            EXPECT_EQ(materials[i].TextureFilename, rows[i].texture);
        }
    }
}

TEST(XMeshLoad, EncodingsGiveTheSameBuffers)
{
    std::vector<XMaterial> materials;
    const auto text = LoadVariant(kVariants[0], materials);
    ASSERT_NE(text, nullptr);
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        const auto other = LoadVariant(variant, materials);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(std::ranges::equal(other->Vertices(), text->Vertices()));
        EXPECT_TRUE(std::ranges::equal(other->Indices(), text->Indices()));
        EXPECT_TRUE(std::ranges::equal(other->Attributes(), text->Attributes()));
    }
}

TEST(XMeshLoad, QuadIsSplitAsAFanWithoutUVs)
{
    std::vector<XMaterial> materials;
    const auto mesh = XMesh::LoadFromFile(kFixtures / "quad.x", materials);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(materials.size(), 1u);
    const Position q0 = {0, 0, 0}, q1 = {0, 2, 0}, q2 = {2, 2, 0}, q3 = {2, 0, 0};
    std::vector<std::pair<std::uint32_t, Triangle>> expected = {{0, Canonical({q0, q1, q2})},
                                                                {0, Canonical({q0, q2, q3})}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FaceSet(*mesh), expected);
}

TEST(XMeshLoad, MaterialReferencedByNameIsResolved)
{
    std::vector<XMaterial> materials;
    const auto mesh = XMesh::LoadFromFile(kFixtures / "material_reference.x", materials);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].MatD3D.Diffuse.b, 0.75f);
    EXPECT_EQ(materials[0].MatD3D.Power, 3.0f);
    EXPECT_EQ(materials[0].TextureFilename, "Roof.bmp");
}

TEST(XMeshLoad, FileWithoutMaterialsGivesOneDefaultMaterial)
{
    std::vector<XMaterial> materials(2);
    const auto mesh = XMesh::LoadFromFile(kFixtures / "no_material.x", materials);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].TextureFilename, "");
    EXPECT_EQ(AttributeOf(*mesh, 0), 0u);
}

TEST(XMeshLoad, UnusableFilesGiveNone)
{
    // The material lists declare a material they never give, or give none.
    const char* names[] = {
        "missing.x", "empty.x", "truncated.x", "garbage.x", "short_material_list.x", "empty_material_list.x"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::vector<XMaterial> materials(1);
        EXPECT_EQ(XMesh::LoadFromFile(kFixtures / name, materials), nullptr);
        EXPECT_TRUE(materials.empty());
    }
    std::vector<XMaterial> materials;
    EXPECT_EQ(XMesh::LoadFromMemory({}, materials), nullptr);
    // The binary form of short_material_list.x.
    BinaryXWriter w;
    w.Name("Mesh"), w.Open(), w.Ints({3}), w.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0}), w.Ints({1, 3, 0, 1, 2});
    w.Name("MeshMaterialList"), w.Open(), w.Ints({1, 1, 0}), w.Close(), w.Close();
    EXPECT_EQ(XMesh::LoadFromMemory(w.Bytes(), materials), nullptr);
    EXPECT_EQ(XMesh::LoadFromFile(kFixtures, materials), nullptr);  // a directory
}

// Inputs the fuzzer found crashing or aborting the earlier import library (material lists
// that give no material or fewer than declared, a vertex count of billions, empty faces,
// NUL bytes, a face in a mesh without vertices, material indices for no face, two material
// lists in one mesh, an unknown object taken for a material, a mesh hidden by bytes on the
// header's line, a ',' after the material indices, a comment that a '\r' ends, a list
// inside an unknown object), and what it found in this reader (finding 24: a binary list
// longer than the file, refused, left its count behind as the open list's): each gives
// none or a mesh that optimises.
TEST(XMeshLoad, FuzzerFindingsGiveNoneOrAMesh)
{
    const std::filesystem::path folder = kFixtures / "fuzz";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<XMaterial> materials;
        const auto mesh = XMesh::LoadFromFile(entry.path(), materials);
        if (mesh) {
            EXPECT_TRUE(mesh->OptimizeInplace());
        }
    }
}

std::span<const std::uint8_t> AsBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> ToVector(std::span<const std::uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

void ExpectRefused(std::span<const std::uint8_t> bytes)
{
    std::vector<XMaterial> materials;
    EXPECT_EQ(XMesh::LoadFromMemory(bytes, materials), nullptr);
}

// The counts of a one-triangle mesh with normals and a material list.
struct MeshCounts {
    const char* name;
    std::uint32_t faces = 1;
    std::uint32_t faceIndices = 3;  // of the one face written
    std::uint32_t normals = 1;      // one is written
    std::uint32_t normalFaces = 1;
    std::uint32_t materialIndices = 1;
    std::uint32_t firstIndex = 0;   // of the face, into the three vertices
    std::uint32_t normalIndex = 0;  // of the normal face, into the one normal
};

// The face's indices: as many as declared up to 70,000, else three.
std::vector<std::uint32_t> FaceIndices(const MeshCounts& counts)
{
    std::vector<std::uint32_t> out(counts.faceIndices <= 70000 ? counts.faceIndices : 3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = std::uint32_t(i % 3);
    }
    if (!out.empty()) {
        out[0] = counts.firstIndex;
    }
    return out;
}

std::string TextMesh(const MeshCounts& counts)
{
    std::string indices;
    for (std::uint32_t i : FaceIndices(counts)) {
        indices += (indices.empty() ? "" : ",") + std::to_string(i);
    }
    return "xof 0303txt 0032\nMesh {\n3;\n0.0;0.0;0.0;,\n0.0;1.0;0.0;,\n1.0;0.0;0.0;;\n" +
           std::to_string(counts.faces) + ";\n" + std::to_string(counts.faceIndices) + ";" + indices + ";;\n" +
           "MeshNormals { " + std::to_string(counts.normals) + "; 0.0;0.0;-1.0;; " +
           std::to_string(counts.normalFaces) + "; 3;" + std::to_string(counts.normalIndex) + ",0,0;; }\n" +
           "MeshMaterialList { 1; " + std::to_string(counts.materialIndices) + "; 0;;\n" +
           "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
}

std::vector<std::uint8_t> BinaryMesh(const MeshCounts& counts)
{
    BinaryXWriter w;
    w.Name("Mesh"), w.Open(), w.Ints({3}), w.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0});
    std::vector<std::uint32_t> faces = {counts.faces, counts.faceIndices};
    const std::vector<std::uint32_t> indices = FaceIndices(counts);
    faces.insert(faces.end(), indices.begin(), indices.end());
    w.Ints(faces);
    w.Name("MeshNormals"), w.Open(), w.Ints({counts.normals}), w.Floats({0, 0, -1}),
        w.Ints({counts.normalFaces, 3, counts.normalIndex, 0, 0});
    w.Close();
    w.Name("MeshMaterialList"), w.Open(), w.Ints({1, counts.materialIndices, 0});
    WriteMaterial(w, "M", {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, nullptr);
    w.Close(), w.Close();
    return w.Bytes();
}

// A count is checked against the values the rest of the file can hold before anything is
// sized by it; an index is checked against what it indexes.
TEST(XMeshLoad, CountsBeyondTheFileAreRefused)
{
    const MeshCounts valid = {"valid"};
    const MeshCounts refused[] = {
        {.name = "faces", .faces = 4000000000u},
        {.name = "faces past those given", .faces = 1000},
        {.name = "normals", .normals = 4000000000u},
        {.name = "normal faces", .normalFaces = 4000000000u},
        {.name = "material indices", .materialIndices = 4000000000u},
        {.name = "face indices", .faceIndices = 4000000000u},
        {.name = "no face indices", .faceIndices = 0},  // nothing left to draw
        {.name = "index past the vertices", .firstIndex = 3},
    };
    std::vector<XMaterial> materials;
    EXPECT_NE(XMesh::LoadFromMemory(AsBytes(TextMesh(valid)), materials), nullptr);
    EXPECT_NE(XMesh::LoadFromMemory(BinaryMesh(valid), materials), nullptr);
    for (const MeshCounts& counts : refused) {
        SCOPED_TRACE(counts.name);
        ExpectRefused(AsBytes(TextMesh(counts)));
        ExpectRefused(BinaryMesh(counts));
    }
    ExpectRefused(AsBytes("xof 0303txt 0032\nMesh { 1; 0.0;0.0;0.0;; -1; 3;0,0,0;; }\n"));  // no count is negative
    // One material index for a mesh of no faces (naming a material that is nowhere).
    ExpectRefused(AsBytes("xof 0303txt 0032\nMesh { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 0;\n"
                          "MeshMaterialList { 1; 1; 0;; { M } } }\n"));
}

// What the earlier import library could not survive, and this reader reads as the format
// has it: a face of 70,000 corners is a fan of 69,998 triangles; normals indexed past
// their end are dropped (the mesh keeps its faces, with zero normals until optimised);
// only the first material list of a mesh counts; skin weights are not read at all.
TEST(XMeshLoad, HostileButReadableMeshesLoad)
{
    std::vector<XMaterial> materials;
    const auto fan = XMesh::LoadFromMemory(AsBytes(TextMesh({.name = "fan", .faceIndices = 70000})), materials);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(fan->GetNumFaces(), 69998u);
    EXPECT_TRUE(fan->OptimizeInplace());

    for (const auto& bytes : {ToVector(AsBytes(TextMesh({.name = "normal", .normalIndex = 1}))),
                              BinaryMesh({.name = "normal", .normalIndex = 1})}) {
        const auto mesh = XMesh::LoadFromMemory(bytes, materials);
        ASSERT_NE(mesh, nullptr);
        for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v) {
            const auto f = VertexFloats(*mesh, v);
            EXPECT_EQ((std::array<float, 3> {f[3], f[4], f[5]}), (std::array<float, 3> {0, 0, 0})) << v;
        }
    }

    const std::string mesh = "xof 0303txt 0032\nMesh { 3; 0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;; 1; 3;0,1,2;;\n";
    const std::string list = "MeshMaterialList { 1; 1; 0;; Material { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; "
                             "0.0;0.0;0.0;; } }\n";
    const std::string other = "MeshMaterialList { 2; 1; 1;; Material { 0.0;1.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; "
                              "0.0;0.0;0.0;; } Material { 0.0;0.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n";
    ASSERT_NE(XMesh::LoadFromMemory(AsBytes(mesh + list + other + "}\n"), materials), nullptr);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].MatD3D.Diffuse.r, 1.0f);

    const std::string matrix = "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;";
    for (const char* index : {"2", "3", "4000000000"}) {
        SCOPED_TRACE(index);
        const std::string weights = "SkinWeights { \"B\"; 1; " + std::string(index) + "; 1.0; " + matrix + " }\n";
        EXPECT_NE(XMesh::LoadFromMemory(AsBytes(mesh + list + weights + "}\n"), materials), nullptr);
    }
}

// Bytes that hide a count or break the grammar: none, and nothing sized by what they say.
TEST(XMeshLoad, HiddenCountsAndBrokenGrammarAreRefused)
{
    const std::string hugeMesh = "Mesh {\n200000000;\n0.0;0.0;0.0;;\n1;\n3;0,0,0;;\n}\n";
    ExpectRefused(AsBytes("\xEF\xBB\xBFxof 0303txt 0032\n" + hugeMesh));
    ExpectRefused(AsBytes("xof 0303txt 0032\n" + hugeMesh));
    ExpectRefused(AsBytes("xof 0303txt 0032\nMesh \"x {\n200000000;\n0.0;0.0;0.0;;\n1;\n3;0,0,0;;\n}\n"));
    // Words before the mesh make it the name of an object that is skipped whole.
    ExpectRefused(AsBytes("xof 0303txt 0032 words\n" + hugeMesh));
    ExpectRefused(AsBytes("xof 0303txt 0032\xEC\r" + hugeMesh));
    ExpectRefused(Compressed(ToVector(AsBytes("xof 0303txt 0032" + hugeMesh))));
    {
        BinaryXWriter w;  // an integer token for a name
        w.Name("Mesh"), w.Int(7), w.Open(), w.Ints({200000000}), w.Close();
        ExpectRefused(w.Bytes());
    }
    {
        BinaryXWriter w;  // a list whose byte count wraps at 32 bits to 4
        w.Name("Frame"), w.Open(), w.Word(6), w.Dword(0x40000001), w.Dword(0), w.Open(), w.Close();
        w.Name("Mesh"), w.Open(), w.Ints({3}), w.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0}), w.Ints({1, 3, 0, 1, 2}),
            w.Close();
        w.Close();
        ExpectRefused(w.Bytes());
    }
    {
        BinaryXWriter w;  // a face list running on into a list longer than the bytes left
        w.Name("Mesh"), w.Open(), w.Ints({0}), w.Ints({1}), w.Word(6), w.Dword(1000), w.Dword(3), w.Dword(0);
        ExpectRefused(w.Bytes());
    }
    {
        BinaryXWriter w;  // a string of 2 GiB the file does not hold
        w.Name("Mesh"), w.Word(2), w.Dword(0x80000000u), w.Open();
        ExpectRefused(w.Bytes());
    }
    // A stray number inside a mesh, after its faces.
    ExpectRefused(AsBytes("xof 0303txt 0032\nMesh{0;0;0; MeshMaterialList{1;0;Material}MeshMaterialList{1;1;0;}}"));
    // An unknown object whose body never closes (the brace is inside an open string).
    ExpectRefused(AsBytes("xof 0303txt 0032\nMesh{0;0,s;MeshMaterialList{1;0;x}y{}MeshMaterialList{1;1;0;z}{\"}}}"));
    // A comment ends at a '\r' as at a '\n': the list closes before its material.
    const std::string triangle = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n";
    ExpectRefused(AsBytes(triangle + "MeshMaterialList { 1; 1; 0;; # no material\r} }"));

    // Names that are also object types, templates and a byte order mark are no obstacle,
    // and separators after the material indices may be any mix.
    std::vector<XMaterial> materials;
    const std::string named = "xof 0303txt 0032\ntemplate Mesh { <00000000-0000-0000-0000-000000000001> DWORD n; }\n"
                              "Frame Mesh {\n" +
                              TextMesh({"named"}).substr(17) + "}\n";
    EXPECT_NE(XMesh::LoadFromMemory(AsBytes(named), materials), nullptr);
    EXPECT_NE(XMesh::LoadFromMemory(AsBytes("\xEF\xBB\xBF" + TextMesh({"marked"})), materials), nullptr);
    const std::string material = "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
    for (const char* separators : {"0;;", "0;,", "0; ;", "0,", "0", "0;;;,;"}) {
        SCOPED_TRACE(separators);
        const std::string file = triangle + "MeshMaterialList { 1; 1; " + separators + " " + material;
        EXPECT_NE(XMesh::LoadFromMemory(AsBytes(file), materials), nullptr);
        EXPECT_EQ(materials.size(), 1u);
    }
}

// The header's file: a comment line of 258 bytes, the same line again, then the rest.
std::vector<std::uint8_t> RepeatedLineFile(const std::vector<std::uint8_t>& file)
{
    const std::string line = "//" + std::string(255, 'x') + "\n";
    std::vector<std::uint8_t> out(file.begin(), file.begin() + 16);
    out.insert(out.end(), line.begin(), line.end());
    out.insert(out.end(), line.begin(), line.end());
    out.insert(out.end(), file.begin() + 16, file.end());
    return out;
}

// Its MSZIP blocks: the line stored, the repeat as one match reaching into the previous
// block's output, the rest stored.
std::vector<MszipBlock> RepeatedLineBlocks(const std::vector<std::uint8_t>& plain)
{
    const std::span<const std::uint8_t> body = std::span(plain).subspan(16);
    // Fixed Huffman: length 258 (code 285), distance 258 (code 16, extra 1), end of block.
    const MszipBlock repeat = {258, {0x1b, 0x0d, 0x01, 0x00}};
    return {Stored(body.first(258)), repeat, Stored(body.subspan(516))};
}

TEST(XMeshLoad, CompressedBlocksInflateInEitherLayout)
{
    const std::vector<std::uint8_t> text = ReadBytes(kFixtures / "three_materials.x");
    const std::vector<std::uint8_t> repeated = RepeatedLineFile(text);
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"compact layout", Compressed(text)},
        {"DirectX layout", Compressed(text, MszipLayout::DirectX)},
        {"previous block as dictionary", Mszip(repeated, RepeatedLineBlocks(repeated))},
        {"dictionary, DirectX layout", Mszip(repeated, RepeatedLineBlocks(repeated), MszipLayout::DirectX)},
    };
    std::vector<XMaterial> materials;
    const auto plain = XMesh::LoadFromMemory(text, materials);
    ASSERT_NE(plain, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto mesh = XMesh::LoadFromMemory(row.bytes, materials);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(std::ranges::equal(mesh->Vertices(), plain->Vertices()));
        EXPECT_EQ(materials.size(), 3u);
    }
}

TEST(XMeshLoad, MalformedCompressedFilesAreRefused)
{
    const std::vector<std::uint8_t> valid = Compressed(ReadBytes(kFixtures / "three_materials.x"));
    auto changed = [&](std::size_t offset, std::initializer_list<std::uint8_t> values) {
        std::vector<std::uint8_t> out = valid;
        for (std::uint8_t value : values) {
            out.at(offset++) = value;
        }
        return out;
    };
    const MeshCounts hugeFaces = {.name = "faces", .faces = 4000000000u};
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        // What a plain file is refused for, compressed.
        {"short material list", Compressed(ReadBytes(kFixtures / "short_material_list.x"))},
        {"huge face count, text", Compressed(ToVector(AsBytes(TextMesh(hugeFaces))))},
        {"huge face count, binary", Compressed(BinaryMesh(hugeFaces))},
        // Broken streams.
        {"cut inside the last block", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1)},
        {"cut well before the end", std::vector<std::uint8_t>(valid.begin(), valid.end() - 40)},
        {"no CK", changed(24, {'X'})},
        {"reserved deflate block type", changed(26, {0x07})},
        {"declared size smaller than the output", changed(16, {100, 0, 0, 0})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectRefused(row.bytes);
    }
}

// A text mesh of separate triangles, one material: 3 distinct vertices per triangle.
std::string SeparateTriangles(std::uint32_t triangles)
{
    std::string text = "xof 0303txt 0032\nMesh Big {\n" + std::to_string(triangles * 3) + ";\n";
    for (std::uint32_t i = 0; i < triangles * 3; ++i) {
        text += std::to_string(i) + ".0;" + std::to_string(i % 3) + ".0;0.0;" + (i + 1 < triangles * 3 ? ",\n" : ";\n");
    }
    text += std::to_string(triangles) + ";\n";
    for (std::uint32_t t = 0; t < triangles; ++t) {
        text += "3;" + std::to_string(t * 3) + "," + std::to_string(t * 3 + 1) + "," + std::to_string(t * 3 + 2) +
                (t + 1 < triangles ? ";,\n" : ";;\n");
    }
    text += "MeshMaterialList { 1; 1; 0;; Material M { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
    return text;
}

TEST(XMeshLoad, VertexLimitIs65535)
{
    struct Row {
        std::uint32_t triangles;
        bool loads;
    };
    const Row rows[] = {{21845, true}, {21846, false}};  // 65,535 and 65,538 vertices
    for (const Row& row : rows) {
        SCOPED_TRACE(row.triangles);
        const std::string text = SeparateTriangles(row.triangles);
        std::vector<XMaterial> materials;
        const auto mesh =
            XMesh::LoadFromMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, materials);
        EXPECT_EQ(mesh != nullptr, row.loads);
        if (mesh) {
            EXPECT_EQ(mesh->GetNumVertices(), row.triangles * 3);
        }
    }
}

// Why a file gives no mesh, as a user is told it: from the file system, the header, the
// compression, the parse and the merged mesh.
TEST(XMeshLoad, FailuresSayWhy)
{
    using gfx::xfile::XLoadError;
    const std::string triangle = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; ";
    auto text = [](const std::string& body) { return ToVector(AsBytes(body)); };
    std::vector<std::uint8_t> badBlock = Compressed(ReadBytes(kFixtures / "mszip_text.x"));
    badBlock.at(26) = 0x07;  // a reserved deflate block type
    std::vector<std::uint8_t> noCk = Compressed(ReadBytes(kFixtures / "three_materials.x"));
    noCk.at(24) = 'X';
    struct Row {
        const char* name;
        std::filesystem::path file;       // read from here, or else ...
        std::vector<std::uint8_t> bytes;  // ... from these
        XLoadError expected;
    };
    const Row rows[] = {
        // The file system.
        {"a missing file", kFixtures / "missing.x", {}, XLoadError::NoFile},
        {"a directory", kFixtures, {}, XLoadError::NotAFile},
        {"an empty file", kFixtures / "empty.x", {}, XLoadError::Empty},
        // The header.
        {"no header at all", kFixtures / "garbage.x", {}, XLoadError::BadHeader},
        {"a header cut short", {}, text("xof 0303tx"), XLoadError::BadHeader},
        {"an unknown format", {}, text("xof 0303abc 0032\nMesh {}"), XLoadError::BadHeader},
        {"an unknown float size", {}, text("xof 0303txt 0016\nMesh {}"), XLoadError::BadHeader},
        // The compression.
        {"MSZIP with a bad deflate block", {}, badBlock, XLoadError::BadMszip},
        {"MSZIP without its CK", {}, noCk, XLoadError::BadMszip},
        // The parse.
        {"cut inside a mesh", kFixtures / "truncated.x", {}, XLoadError::Truncated},
        {"a count beyond the end",
         {},
         text("xof 0303txt 0032\nMesh { 9999; 0;0;0;, 0;1;0;, 1;0;0;; }"),
         XLoadError::Truncated},
        {"an unclosed mesh", {}, text(triangle), XLoadError::Truncated},
        {"a word where a number stands",
         {},
         text("xof 0303txt 0032\nMesh { 3; 0;zero;0;, 0;1;0;, 1;0;0;; }"),
         XLoadError::Malformed},
        {"a corner that names no position",
         {},
         text("xof 0303txt 0032\nMesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,7;; }"),
         XLoadError::Malformed},
        // The merged mesh.
        {"past the vertex limit", {}, text(SeparateTriangles(21846)), XLoadError::TooManyVertices},
        {"lines only", {}, text("xof 0303txt 0032\nMesh { 2; 0;0;0;, 1;1;1;; 1; 2;0,1;; }"), XLoadError::NoTriangles},
        {"a material named but never defined",
         {},
         text(triangle + "MeshMaterialList { 1; 1; 0;; { Nowhere } } }"),
         XLoadError::UnknownMaterial},
        {"a mesh", kFixtures / "quad.x", {}, XLoadError::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<XMaterial> materials;
        XLoadError error = XLoadError::Malformed;  // overwritten on success too
        const auto mesh = row.file.empty() ? XMesh::LoadFromMemory(row.bytes, materials, &error)
                                           : XMesh::LoadFromFile(row.file, materials, &error);
        EXPECT_EQ(mesh != nullptr, row.expected == XLoadError::None);
        EXPECT_EQ(error, row.expected) << gfx::xfile::XLoadErrorText(error);
    }
}

// ---------------------------------------------------------------------------------------
// Files as other tools write them (tests/fixtures/x): materials referred to by name, frame
// hierarchies, separators, binary and compressed encodings, polygons, skinned and animated
// meshes, vertex declarations; and the edges of the token streams.

using x_mesh_probe::Face;
using x_mesh_probe::FacesOf;
using x_mesh_probe::PositionsOf;
using P = std::array<float, 3>;

struct Loaded {
    std::unique_ptr<XMesh> mesh;
    std::vector<XMaterial> materials;
};

Loaded LoadFile(const std::string& name)
{
    Loaded loaded;
    loaded.mesh = XMesh::LoadFromFile(kFixtures / name, loaded.materials);
    return loaded;
}

Loaded LoadBytes(const std::vector<std::uint8_t>& bytes)
{
    Loaded loaded;
    loaded.mesh = XMesh::LoadFromMemory(bytes, loaded.materials);
    return loaded;
}

Loaded LoadText(const std::string& text)
{
    return LoadBytes({text.begin(), text.end()});
}

// A face as the tests expect it: the attribute and the corner positions in index order.
struct ExpectedFace {
    std::uint32_t attribute;
    std::vector<P> positions;
};

void ExpectFaces(const XMesh& mesh, const std::vector<ExpectedFace>& expected)
{
    const std::vector<Face> faces = FacesOf(mesh);
    ASSERT_EQ(faces.size(), expected.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(faces[f].attribute, expected[f].attribute);
        EXPECT_EQ(PositionsOf(faces[f]), expected[f].positions);
    }
}

bool SameColor(const D3DCOLORVALUE& c, std::array<float, 4> expected)
{
    return c.r == expected[0] && c.g == expected[1] && c.b == expected[2] && c.a == expected[3];
}

// Materials referred to by name take the faces whose indices name their place in the
// mesh's list, whatever order the file defines them in.
TEST(XReader, NamedMaterialsLandOnTheFacesThatNameThem)
{
    for (const char* file : {"named_materials_reversed.x", "binary_doubles.x"}) {
        SCOPED_TRACE(file);
        const Loaded loaded = LoadFile(file);
        ASSERT_NE(loaded.mesh, nullptr);
        ASSERT_EQ(loaded.materials.size(), 2u);
        EXPECT_TRUE(SameColor(loaded.materials[0].MatD3D.Diffuse, {1, 0, 0, 1}));  // Plain_Red
        EXPECT_EQ(loaded.materials[0].TextureFilename, "");
        EXPECT_EQ(loaded.materials[1].TextureFilename, "Roof_Tiles.BMP");
        EXPECT_EQ(loaded.materials[1].MatD3D.Power, 12.0f);
        ExpectFaces(*loaded.mesh, {{0, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
                                   {0, {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}},
                                   {1, {{0, 1, 0}, {0.5f, 1.5f, 0}, {1, 1, 0}}},
                                   {1, {{0, 1, 0}, {1, 1, 0}, {0.5f, 1.25f, 0}}}});
    }
}

// Each mesh's list is appended to the merged one, so two meshes naming the same material
// each get an entry of their own and the faces of the second are offset past the first's.
TEST(XReader, MeshesSharingNamedMaterialsEachGetTheirOwnEntries)
{
    const Loaded loaded = LoadFile("shared_named_materials.x");
    ASSERT_NE(loaded.mesh, nullptr);
    ASSERT_EQ(loaded.materials.size(), 3u);
    const char* textures[] = {"brick0.bmp", "_aGlass.bmp", "_aGlass.bmp"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.materials[i].TextureFilename, textures[i]) << i;
    }
    EXPECT_TRUE(SameColor(loaded.materials[2].MatD3D.Diffuse, {0.6f, 0.7f, 0.9f, 0.5f}));
    ExpectFaces(*loaded.mesh, {{0, {{0, 0, 0}, {0, 4, 0}, {2, 0, 0}}},
                               {1, {{0.5f, 1, -0.01f}, {0.5f, 2, -0.01f}, {1, 1, -0.01f}}},
                               {2, {{10, 0, 0}, {10, 1, 0}, {11, 0, 0}}}});
}

TEST(XReader, CommaSeparatedIntegersAreValues)
{
    const Loaded loaded = LoadFile("comma_integers.x");
    ASSERT_NE(loaded.mesh, nullptr);
    ASSERT_EQ(loaded.materials.size(), 1u);
    EXPECT_EQ(loaded.materials[0].TextureFilename, "sign.bmp");
    ExpectFaces(*loaded.mesh, {{0, {{5, 0, 0}, {5, 2, 0}, {8, 2, 0}}}, {0, {{5, 0, 0}, {8, 2, 0}, {8, 0, 0}}}});
    const std::vector<Face> faces = FacesOf(*loaded.mesh);
    EXPECT_EQ(faces[1].corners[2].normal, (P {0, 0, -1}));
    EXPECT_EQ(faces[1].corners[2].uv, (std::array<float, 2> {1, 1}));
}

// One triangle spelt the ways writers spell it: ',' and ';' in any mix or none, comments,
// signs, bare decimal points, exponents, whole floats for counts, MSVC's NaN text.
TEST(XReader, SeparatorsAndNumbersInAnySpelling)
{
    const char* spellings[] = {
        "3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;",
        "3;0,0,0;0,1,0;1,0,0;1;3;0,1,2;",
        "3 0 0 0 0 1 0 1 0 0 1 3 0 1 2",
        "3;\r\n0.000000;0.000000;0.000000;,\r\n0.000000;1.000000;0.000000;,\r\n1.0;0.0;0.0;;\r\n1;\r\n3;0,1,2;;",
        "3;;; 0e0;,0;;0 ,0,1,0,1.0e+000;0;0;; 1;3;0,1,2;;",
        "3; // three\n 0;0;0;, # the first\n 0;1;0;, 1;0;0;; 1; 3;0,1,2;;",
        "+3; +0.;-0;.0;, 0;1.;0;, 1;0;0;; 1.0; 3e0;0,1,2;;",
        "3; 1.#QNAN0;0;0;, 0;1;0;, 1;0;-1.#IND00;; 1; 3;0,1,2;;",
        "3; 0;0;1e-50;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;",
    };
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        const Loaded loaded = LoadText(std::string("xof 0303txt 0032\nMesh {") + spelling +
                                       " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }");
        ASSERT_NE(loaded.mesh, nullptr);
        ExpectFaces(*loaded.mesh, {{0, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}});
    }
}

// Text numbers read exactly as the standard library reads them, in every form a writer
// uses: a short path takes plain decimals of up to seven digits, the rest go the long way.
TEST(XReader, TextFloatsReadAsTheStandardLibraryReadsThem)
{
    std::mt19937 random(20240611);
    std::vector<std::string> numbers;
    for (int i = 0; i < 3000; ++i) {
        const int digits = int(random() % 10) + 1, point = int(random() % (digits + 1));
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            text += d == point && d > 0 ? "." : "";
            text += char('0' + random() % 10);
        }
        const std::uint32_t form = random() % 8;
        text += form == 0 ? "e-7" : form == 1 ? "E+12" : "";
        numbers.push_back(text);
    }
    for (const char* edge : {"0", "-0", "16777217", "0.1", "9999999", "99999999", "0.000001", "1e-45", "3.4028235e38",
                             "0.3333333", "1234567.", ".1234567", "-.5"}) {
        numbers.push_back(edge);
    }
    while (numbers.size() % 3 != 0) {
        numbers.push_back("1");
    }
    std::string text = "xof 0303txt 0032\nMesh {" + std::to_string(numbers.size() / 3) + ";\n";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        text += numbers[i] + (i % 3 == 2 ? ";,\n" : ";");
    }
    text += "1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }";
    const Loaded loaded = LoadText(text);
    ASSERT_NE(loaded.mesh, nullptr);
    ASSERT_EQ(loaded.mesh->GetNumVertices(), numbers.size() / 3);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        float expected = 0.0f;
        std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
        const float read = x_mesh_probe::VertexOf(*loaded.mesh, std::uint32_t(i / 3)).position[i % 3];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(expected)) << numbers[i];
    }
}

// Frames place what they hold by their matrices, the innermost first: here rotations and
// translations that give other points in the other order. Normals turn with the frames.
TEST(XReader, FramesApplyChildThenParent)
{
    for (const char* file : {"frame_hierarchy.x", "mszip_text.x"}) {
        SCOPED_TRACE(file);
        const Loaded loaded = LoadFile(file);
        ASSERT_NE(loaded.mesh, nullptr);
        ASSERT_EQ(loaded.materials.size(), 3u);
        EXPECT_TRUE(SameColor(loaded.materials[2].MatD3D.Diffuse, {0, 0, 1, 1}));
        ExpectFaces(*loaded.mesh, {{0, {{0, 10, 0}, {0, 11, 0}, {0, 10, -1}}},
                                   {1, {{0, 10, -1}, {0, 11, -1}, {1, 10, -1}}},
                                   {2, {{2, 11, -1}, {2, 10, 0}, {3, 10, -1}}}});
        const std::vector<Face> faces = FacesOf(*loaded.mesh);
        for (const auto& corner : faces[2].corners) {
            EXPECT_EQ(corner.normal, (P {-1, 0, 0}));
        }
    }
}

// Quads and a pentagon as fans in the file's winding; a vertex per position, then one per
// further normal a position is drawn with, in the order the faces meet them; texture
// coordinates follow the position; a short material index list repeats its last entry.
TEST(XReader, PolygonsAreFannedWithAVertexPerPositionAndNormal)
{
    const P positions[] = {{0, 0, 0},    {0, 1, 0},    {1, 1, 0},     {1, 0, 0},
                           {2, 1.5f, 0}, {3, 0.5f, 0}, {2, -0.5f, 0}, {0, -1, 0}};
    const std::array<float, 2> uvs[] = {{0, 0},           {0, 0.125f},       {0.125f, 0.125f},  {0.125f, 0},
                                        {0.25f, 0.1875f}, {0.375f, 0.0625f}, {0.25f, -0.0625f}, {0, -0.125f}};
    struct Row {
        std::uint32_t attribute;
        std::array<int, 3> corners;  // position indices
        P normal;
    };
    const Row rows[] = {
        {0, {0, 1, 2}, {0, 0, -1}},        {0, {0, 2, 3}, {0, 0, -1}},       {1, {3, 2, 4}, {0, 0.6f, -0.8f}},
        {1, {3, 4, 5}, {0, 0.6f, -0.8f}},  {1, {3, 5, 6}, {0, 0.6f, -0.8f}}, {1, {0, 3, 6}, {0, -0.6f, -0.8f}},
        {1, {0, 6, 7}, {0, -0.6f, -0.8f}},
    };
    for (const char* file : {"quads_pentagons.x", "binary_0302.x", "mszip_binary.x"}) {
        SCOPED_TRACE(file);
        const Loaded loaded = LoadFile(file);
        ASSERT_NE(loaded.mesh, nullptr);
        EXPECT_EQ(loaded.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        // 8 positions; further normals at 3 and 2 (pentagon), 0, 3 and 6 (last quad).
        ASSERT_EQ(loaded.mesh->GetNumVertices(), 13u);
        for (std::uint32_t v = 0; v < 8; ++v) {
            EXPECT_EQ(x_mesh_probe::VertexOf(*loaded.mesh, v).position, positions[v]) << v;
        }
        const P extra[] = {positions[3], positions[2], positions[0], positions[3], positions[6]};
        for (std::uint32_t v = 8; v < 13; ++v) {
            EXPECT_EQ(x_mesh_probe::VertexOf(*loaded.mesh, v).position, extra[v - 8]) << v;
        }
        const std::vector<Face> faces = FacesOf(*loaded.mesh);
        ASSERT_EQ(faces.size(), std::size(rows));
        for (std::size_t f = 0; f < faces.size(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(faces[f].attribute, rows[f].attribute);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(faces[f].corners[k].position, positions[rows[f].corners[k]]);
                EXPECT_EQ(faces[f].corners[k].uv, uvs[rows[f].corners[k]]);
                EXPECT_EQ(faces[f].corners[k].normal, rows[f].normal);
            }
        }
        ASSERT_EQ(loaded.materials.size(), 2u);
        EXPECT_EQ(loaded.materials[1].TextureFilename, "grass0.bmp");
        EXPECT_TRUE(SameColor(loaded.materials[0].MatD3D.Diffuse, {0.5f, 0.5f, 0.5f, 1}));
    }
}

TEST(XReader, CrLfLinesCommentsAndASpaceBeforeASemicolon)
{
    const auto bytes = ReadBytes(kFixtures / "crlf.x");
    ASSERT_NE(std::string(bytes.begin(), bytes.end()).find("\r\n"), std::string::npos);
    const Loaded loaded = LoadBytes(bytes);
    ASSERT_NE(loaded.mesh, nullptr);
    ASSERT_EQ(loaded.materials.size(), 1u);
    EXPECT_EQ(loaded.materials[0].TextureFilename, "Plane_Texture.PNG");
    EXPECT_EQ(loaded.materials[0].MatD3D.Power, 96.078431f);
    ExpectFaces(*loaded.mesh, {{0, {{1, 1, 3}, {-1, 1, 3}, {-1, -1, 3}}}, {0, {{1, 1, 3}, {-1, -1, 3}, {1, -1, 3}}}});
    EXPECT_EQ(FacesOf(*loaded.mesh)[1].corners[2].uv, (std::array<float, 2> {1, 1}));
}

// Skin weights, the skin header, duplication indices and the animation set are passed
// over: the mesh stands where its frames put it.
TEST(XReader, SkinnedMeshIsDrawnInItsBindPose)
{
    const Loaded loaded = LoadFile("skinned_animated.x");
    ASSERT_NE(loaded.mesh, nullptr);
    ASSERT_EQ(loaded.materials.size(), 1u);
    EXPECT_EQ(loaded.materials[0].TextureFilename, "Skin.BMP");
    ExpectFaces(*loaded.mesh, {{0, {{0, 1, 0}, {0, 2, 0}, {1, 2, 0}}}, {0, {{0, 1, 0}, {1, 2, 0}, {1, 1, 0}}}});
}

TEST(XReader, DeclaredVertexDataGivesNormalsAndTextureCoordinates)
{
    const Loaded loaded = LoadFile("decl_data.x");
    ASSERT_NE(loaded.mesh, nullptr);
    EXPECT_EQ(loaded.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    const std::array<float, 2> uvs[] = {{0, 1}, {0, 0}, {0.5f, 0}, {1, 1}};
    for (std::uint32_t v = 0; v < 4; ++v) {
        const auto vertex = x_mesh_probe::VertexOf(*loaded.mesh, v);
        EXPECT_EQ(vertex.normal, (P {0, 0, -1})) << v;
        EXPECT_EQ(vertex.uv, uvs[v]) << v;
    }
}

// Material lists beyond the fixtures: where a name may stand and what it may name.
TEST(XReader, MaterialListEdges)
{
    const std::string red = "{ 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n", green = "{ 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }\n";
    auto mesh = [](const std::string& list) {
        return "Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 2; 3;0,1,2;, 3;2,1,0;; " + list + " }\n";
    };
    struct Row {
        const char* name;
        std::string body;
        std::vector<float> greens;  // the green of each face's material; empty: refused
    };
    const Row rows[] = {
        {"defined after the mesh that names it",
         mesh("MeshMaterialList { 1; 2; 0, 0;; { Late } }") + "Material Late " + green,
         {1, 1}},
        {"defined in another mesh's list",
         mesh("MeshMaterialList { 1; 2; 0, 0;; Material Inner " + green + "}") +
             mesh("MeshMaterialList { 1; 2; 0, 0;; { Inner } }"),
         {1, 1, 1, 1}},
        {"top level wins over a list's",
         mesh("MeshMaterialList { 1; 2; 0, 0;; Material Dup " + red + "}") + "Material Dup " + green +
             mesh("MeshMaterialList { 1; 2; 0, 0;; { Dup } }"),
         {0, 0, 1, 1}},
        {"a reference with a GUID",
         "Material G " + green + mesh("MeshMaterialList { 1; 2; 0, 0;; { G <1-2-3> } }"),
         {1, 1}},
        {"more given than declared",
         mesh("MeshMaterialList { 1; 2; 0, 0;; Material " + green + "Material " + red + "}"),
         {1, 1}},
        {"no face indices: all the first",
         mesh("MeshMaterialList { 2; 0;; Material " + green + "Material " + red + "}"),
         {1, 1}},
        {"a mesh without a list among others",
         "Material R " + red + mesh("MeshMaterialList { 1; 2; 0, 0;; { R } }") + mesh(""),
         {0, 0, 1, 1}},  // its faces get the default white
        {"a name that names nothing", mesh("MeshMaterialList { 1; 2; 0, 0;; { Nowhere } }"), {}},
        {"fewer given than declared", mesh("MeshMaterialList { 2; 2; 0, 1;; Material " + green + "}"), {}},
        {"an index past the declared", mesh("MeshMaterialList { 1; 2; 0, 1;; Material " + green + "}"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = LoadText("xof 0303txt 0032\n" + row.body);
        if (row.greens.empty()) {
            EXPECT_EQ(loaded.mesh, nullptr);
            EXPECT_TRUE(loaded.materials.empty());
            continue;
        }
        ASSERT_NE(loaded.mesh, nullptr);
        const std::vector<Face> faces = FacesOf(*loaded.mesh);
        ASSERT_EQ(faces.size(), row.greens.size());
        for (std::size_t f = 0; f < faces.size(); ++f) {
            ASSERT_LT(faces[f].attribute, loaded.materials.size()) << f;
            EXPECT_EQ(loaded.materials[faces[f].attribute].MatD3D.Diffuse.g, row.greens[f]) << f;
        }
    }
}

// Meshes without a material list, alone or merged with others, and an empty list: their
// faces share one subset of opaque white with no texture, beside the subsets of the lists.
TEST(XReader, MeshesWithoutMaterialsShareOneWhiteSubset)
{
    const std::string red = "Material Red { 1;0;0;1;; 5; 0.5;0.5;0.5;; 0.25;0;0;; }\n";
    auto mesh = [](float x, const std::string& list) {
        const std::string at = std::to_string(x);
        return "Mesh { 3; " + at + ";0;0;, " + at + ";1;0;, " + at + ";0;1;; 1; 3;0,1,2;; " + list + " }\n";
    };
    const std::string redList = "MeshMaterialList { 1; 1; 0;; { Red } }";
    const std::string emptyList = "MeshMaterialList { 0; 0;; }";
    struct Row {
        const char* name;
        std::string body;
        std::vector<bool> isDefault;            // by material: the default white (else the red)
        std::vector<std::uint32_t> attributes;  // by face, in the file's order
    };
    const Row rows[] = {
        {"one mesh, no list", mesh(0, ""), {true}, {0}},
        {"one mesh, an empty list", mesh(0, emptyList), {true}, {0}},
        {"the first of two without", red + mesh(0, "") + mesh(2, redList), {true, false}, {0, 1}},
        {"the second of two without", red + mesh(0, redList) + mesh(2, ""), {false, true}, {0, 1}},
        {"an empty list beside a list", red + mesh(0, redList) + mesh(2, emptyList), {false, true}, {0, 1}},
        {"two without share one subset",
         red + mesh(0, "") + mesh(2, redList) + mesh(4, emptyList),
         {true, false},
         {0, 1, 0}},
        {"frames around them", "Frame A { " + mesh(0, "") + "Frame B { " + mesh(2, "") + "} }", {true}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = LoadText("xof 0303txt 0032\n" + row.body);
        ASSERT_NE(loaded.mesh, nullptr);
        ASSERT_EQ(loaded.materials.size(), row.isDefault.size());
        for (std::size_t m = 0; m < loaded.materials.size(); ++m) {
            SCOPED_TRACE(m);
            const D3DMATERIAL8& material = loaded.materials[m].MatD3D;
            if (row.isDefault[m]) {
                EXPECT_TRUE(SameColor(material.Diffuse, {1, 1, 1, 1}));
                EXPECT_TRUE(SameColor(material.Ambient, {0, 0, 0, 0}));
                EXPECT_TRUE(SameColor(material.Specular, {0, 0, 0, 0}));
                EXPECT_TRUE(SameColor(material.Emissive, {0, 0, 0, 0}));
                EXPECT_EQ(material.Power, 0.0f);
                EXPECT_EQ(loaded.materials[m].TextureFilename, "");
            } else {
                EXPECT_TRUE(SameColor(material.Diffuse, {1, 0, 0, 1}));
                EXPECT_EQ(material.Power, 5.0f);
            }
        }
        // Faces of the file's order, told apart by where their mesh stands.
        const std::vector<Face> faces = FacesOf(*loaded.mesh);
        ASSERT_EQ(faces.size(), row.attributes.size());
        for (const Face& face : faces) {
            const auto meshIndex = std::size_t(std::lround(face.corners[0].position[0] / 2.0f));
            ASSERT_LT(meshIndex, row.attributes.size());
            EXPECT_EQ(face.attribute, row.attributes[meshIndex]) << "mesh " << meshIndex;
        }
    }
}

// Binary token streams as writers differ: values in lists of any length, single integer
// tokens, separator codes between lists, integers where floats stand, a string
// terminator widened to 32 bits, GUIDs after braces, 64-bit floats, a padding byte.
TEST(XReader, BinaryTokenVariants)
{
    auto write = [](BinaryXWriter& w, bool doubles) {
        w.Name("Mesh"), w.Open();
        w.Word(5), w.Raw(std::string(16, '\x11'));  // the object's GUID
        w.Int(3), w.Word(0x14);
        if (doubles) {
            w.Doubles({0, 0, 0, 0, 1, 0}), w.Doubles({1, 0, 0});
        } else {
            w.Ints({0, 0, 0, 0, 1, 0}), w.Word(0x13), w.Floats({1, 0, 0});
        }
        w.Ints({}), w.Ints({1}), w.Ints({3, 0}), w.Int(1), w.Int(2);
        w.Name("MeshMaterialList"), w.Open(), w.Ints({1, 1, 0});
        w.Open(), w.Name("Red"), w.Word(5), w.Raw(std::string(16, '\x22')), w.Close();
        w.Close(), w.Close();
        w.Name("Material"), w.Name("Red"), w.Open();
        if (doubles) {
            w.Doubles({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
        } else {
            w.Floats({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
        }
        w.Name("TextureFilename"), w.Open(), w.Word(2), w.Dword(5), w.Raw("a.bmp"), w.Dword(0x14), w.Close();
        w.Close();
        w.Raw("\x01");
    };
    for (bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "0064" : "0032");
        BinaryXWriter w(doubles ? "xof 0303bin 0064" : "xof 0302bin 0032");
        write(w, doubles);
        const Loaded loaded = LoadBytes(w.Bytes());
        ASSERT_NE(loaded.mesh, nullptr);
        ExpectFaces(*loaded.mesh, {{0, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}});
        ASSERT_EQ(loaded.materials.size(), 1u);
        EXPECT_EQ(loaded.materials[0].TextureFilename, "a.bmp");
    }
    // A float where a count stands, a list longer than the bytes, a code no token has.
    const auto start = [](BinaryXWriter& w) { w.Name("Mesh"), w.Open(); };
    BinaryXWriter floatCount, longList, unknownCode;
    start(floatCount), floatCount.Floats({3});
    start(longList), longList.Word(6), longList.Dword(1000), longList.Dword(3);
    start(unknownCode), unknownCode.Ints({0, 0}), unknownCode.Word(0x99), unknownCode.Close();
    for (const BinaryXWriter* w : {&floatCount, &longList, &unknownCode}) {
        EXPECT_EQ(LoadBytes(w->Bytes()).mesh, nullptr);
    }
}

TEST(XReader, HeadersOtherThanTheFormatsAreRefused)
{
    const std::string body = "Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; "
                             "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }";
    EXPECT_NE(LoadText("xof 0302txt 0064" + body).mesh, nullptr);
    for (const char* header : {"xof 0303txt 0016", "xof 0303gz  0032", "xol 0303txt 0032", "xof 0303txt 003"}) {
        SCOPED_TRACE(header);
        EXPECT_EQ(LoadText(header + body).mesh, nullptr);
    }
}

// Frames nest to a depth of 64; deeper files are refused without running out of stack.
TEST(XReader, FrameDepthIsLimited)
{
    const std::string mesh = "Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; "
                             "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }";
    auto nested = [&](int depth) {
        std::string text = "xof 0303txt 0032\n";
        for (int i = 0; i < depth; ++i) {
            text += "Frame {";
        }
        text += mesh;
        return text + std::string(std::size_t(depth), '}');
    };
    EXPECT_NE(LoadText(nested(64)).mesh, nullptr);
    EXPECT_EQ(LoadText(nested(65)).mesh, nullptr);
    EXPECT_EQ(LoadText(nested(200000)).mesh, nullptr);
}

// The vertex limit counts the vertices added for further normals too.
TEST(XReader, VerticesForFurtherNormalsCountTowardsTheLimit)
{
    // n separate triangles, each drawn twice: once with normal 0, once with normal 1.
    auto twiceNormal = [](std::uint32_t triangles) {
        std::string text = "xof 0303txt 0032\nMesh {" + std::to_string(triangles * 3) + ";";
        for (std::uint32_t i = 0; i < triangles * 3; ++i) {
            text += std::to_string(i) + ";" + std::to_string(i % 3) + ";0;,";
        }
        std::string faces = std::to_string(triangles * 2) + ";", normalFaces = faces;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            const std::string corners =
                std::to_string(t * 3) + "," + std::to_string(t * 3 + 1) + "," + std::to_string(t * 3 + 2) + ";,";
            faces += "3;" + corners + "3;" + corners;
            normalFaces += "3;0,0,0;,3;1,1,1;,";
        }
        return text + faces + "MeshNormals { 2; 0;0;-1;, 0;0;1;; " + normalFaces +
               "} MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }";
    };
    const Loaded below = LoadText(twiceNormal(10922));  // 32,766 positions, 65,532 vertices
    ASSERT_NE(below.mesh, nullptr);
    EXPECT_EQ(below.mesh->GetNumVertices(), 65532u);
    EXPECT_EQ(LoadText(twiceNormal(10923)).mesh, nullptr);  // 65,538
}

// ---------------------------------------------------------------------------------------
// Against a second opinion: on valid files the assimp import library reads right
// (x_assimp_oracle.h says which), both must give the same triangles with the same corners
// and the same material on each. The shipped city's meshes are among them.

const std::filesystem::path kCity = KESTRANE_CITY_DIR;

// Frames are multiplied out by assimp and applied one by one here: a few units of rounding.
bool Near(float a, float b)
{
    return testkit::Near(a, b, 1e-5f * std::max(1.0f, std::fabs(a)));
}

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
            ASSERT_TRUE(Near(ours[r].corners[i], theirs[r].corners[i]))
                << "corner value " << i << ": " << ours[r].corners[i] << " against " << theirs[r].corners[i];
        }
    }
}

// A grid of quads in two materials, about 3,600 vertices, as a generic exporter writes it.
std::string Grid()
{
    constexpr int kSide = 60;
    std::string text = "xof 0303txt 0032\nFrame Ground {\nFrameTransformMatrix {\n0.0,0.0,1.0,0.0,\n0.0,1.0,0.0,0.0,\n"
                       "-1.0,0.0,0.0,0.0,\n3.5,-2.0,7.25,1.0;;\n}\nMesh Grid {\n" +
                       std::to_string(kSide * kSide) + ";\n";
    for (int i = 0; i < kSide * kSide; ++i) {
        text += std::to_string(i % kSide) + ".5;" + std::to_string((i * 7) % 13) + ".25;" + std::to_string(i / kSide) +
                ".0;" + (i + 1 < kSide * kSide ? ",\n" : ";\n");
    }
    const int quads = (kSide - 1) * (kSide - 1);
    std::string faces = std::to_string(quads) + ";\n", uvs, list;
    for (int q = 0; q < quads; ++q) {
        const int a = (q / (kSide - 1)) * kSide + q % (kSide - 1);
        faces += "4;" + std::to_string(a) + "," + std::to_string(a + kSide) + "," + std::to_string(a + kSide + 1) +
                 "," + std::to_string(a + 1) + (q + 1 < quads ? ";,\n" : ";;\n");
        list += std::to_string(q % 3 == 0 ? 1 : 0) + (q + 1 < quads ? ",\n" : ";;\n");
    }
    for (int i = 0; i < kSide * kSide; ++i) {
        uvs += std::to_string(i % kSide) + ".0;0." + std::to_string(i % 10) + (i + 1 < kSide * kSide ? ";,\n" : ";;\n");
    }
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
        cases.push_back({file, ReadBytes(kFixtures / file)});
    }
    for (const char* file : {"SKY1.x", "_ROCK_H.x"}) {
        cases.push_back({file, ReadBytes(kCity / file)});
    }
    const std::string grid = Grid();
    cases.push_back({"grid", {grid.begin(), grid.end()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        std::vector<XMaterial> materials;
        const auto mesh = XMesh::LoadFromMemory(c.bytes, materials);
        ASSERT_NE(mesh, nullptr);
        const auto theirs = x_oracle::AssimpRows(c.bytes);
        ASSERT_TRUE(theirs.has_value());
        ExpectSameRows(x_oracle::RowsOf(*mesh, materials), *theirs);
    }
}

}  // namespace
