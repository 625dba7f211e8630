// The .X mesh: what loading gives back from text, binary and compressed files (positions,
// normals, UVs, winding, attribute ids, materials), its failures, optimisation, normals,
// adjacency and subset drawing on a NullRenderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "kit/xfile/x_binary_writer.h"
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

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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

template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::array<float, 8> VertexFloats(const XMesh& mesh, std::uint32_t v)
{
    std::array<float, 8> out {};
    std::memcpy(out.data(), mesh.Vertices().data() + std::size_t(v) * mesh.Stride(), mesh.Stride());
    return out;
}

Position PositionOf(const XMesh& mesh, std::uint32_t v)
{
    const auto f = VertexFloats(mesh, v);
    return {f[0], f[1], f[2]};
}

std::uint16_t IndexAt(const XMesh& mesh, std::size_t i)
{
    return Read<std::uint16_t>(mesh.Indices(), i * 2);
}
std::uint32_t AttributeOf(const XMesh& mesh, std::uint32_t f)
{
    return Read<std::uint32_t>(mesh.Attributes(), f * 4);
}

Triangle TriangleOf(const XMesh& mesh, std::uint32_t f)
{
    return {PositionOf(mesh, IndexAt(mesh, f * 3)), PositionOf(mesh, IndexAt(mesh, f * 3 + 1)),
            PositionOf(mesh, IndexAt(mesh, f * 3 + 2))};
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
    for (std::uint32_t f = 0; f < mesh.GetNumFaces(); ++f) {
        out.emplace_back(AttributeOf(mesh, f), Canonical(TriangleOf(mesh, f)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The vertex at a position; fails the test when there is none.
std::uint32_t VertexAt(const XMesh& mesh, const Position& p)
{
    for (std::uint32_t v = 0; v < mesh.GetNumVertices(); ++v) {
        if (PositionOf(mesh, v) == p) {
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

TEST(XMeshLoad, FileWithoutMaterialsReportsNone)
{
    std::vector<XMaterial> materials(2);
    const auto mesh = XMesh::LoadFromFile(kFixtures / "no_material.x", materials);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(materials.empty());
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
