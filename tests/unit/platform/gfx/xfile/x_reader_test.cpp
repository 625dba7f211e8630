// The .X reader on files as other tools write them (tests/fixtures/x): materials referred
// to by name, frame hierarchies, separators, binary and compressed encodings, polygons,
// skinned and animated meshes, vertex declarations; and the edges of its token streams.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/xfile/x_binary_writer.h"
#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

using gfx::xfile::XMaterial;
using gfx::xfile::XMesh;
using x_mesh_probe::Face;
using x_mesh_probe::FacesOf;
using x_mesh_probe::PositionsOf;
using P = std::array<float, 3>;

const std::filesystem::path kFixtures = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x";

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
    const auto bytes = x_mesh_probe::ReadBytes(kFixtures / "crlf.x");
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
         {0, 0, 0.5f, 0.5f}},  // its faces get a grey of their own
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

}  // namespace
