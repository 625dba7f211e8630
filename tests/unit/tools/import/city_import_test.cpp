// kestrane-import run as a user runs it, on the sample models the repository's script
// writes: the 3d-city/ it writes is read whole with the ride's own readers (every listed
// texture decodes, both meshes load within the 16-bit limit, every material's texture is
// in the map list, the blended one under the "_a" rule), the model stands where the
// rider starts, a model over the vertex limit is cut into tiles whole, one over the budget of
// triangles comes out within it and keeps its shape, and
// inputs it cannot import give a message and exit status 1 and leave no city written.
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/city_import.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/bmp_fixture.h"
#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/d3dx/image_file.h"
#include "platform/gfx/xfile/x_mesh.h"
#include "platform/os/data_files.h"
#include "settings/settings_record.h"

namespace {

namespace fs = std::filesystem;
using cityimport_test::Import;
using testkit::ReadText;
using ToolRun = cityimport_test::Run;
using cityimport_test::WriteSample;

// The rider's start in the city mesh's own axes: scene (1118, 0, 0) less the mesh's placement.
constexpr float kStartX = 1118 - 250, kGroundY = 0 + 200, kStartZ = 0 + 200;

using testkit::ReadBytes;
using testkit::WriteBytes;
using testkit::WriteText;

// An OBJ of one textured quad per material, material i drawn with textures[i].
std::string QuadsObj(std::size_t count)
{
    std::string obj = "mtllib quads.mtl\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string x = std::to_string(2 * i), x1 = std::to_string(2 * i + 1);
        obj += "v " + x + " 0 0\nv " + x1 + " 0 0\nv " + x1 + " 0 -1\nv " + x + " 0 -1\nusemtl m" + std::to_string(i) +
               "\n";
        const std::string b = std::to_string(4 * i + 1);
        obj += "f " + b + "/1 " + std::to_string(4 * i + 2) + "/2 " + std::to_string(4 * i + 3) + "/3 " +
               std::to_string(4 * i + 4) + "/4\n";
    }
    return obj;
}

// An OBJ box of `material` from (x0, 0, z0) to (x1, height, z1), its faces outward.
std::string BoxObj(float x0, float z0, float x1, float z1, float height, const std::string& material = "box")
{
    std::string obj = "mtllib box.mtl\nusemtl " + material + "\n";
    for (const float y : {0.0f, height})
        for (const auto& [x, z] : {std::pair {x0, z0}, std::pair {x1, z0}, std::pair {x1, z1}, std::pair {x0, z1}})
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    // Counter-clockwise seen from outside (y up, right-handed).
    obj += "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n";
    return obj;
}

std::string Base64(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kDigits[n >> 18 & 63];
        text += kDigits[n >> 12 & 63];
        text += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return text;
}

// A glTF of triangles (three points each, in one mesh on the first node) and, after it,
// the nodes given as JSON objects.
std::string GltfWithNodes(const std::vector<std::array<float, 3>>& points, const std::vector<std::string>& nodes)
{
    std::vector<std::uint8_t> bytes(points.size() * 12);
    std::memcpy(bytes.data(), points.data(), bytes.size());
    std::array<float, 3> low = points[0], high = points[0];
    for (const auto& p : points)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    const auto list = [](const std::array<float, 3>& v) {
        return "[" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "]";
    };
    std::string nodeList = "{\"mesh\":0}", nodeIndices = "0";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodeList += "," + nodes[i];
        nodeIndices += "," + std::to_string(i + 1);
    }
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + nodeIndices + "]}],\"nodes\":[" +
           nodeList +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
           std::to_string(points.size()) + ",\"type\":\"VEC3\",\"min\":" + list(low) + ",\"max\":" + list(high) +
           "}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + std::to_string(bytes.size()) +
           "}],\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + Base64(bytes) + "\"}]}";
}

// The speed default.dat starts the ride at.
float StartingSpeed(const fs::path& city)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(city / "default.dat");
    SettingsRecord record {};
    if (bytes.size() == sizeof record)
        std::memcpy(&record, bytes.data(), sizeof record);
    return record.Speed;
}

struct Mesh {
    std::unique_ptr<gfx::xfile::XMesh> mesh;
    std::vector<gfx::xfile::XMaterial> materials;

    std::array<float, 3> Position(std::uint32_t v) const { return x_mesh_probe::VertexOf(*mesh, v).position; }
    std::array<std::uint16_t, 3> Corners(std::uint32_t face) const
    {
        return {x_mesh_probe::IndexAt(*mesh, face * 3u), x_mesh_probe::IndexAt(*mesh, face * 3u + 1),
                x_mesh_probe::IndexAt(*mesh, face * 3u + 2)};
    }
    // Whether a vertex lies at `point`, to a hundredth.
    bool HasVertexAt(const std::array<float, 3>& point) const
    {
        for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v) {
            const auto p = Position(v);
            if (std::abs(p[0] - point[0]) < 0.01f && std::abs(p[1] - point[1]) < 0.01f &&
                std::abs(p[2] - point[2]) < 0.01f)
                return true;
        }
        return false;
    }
    // The lowest and highest corner of the vertices.
    std::array<std::array<float, 3>, 2> Bounds() const
    {
        std::array<std::array<float, 3>, 2> b = {
            {{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
             {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
              std::numeric_limits<float>::lowest()}}};
        for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v)
            for (int axis = 0; axis < 3; ++axis) {
                b[0][axis] = std::min(b[0][axis], Position(v)[axis]);
                b[1][axis] = std::max(b[1][axis], Position(v)[axis]);
            }
        return b;
    }
    // The height of a face over the ground point (x, z), if it lies there.
    std::optional<float> FaceHeightAt(std::uint32_t face, float x, float z) const
    {
        const auto c = Corners(face);
        const auto a = Position(c[0]), b = Position(c[1]), d = Position(c[2]);
        const float det = (b[0] - a[0]) * (d[2] - a[2]) - (d[0] - a[0]) * (b[2] - a[2]);
        if (det == 0.0f)
            return std::nullopt;
        const float u = ((x - a[0]) * (d[2] - a[2]) - (d[0] - a[0]) * (z - a[2])) / det;
        const float v = ((b[0] - a[0]) * (z - a[2]) - (x - a[0]) * (b[2] - a[2])) / det;
        if (u < 0 || v < 0 || u + v > 1)
            return std::nullopt;
        return a[1] + u * (b[1] - a[1]) + v * (d[1] - a[1]);
    }
};

// The faces of a mesh by square of ground, for asking the height of many points.
class Heights {
public:
    explicit Heights(const Mesh& mesh) : m_mesh(mesh)
    {
        const auto bounds = mesh.Bounds();
        m_x0 = bounds[0][0];
        m_z0 = bounds[0][2];
        m_cells.resize(std::size_t(kCells * kCells));
        m_size = std::max(bounds[1][0] - m_x0, bounds[1][2] - m_z0) / float(kCells) * 1.0001f;
        for (std::uint32_t f = 0; f < mesh.mesh->GetNumFaces(); ++f) {
            const auto c = mesh.Corners(f);
            float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
                  hi[2] = {-lo[0], -lo[1]};
            for (const std::uint16_t i : c) {
                const auto p = mesh.Position(i);
                lo[0] = std::min(lo[0], p[0]), hi[0] = std::max(hi[0], p[0]);
                lo[1] = std::min(lo[1], p[2]), hi[1] = std::max(hi[1], p[2]);
            }
            for (int cx = Cell(lo[0] - m_x0); cx <= Cell(hi[0] - m_x0); ++cx)
                for (int cz = Cell(lo[1] - m_z0); cz <= Cell(hi[1] - m_z0); ++cz)
                    m_cells[std::size_t(cz * kCells + cx)].push_back(f);
        }
    }
    std::optional<float> At(float x, float z) const
    {
        std::optional<float> lowest;
        for (const std::uint32_t f : m_cells[std::size_t(Cell(z - m_z0) * kCells + Cell(x - m_x0))])
            if (const std::optional<float> y = m_mesh.FaceHeightAt(f, x, z))
                lowest = lowest ? std::min(*lowest, *y) : *y;
        return lowest;
    }

private:
    static constexpr int kCells = 64;
    int Cell(float offset) const { return std::clamp(int(offset / m_size), 0, kCells - 1); }

    const Mesh& m_mesh;
    float m_x0 = 0, m_z0 = 0, m_size = 1;
    std::vector<std::vector<std::uint32_t>> m_cells;
};

// The city directory as the ride reads it: names looked up without regard to case.
class City {
public:
    explicit City(fs::path dir) : m_dir(std::move(dir)) { }

    std::optional<fs::path> File(const std::string& name) const { return os::ResolveDataFile(m_dir, name); }

    // The names after the count.
    std::vector<std::string> TextureNames() const
    {
        std::vector<std::string> names;
        std::ifstream file(m_dir / "MAPLST.TXT", std::ios::binary);
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                names.push_back(line);
        }
        if (!names.empty()) {
            EXPECT_EQ(names.front(), std::to_string(names.size() - 1));
            names.erase(names.begin());
        }
        return names;
    }

    Mesh Load(const char* name) const
    {
        Mesh loaded;
        const std::optional<fs::path> path = File(name);
        if (path)
            loaded.mesh = gfx::xfile::XMesh::LoadFromFile(*path, loaded.materials);
        return loaded;
    }

    std::optional<gfx::d3dx::Image> Texture(const std::string& name) const
    {
        const std::optional<fs::path> path = File(name);
        return path ? gfx::d3dx::DecodeImage(ReadBytes(*path)) : std::nullopt;
    }

private:
    fs::path m_dir;
};

class CityImport : public ::testing::Test {
protected:
    fs::path Model(const char* name) const { return scratch.Path() / "model" / name; }
    fs::path Output() const { return scratch.Path() / "out"; }
    fs::path CityDir() const { return Output() / "3d-city"; }

    ToolRun Sample(std::vector<std::string> args)
    {
        ToolRun run = WriteSample(scratch.Path() / "model", std::move(args), scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }
    ToolRun ImportModel(const fs::path& model, std::vector<std::string> options = {})
    {
        options.insert(options.begin(), model.string());
        options.insert(options.end(), {"-o", Output().string()});
        return Import(options, scratch.Path());
    }
    // Nothing of a staging directory left beside the city.
    void ExpectNoLeftovers() const
    {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(Output(), error))
            EXPECT_EQ(entry.path().filename(), "3d-city") << entry.path();
    }

    TempDir scratch;
};

// Every file the ride reads, read as it reads it, for each format of the sample.
TEST_F(CityImport, TheSampleInEveryFormatGivesACityTheRideReadsWhole)
{
    struct Case {
        const char* format;
        const char* file;
    };
    for (const Case& c : {Case {"gltf", "city.gltf"}, Case {"glb", "city.glb"}, Case {"obj", "city.obj"}}) {
        SCOPED_TRACE(c.format);
        std::error_code ignored;
        fs::remove_all(scratch.Path() / "model", ignored);
        fs::remove_all(Output(), ignored);
        Sample({"--format", c.format});
        const ToolRun run = ImportModel(Model(c.file));
        ASSERT_EQ(run.status, 0) << run.err;
        ExpectNoLeftovers();
        const City city(CityDir());

        // The shipped settings, byte for byte (the shipped city's test checks their values).
        const std::vector<std::uint8_t> shipped = ReadBytes(fs::path(KESTRANE_CITY_DIR) / "default.dat");
        ASSERT_EQ(shipped.size(), sizeof(SettingsRecord));
        EXPECT_EQ(ReadBytes(CityDir() / "default.dat"), shipped);

        const std::vector<std::string> names = city.TextureNames();
        EXPECT_EQ(names.size(), 4u);  // ground, facade, glass and the sky's
        for (const std::string& name : names) {
            EXPECT_TRUE(city.Texture(name).has_value()) << name;
            // On disk in upper case, as the ride opens the names.
            std::string upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char ch) { return char(std::toupper(ch)); });
            EXPECT_TRUE(fs::is_regular_file(CityDir() / upper)) << upper;
        }
        for (const char* meshName : {"_ROCK_H.x", "SKY1.x"}) {
            SCOPED_TRACE(meshName);
            const Mesh mesh = city.Load(meshName);
            ASSERT_NE(mesh.mesh, nullptr);
            EXPECT_LE(mesh.mesh->GetNumVertices(), 65535u);
            for (const gfx::xfile::XMaterial& m : mesh.materials) {
                // Every texture in the list: none is drawn with the ride's stand-in.
                EXPECT_NE(std::find(names.begin(), names.end(), m.TextureFilename), names.end()) << m.TextureFilename;
            }
        }
        const Mesh rock = city.Load("_ROCK_H.x");
        ASSERT_NE(rock.mesh, nullptr);
        EXPECT_EQ(rock.mesh->GetNumFaces(), 64u);
        std::vector<std::string> blended;
        for (const gfx::xfile::XMaterial& m : rock.materials)
            if (m.TextureFilename.starts_with("_a"))
                blended.push_back(m.TextureFilename);
        EXPECT_EQ(blended, std::vector<std::string> {"_aGLASS.BMP"});
        // Partial alpha dithered to the one bit the ride keeps: both kinds of texel, nothing
        // between (the OBJ's dissolve of 0.5 also thins the frame).
        const std::optional<gfx::d3dx::Image> glass = city.Texture("_aGLASS.BMP");
        ASSERT_TRUE(glass.has_value());
        const auto transparent =
            std::count_if(glass->pixels.begin(), glass->pixels.end(), [](std::uint32_t p) { return p >> 24 == 0; });
        const auto opaque =
            std::count_if(glass->pixels.begin(), glass->pixels.end(), [](std::uint32_t p) { return p >> 24 == 0xFF; });
        EXPECT_GT(transparent, 0);
        EXPECT_GT(opaque, 0);
        EXPECT_EQ(std::size_t(transparent + opaque), glass->pixels.size());

        // The 400 m ground's middle under the rider, its top face at the ground's height.
        const auto bounds = rock.Bounds();
        EXPECT_NEAR((bounds[0][0] + bounds[1][0]) / 2, kStartX, 0.01f);
        EXPECT_NEAR((bounds[0][2] + bounds[1][2]) / 2, kStartZ, 0.01f);
        EXPECT_NEAR(bounds[0][1], kGroundY, 0.01f);
        EXPECT_NEAR(bounds[1][0] - bounds[0][0], 400.0f, 0.01f);
        // Not mirrored: the glass wall (x -30..-10 and z -75 in the model) is ahead on the left.
        bool glassAheadLeft = false;
        for (std::uint32_t v = 0; v < rock.mesh->GetNumVertices(); ++v) {
            const auto p = rock.Position(v);
            glassAheadLeft = glassAheadLeft || (std::abs(p[0] - (kStartX - 30)) < 0.01f &&
                                                std::abs(p[2] - (kStartZ + 75)) < 0.01f && p[1] > kGroundY + 10);
        }
        EXPECT_TRUE(glassAheadLeft);
        EXPECT_NE(run.out.find("_aGLASS.BMP (blended"), std::string::npos) << run.out;
    }
}

// A marker at (10, 20, 5) in a small OBJ, over a ground quad: where it lands for each way
// of reading the model's axes, scale and start. The ride's scene has x right, y up and z
// forward; with y up the model's -z is forward, with z up its +y.
TEST_F(CityImport, TheModelIsTurnedScaledAndMovedSoItsStartLiesUnderTheRider)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("marker.obj"), "v -50 -50 0\nv 50 -50 0\nv 50 50 0\nv -50 50 0\n"
                                   "v 10 20 5\nv 11 20 5\nv 10 21 5\n"
                                   "f 1 2 3\nf 1 3 4\nf 5 6 7\n");
    struct Case {
        std::vector<std::string> options;
        std::array<float, 3> marker;  // in the city mesh's axes
    };
    // With y up the ground quad stands upright (its y runs up): the lowest point is -50.
    const Case cases[] = {
        {{"--up", "z", "--start", "0,0"}, {kStartX + 10, kGroundY + 5, kStartZ + 20}},
        {{"--up", "z", "--scale", "2", "--start", "10,0"}, {kStartX, kGroundY + 10, kStartZ + 40}},
        {{"--up", "z"}, {kStartX + 10, kGroundY + 5, kStartZ + 20}},
        {{"--up", "y", "--start", "0,0"}, {kStartX + 10, kGroundY + 20 + 50, kStartZ - 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const ToolRun run = ImportModel(Model("marker.obj"), c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
        ASSERT_NE(rock.mesh, nullptr);
        EXPECT_TRUE(rock.HasVertexAt(c.marker)) << run.out;
    }
}

// 90,000 vertices of a terrain with its own texture coordinate each: nothing to weld. Over
// a budget of triangles it is simplified to it, and the surface keeps the terrain's shape;
// --no-simplify refuses it.
TEST_F(CityImport, AModelOverTheBudgetIsSimplifiedToItOrRefused)
{
    Sample({"--dense", "300", "--format", "glb"});
    const ToolRun refused = ImportModel(Model("city.glb"), {"--no-simplify", "--max-triangles", "50000"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("178802 faces, over the budget of 50000"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(CityDir()));

    const ToolRun run = ImportModel(Model("city.glb"), {"--max-triangles=50000"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("90,000 vertices read, 90,000 after welding, simplified to"), std::string::npos) << run.out;
    const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    EXPECT_LE(rock.mesh->GetNumFaces(), 50000u);
    EXPECT_GT(rock.mesh->GetNumFaces(), 40000u);  // simplified to the budget, not far below it
    EXPECT_FALSE(City(CityDir()).File("TILES.TXT")) << "one mesh holds it: no tiles";
    // The script's terrain: y = 3 sin(x / 17) cos(z / 23) over 400 m, here with the model's
    // middle under the rider and z turned forward.
    const Heights heights(rock);
    const float groundUnderStart = *heights.At(kStartX, kStartZ);
    double worst = 0;
    for (float x = -180; x <= 180; x += 9)
        for (float z = -180; z <= 180; z += 9) {
            const std::optional<float> y = heights.At(kStartX + x, kStartZ - z);
            ASSERT_TRUE(y.has_value()) << x << ", " << z;
            const double expected = 3.0 * std::sin(x / 17.0) * std::cos(z / 23.0);
            worst = std::max(worst, std::abs(double(*y - groundUnderStart) - expected));
        }
    EXPECT_LT(worst, 0.3) << "the surface left the terrain by " << worst << " m";
    const ToolRun bad = ImportModel(Model("city.glb"), {"--max-triangles", "0"});
    EXPECT_EQ(bad.status, 2) << bad.err;
}

// The same terrain within the budget: cut into tiles whole, each a mesh the ride reads,
// every face of the model in one of them, the tile the rider starts on first, and the
// tile list naming the others.
TEST_F(CityImport, AModelOverTheVertexLimitIsCutIntoTilesWhole)
{
    Sample({"--dense", "300", "--format", "glb"});
    const ToolRun run = ImportModel(Model("city.glb"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("90,000 vertices read, 90,000 after welding; 178,802 faces"), std::string::npos) << run.out;
    const City city(CityDir());
    const std::optional<fs::path> list = city.File("TILES.TXT");
    ASSERT_TRUE(list.has_value());
    std::vector<std::string> names = {"_ROCK_H.x"};
    std::ifstream in(*list, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() != '#')
            names.push_back(line);
    }
    ASSERT_GE(names.size(), 2u) << "90,000 vertices need two tiles at least";
    EXPECT_NE(run.out.find("the city in " + std::to_string(names.size()) + " tiles"), std::string::npos) << run.out;
    std::vector<Mesh> tiles;
    std::set<std::array<long, 3>> centres;  // every face's centre, to a hundredth
    std::size_t faces = 0;
    for (std::size_t t = 0; t < names.size(); ++t) {
        if (t > 0) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "TILE%04zu.X", t);
            EXPECT_EQ(names[t], expected);
        }
        tiles.push_back(city.Load(names[t].c_str()));
        const Mesh& tile = tiles.back();
        ASSERT_NE(tile.mesh, nullptr) << names[t] << " does not load in the ride";
        ASSERT_EQ(tile.materials.size(), 1u);
        for (std::uint32_t f = 0; f < tile.mesh->GetNumFaces(); ++f) {
            std::array<long, 3> centre {};
            for (const std::uint16_t v : tile.Corners(f))
                for (int axis = 0; axis < 3; ++axis)
                    centre[std::size_t(axis)] += std::lround(tile.Position(v)[std::size_t(axis)] * 100.0f);
            EXPECT_TRUE(centres.insert(centre).second) << "a face in two tiles, or twice in " << names[t];
        }
        faces += tile.mesh->GetNumFaces();
    }
    EXPECT_EQ(faces, 178802u) << "every face of the model, none simplified away";
    // The rider starts on the first tile.
    const auto rock = tiles.front().Bounds();
    EXPECT_TRUE(rock[0][0] <= kStartX && kStartX <= rock[1][0] && rock[0][2] <= kStartZ && kStartZ <= rock[1][2]);
    // Together the tiles are the terrain, with no hole at their seams.
    std::vector<Heights> heights;
    heights.reserve(tiles.size());
    for (const Mesh& tile : tiles)
        heights.emplace_back(tile);
    const auto at = [&](float x, float z) {
        std::optional<float> lowest;
        for (const Heights& h : heights)
            if (const std::optional<float> y = h.At(x, z))
                lowest = lowest ? std::min(*lowest, *y) : *y;
        return lowest;
    };
    const float groundUnderStart = *at(kStartX, kStartZ);
    for (float x = -190; x <= 190; x += 3.7f)
        for (float z = -190; z <= 190; z += 3.7f) {
            const std::optional<float> y = at(kStartX + x, kStartZ - z);
            ASSERT_TRUE(y.has_value()) << "a hole at " << x << ", " << z;
            EXPECT_NEAR(*y - groundUnderStart, 3.0 * std::sin(x / 17.0) * std::cos(z / 23.0), 0.01);
        }
}

// Each refused input: a message that says why, exit status 1, and the city that was there
// before left as it was.
TEST_F(CityImport, AnInputThatCannotBeImportedWritesNothing)
{
    Sample({});
    ASSERT_EQ(ImportModel(Model("city.gltf")).status, 0);
    const std::string before = ReadText(CityDir() / "_ROCK_H.x");

    fs::create_directories(scratch.Path() / "bad");
    const fs::path bad = scratch.Path() / "bad";
    WriteSample(bad / "missing", {"--missing-texture"}, scratch.Path());
    WriteText(bad / "broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [");
    WriteText(bad / "empty.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": []}]}");
    WriteText(bad / "noise.obj", std::string(64, '\x01'));
    WriteText(bad / "nan.obj", "v 0 0 nan\nv 1 0 nan\nv 0 0 1\nf 1 2 3\n");
    WriteText(bad / "huge.obj", "v 0 0 0\nv 1e38 0 0\nv 0 0 1\nf 1 2 3\n");
    struct Case {
        fs::path model;
        std::vector<std::string> options;
        const char* said;
    };
    const Case cases[] = {
        {bad / "missing" / "city.gltf", {"--strict"}, "facade.png"},
        {bad / "broken.gltf", {}, "cannot read"},
        {bad / "empty.gltf", {}, "empty scene"},
        {bad / "noise.obj", {}, "cannot read"},
        {bad / "nowhere.gltf", {}, "no such file"},
        {bad / "nan.obj", {}, "no triangles whose coordinates are numbers"},
        {bad / "huge.obj", {"--scale", "100"}, "too large for the ride"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.filename().string());
        const ToolRun run = ImportModel(c.model, c.options);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(ReadText(CityDir() / "_ROCK_H.x"), before);
        ExpectNoLeftovers();
    }
}

// A separate opacity map (OBJ's map_d) gives the alpha: white shows, black is cut out.
TEST_F(CityImport, AnOpacityMapOfItsOwnCutsTheTextureOut)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("quads.obj"), QuadsObj(1));
    WriteText(Model("quads.mtl"), "newmtl m0\nKd 1 1 1\nmap_Kd leaf.bmp\nmap_d leaf_mask.bmp\n");
    WriteBytes(Model("leaf.bmp"),
               bmp_fixture::TrueColour(2, 2, 24, {0xFF208020u, 0xFF208020u, 0xFF30A030u, 0xFF30A030u}));
    WriteBytes(Model("leaf_mask.bmp"),
               bmp_fixture::TrueColour(2, 2, 24, {0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu}));
    const ToolRun run = ImportModel(Model("quads.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    const City city(CityDir());
    const Mesh rock = city.Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    ASSERT_EQ(rock.materials.size(), 1u);
    EXPECT_EQ(rock.materials[0].TextureFilename, "_aLEAF.BMP");
    const std::optional<gfx::d3dx::Image> leaf = city.Texture("_aLEAF.BMP");
    ASSERT_TRUE(leaf.has_value());
    EXPECT_EQ(leaf->pixels, (std::vector<std::uint32_t> {0xFF208020u, 0x00208020u, 0x0030A030u, 0xFF30A030u}));
}

// The ride's table takes 1,024 textures: a city of 1,024 and the sky's one more is refused
// before anything is written (without the ground plane's, which would be one more still).
TEST_F(CityImport, MoreTexturesThanTheTableTakesAreRefused)
{
    constexpr std::size_t kCount = 1024;
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("quads.obj"), QuadsObj(kCount));
    std::string mtl;
    for (std::size_t i = 0; i < kCount; ++i) {
        mtl += "newmtl m" + std::to_string(i) + "\nmap_Kd t" + std::to_string(i) + ".bmp\n";
        WriteBytes(Model(("t" + std::to_string(i) + ".bmp").c_str()),
                   bmp_fixture::TrueColour(1, 1, 24, {0xFF000000u | std::uint32_t(i)}));
    }
    WriteText(Model("quads.mtl"), mtl);
    const ToolRun run = ImportModel(Model("quads.obj"), {"--no-ground"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("1,025 textures"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(CityDir()));
    ExpectNoLeftovers();
}

// A new import replaces the old city's files but keeps what rides wrote there.
TEST_F(CityImport, ImportingAgainKeepsTheRidesRecordAndSnapshot)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("quads.obj"), QuadsObj(1));
    WriteText(Model("quads.mtl"), "newmtl m0\nmap_Kd first.bmp\n");
    WriteBytes(Model("first.bmp"), bmp_fixture::TrueColour(1, 1, 24, {0xFF102030u}));
    ASSERT_EQ(ImportModel(Model("quads.obj")).status, 0);
    ASSERT_TRUE(fs::exists(CityDir() / "FIRST.BMP"));
    WriteText(CityDir() / "config.dat", std::string(46, 'r'));
    WriteText(CityDir() / "zz.bmp", "snapshot");

    WriteText(Model("quads.mtl"), "newmtl m0\nmap_Kd second.bmp\n");
    WriteBytes(Model("second.bmp"), bmp_fixture::TrueColour(1, 1, 24, {0xFF405060u}));
    const ToolRun run = ImportModel(Model("quads.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(CityDir() / "SECOND.BMP"));
    EXPECT_FALSE(fs::exists(CityDir() / "FIRST.BMP"));
    EXPECT_EQ(ReadText(CityDir() / "config.dat"), std::string(46, 'r'));
    EXPECT_EQ(ReadText(CityDir() / "zz.bmp"), "snapshot");
    ExpectNoLeftovers();
}

// A command line the tool cannot follow: the reason, the usage, exit status 2.
TEST_F(CityImport, AWrongCommandLineSaysWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"city.gltf"}, "no output directory"},
        {{"-o", "out"}, "no city model"},
        {{"city.gltf", "-o", "out", "--up", "x"}, "--up: y or z"},
        {{"city.gltf", "-o", "out", "--start", "12"}, "--start: two numbers"},
        {{"city.gltf", "-o", "out", "--scale", "0"}, "--scale: a number above 0"},
        {{"city.gltf", "-o", "out", "--sky-colour", "blue"}, "RRGGBB"},
        {{"city.gltf", "-o", "out", "--max-triangles", "many"}, "--max-triangles: a whole number above 0"},
        {{"city.gltf", "-o", "out", "--max-triangles=-5"}, "--max-triangles: a whole number above 0"},
        {{"city.gltf", "-o", "out", "--max-triangles", "1e6"}, "--max-triangles: a whole number above 0"},
        {{"city.gltf", "-o", "out", "--fast"}, "unknown option --fast"},
        {{"city.gltf", "-o", "out", "--max-triangles", "0"}, "--max-triangles: a whole number above 0"},
        {{"city.gltf", "-o", "out", "--max-triangles=1e6"}, "--max-triangles: a whole number above 0"},
        {{"city.gltf", "-o", "out", "--no-ground=yes"}, "unknown option --no-ground"},
        {{"a.gltf", "b.gltf", "-o", "out"}, "one city at a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = Import(c.args, scratch.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: kestrane-import"), std::string::npos);
    }
    const ToolRun help = Import({"--help"}, scratch.Path());
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--no-simplify", "--no-ground", "--strict", "--max-triangles N"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const ToolRun version = Import({"--version"}, scratch.Path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestrane-import " KESTRANE_VERSION "\n");
}

// FBX as assimp's own exporter writes the sample. This version of assimp cannot read
// that file back: it crashes in its reader. The tool then says so and leaves the old city
// as it was; a version that reads it imports the whole city.
TEST_F(CityImport, AnFbxFileIsImportedOrRefusedButNeverCrashesTheTool)
{
    Sample({"--format", "glb"});
    ASSERT_EQ(ImportModel(Model("city.glb")).status, 0);
    const std::string before = ReadText(CityDir() / "_ROCK_H.x");
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(Model("city.glb").string(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(scene, "fbxa", Model("city.fbx").string()), AI_SUCCESS) << exporter.GetErrorString();

    const ToolRun run = ImportModel(Model("city.fbx"));
    ExpectNoLeftovers();
    if (run.status == 0) {
        const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
        ASSERT_NE(rock.mesh, nullptr);
        EXPECT_EQ(rock.mesh->GetNumFaces(), 64u);
        return;
    }
    EXPECT_EQ(run.status, 1) << run.err;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer reports the library's fault itself and exits 1
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
#endif
    EXPECT_EQ(ReadText(CityDir() / "_ROCK_H.x"), before);
}

// Ctrl+C while a large model is read or written: the tool ends by the signal, and the old
// city is there as it was (or, had it just finished, the new one), with nothing of a
// half-written one beside it.
TEST_F(CityImport, AnInterruptedImportLeavesTheOldCityOrTheNewOne)
{
    Sample({"--dense", "300", "--format", "obj"});
    fs::create_directories(scratch.Path() / "small");
    WriteText(scratch.Path() / "small" / "quads.obj", QuadsObj(1));
    WriteText(scratch.Path() / "small" / "quads.mtl", "newmtl m0\nKd 0.5 0.5 0.5\n");
    ASSERT_EQ(ImportModel(scratch.Path() / "small" / "quads.obj").status, 0);
    const std::string before = ReadText(CityDir() / "_ROCK_H.x");
    for (const int afterMs : {100, 300, 600}) {
        SCOPED_TRACE(afterMs);
        Child tool({KESTRANE_IMPORT_TOOL, Model("city.obj").string(), "-o", Output().string()}, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        tool.Signal(SIGINT);
        const int status = tool.WaitForExit(std::chrono::seconds(60));
        EXPECT_TRUE(status == 128 + SIGINT || status == 0) << status;
        ExpectNoLeftovers();
        const std::string now = ReadText(CityDir() / "_ROCK_H.x");
        EXPECT_TRUE(now == before || (status == 0 && now.size() > before.size()));
    }
}

// A texture larger than the ride should hold is halved down to 2,048 texels a side.
TEST_F(CityImport, AHugeTextureIsScaledDown)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("quads.obj"), QuadsObj(1));
    WriteText(Model("quads.mtl"), "newmtl m0\nmap_Kd wide.bmp\n");
    std::vector<std::uint32_t> texels(4100 * 4, 0xFF808080u);
    texels[0] = 0xFFFFFFFFu;  // averaged away with its neighbours
    WriteBytes(Model("wide.bmp"), bmp_fixture::TrueColour(4100, 4, 24, texels));
    const ToolRun run = ImportModel(Model("quads.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  wide.bmp (scaled down from 4100 x 4) -> WIDE.BMP\n"), std::string::npos) << run.out;
    const std::optional<gfx::d3dx::Image> wide = City(CityDir()).Texture("WIDE.BMP");
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->width, 1025u);
    EXPECT_EQ(wide->height, 1u);
    // Two halvings of 2 x 2 averages: (255 + 3 x 128) / 4 = 160, then (160 + 3 x 128) / 4 = 136.
    EXPECT_EQ(wide->pixels[0], 0xFF888888u);
}

// The sky: a model of its own moved with the city (here a marker at the model's origin,
// above the start), or a box of one colour around the city.
TEST_F(CityImport, TheSkyIsTheModelGivenOrABoxAroundTheCity)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("ground.obj"), "v -50 0 50\nv 50 0 50\nv 50 0 -50\nv -50 0 -50\nf 1 2 3\nf 1 3 4\n");
    WriteText(Model("sky.obj"), "v 0 100 0\nv 1 100 0\nv 0 100 1\nf 1 2 3\n");
    // Scene (1118, 100, 0) in the sky mesh's axes, which the ride places at (0, -1000, 10000).
    const std::array<float, 3> skyMarker = {1118, 100 + 1000, 0 - 10000};

    ToolRun run = ImportModel(Model("ground.obj"), {"--sky", Model("sky.obj").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Mesh sky = City(CityDir()).Load("SKY1.x");
    ASSERT_NE(sky.mesh, nullptr);
    EXPECT_EQ(sky.mesh->GetNumFaces(), 1u);
    EXPECT_TRUE(sky.HasVertexAt(skyMarker));

    run = ImportModel(Model("ground.obj"), {"--sky-colour", "336699"});
    ASSERT_EQ(run.status, 0) << run.err;
    const City city(CityDir());
    const Mesh box = city.Load("SKY1.x");
    ASSERT_NE(box.mesh, nullptr);
    ASSERT_EQ(box.materials.size(), 1u);
    const std::optional<gfx::d3dx::Image> colour = city.Texture(box.materials[0].TextureFilename);
    ASSERT_TRUE(colour.has_value());
    EXPECT_TRUE(
        std::all_of(colour->pixels.begin(), colour->pixels.end(), [](std::uint32_t p) { return p == 0xFF336699u; }));
    // Around the start, in the scene: the box's middle over the city's, wider than the ride's 60,000.
    const auto bounds = box.Bounds();
    EXPECT_LT(bounds[0][0], 1118 - 60000.0f + 1);
    EXPECT_GT(bounds[1][0], 1118 + 60000.0f - 1);
    EXPECT_LT(bounds[0][2] + 10000.0f, -60000.0f + 1);
    EXPECT_GT(bounds[1][2] + 10000.0f, 60000.0f - 1);
}

// Faces with a corner that is not a number are left out, and the summary says so; the
// rest of the model is imported, placed by its real points only: the 1 m triangle left
// is small, so it is shown from in front, its middle on the rider's line of sight.
TEST_F(CityImport, FacesWhoseCoordinatesAreNotNumbersAreLeftOut)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("part.obj"), "v 0 0 0\nv 1 0 nan\nv 0 0 -1\nv 1 0 -1\nv inf 0 0\nf 1 3 4\nf 1 2 3\nf 5 1 3\n");
    const ToolRun run = ImportModel(Model("part.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2 faces left out"), std::string::npos) << run.out;
    const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    EXPECT_EQ(rock.mesh->GetNumFaces(), 1u);
    const auto bounds = rock.Bounds();
    EXPECT_NEAR((bounds[0][0] + bounds[1][0]) / 2, kStartX, 0.01f);
    EXPECT_NEAR(bounds[1][2] - bounds[0][2], 1.0f, 0.01f);
    EXPECT_GT(bounds[0][2], kStartZ - 20) << "in front of the camera, 20 m behind the rider";
    EXPECT_LT(bounds[1][2], kStartZ + 30) << "nearer than where the camera looks";
}

// A node named start (or one of its other names) puts the rider on it, looking along its
// forward axis (-z with y up): here turned a quarter about y, so that the rider looks
// along the model's -x, its right along -z. Markers ahead of the node and to its right
// land ahead of the rider and to its right.
TEST_F(CityImport, AStartNodeGivesTheRidersPlaceAndHeading)
{
    fs::create_directories(scratch.Path() / "model");
    const float s = std::sqrt(0.5f);
    const std::vector<std::array<float, 3>> points = {
        {-100, 0, -100}, {-100, 0, 100}, {100, 0, 100},  // ground, both halves
        {-100, 0, -100}, {100, 0, 100},  {100, 0, -100},
        {20, 3, 40},     {20.5f, 3, 40}, {20, 3, 40.5f},  // 10 m ahead of the node, 3 m up
        {30, 4, 35},     {30.5f, 4, 35}, {30, 4, 35.5f},  // 5 m to its right, 4 m up
    };
    for (const char* name : {"start", "kestrane_start", "START"}) {
        SCOPED_TRACE(name);
        const std::string node = "{\"name\":\"" + std::string(name) + "\",\"translation\":[30,0,40],\"rotation\":[0," +
                                 std::to_string(s) + ",0," + std::to_string(s) + "]}";
        WriteText(Model("marked.gltf"), GltfWithNodes(points, {node}));
        const ToolRun run = ImportModel(Model("marked.gltf"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("at the model's node '" + std::string(name) + "'"), std::string::npos) << run.out;
        const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
        ASSERT_NE(rock.mesh, nullptr);
        EXPECT_TRUE(rock.HasVertexAt({kStartX, kGroundY + 3, kStartZ + 10})) << "ahead";
        EXPECT_TRUE(rock.HasVertexAt({kStartX + 5, kGroundY + 4, kStartZ})) << "on the right";
    }
    // --start wins over the node: the rider stands at the model's origin, looking along -z.
    const ToolRun given = ImportModel(Model("marked.gltf"), {"--start", "0,0"});
    ASSERT_EQ(given.status, 0) << given.err;
    const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    EXPECT_TRUE(rock.HasVertexAt({kStartX + 20, kGroundY + 3, kStartZ - 40}));
}

// A building with no ground of its own: the rider starts in front of it, not inside it,
// standing still, and a ground plane lies under it in the sky mesh as far as the sky
// reaches; --no-ground leaves the plane out. A model with its own ground gets none.
TEST_F(CityImport, AModelWithoutGroundIsShownFromOutsideOverAPlane)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("box.mtl"), "newmtl box\nKd 0.8 0.2 0.2\n");
    WriteText(Model("building.obj"), BoxObj(-10, -10, 10, 10, 30));
    const auto groundMaterials = [](const Mesh& sky) {
        return std::count_if(sky.materials.begin(), sky.materials.end(),
                             [](const gfx::xfile::XMaterial& m) { return m.TextureFilename.starts_with("GROUND"); });
    };

    const ToolRun run = ImportModel(Model("building.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("in front of the model"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a plane lies under it"), std::string::npos) << run.out;
    EXPECT_EQ(StartingSpeed(CityDir()), 0.0f);
    const City city(CityDir());
    const Mesh rock = city.Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    const auto b = rock.Bounds();
    EXPECT_NEAR((b[0][0] + b[1][0]) / 2, kStartX, 0.01f);
    EXPECT_NEAR(b[0][1], kGroundY, 0.01f) << "on the ground";
    EXPECT_GT(b[0][2], kStartZ - 20) << "wholly ahead of the camera, 20 m behind the rider";
    const Mesh sky = city.Load("SKY1.x");
    ASSERT_NE(sky.mesh, nullptr);
    EXPECT_EQ(groundMaterials(sky), 1);
    // The plane at the start's ground (sky axes: the ride puts the sky 1,000 m lower),
    // reaching far beyond the building both ways.
    const float planeY = 0 + 1000;
    float nearest = 1e9f, farthest = 0;
    for (std::uint32_t v = 0; v < sky.mesh->GetNumVertices(); ++v) {
        const auto p = sky.Position(v);
        if (std::abs(p[1] - planeY) < 0.01f) {
            nearest = std::min(nearest, std::abs(p[0] - 1118));
            farthest = std::max(farthest, std::abs(p[0] - 1118));
        }
    }
    EXPECT_LT(nearest, 20.0f);
    EXPECT_GT(farthest, 10000.0f);

    const ToolRun bare = ImportModel(Model("building.obj"), {"--no-ground"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    const Mesh bareSky = City(CityDir()).Load("SKY1.x");
    ASSERT_NE(bareSky.mesh, nullptr);
    EXPECT_EQ(groundMaterials(bareSky), 0);
    EXPECT_LT(bareSky.mesh->GetNumFaces(), sky.mesh->GetNumFaces());

    // The same building on a ground of its own, 200 m across: no plane, and the rider
    // starts on that ground at the shipped speed, outside the building.
    WriteText(Model("grounded.obj"),
              BoxObj(-10, -10, 10, 10, 30) + "v -100 0 -100\nv -100 0 100\nv 100 0 100\nv 100 0 -100\nf 12 11 10 9\n");
    const ToolRun grounded = ImportModel(Model("grounded.obj"));
    ASSERT_EQ(grounded.status, 0) << grounded.err;
    EXPECT_EQ(groundMaterials(City(CityDir()).Load("SKY1.x")), 0);
    EXPECT_EQ(StartingSpeed(CityDir()), 10.0f);
    EXPECT_NE(grounded.out.find("open ground"), std::string::npos) << grounded.out;
    const Mesh groundedRock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(groundedRock.mesh, nullptr);
    const Heights heights(groundedRock);
    EXPECT_NEAR(heights.At(kStartX, kStartZ).value_or(-1), kGroundY, 0.01f) << "on the ground, not on the roof";
}

// OBJ and FBX say nothing of (or may misstate) their unit: a model this size is most
// likely in millimetres or centimetres, and the warning names the scale that fixes it.
// An FBX's own unit is applied: here millimetres, so the 1,000-unit quad is 1 m wide.
TEST_F(CityImport, AModelTooLargeForMetresIsWarnedOfAndAnFbxUnitIsApplied)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("box.mtl"), "newmtl box\nKd 0.5 0.5 0.5\n");
    struct Case {
        const char* file;
        float height;
        std::vector<std::string> options;
        const char* warned;  // none: no warning
    };
    const Case cases[] = {
        {"tower_mm.obj", 30000, {}, "--scale 0.001"},
        {"tower_cm.obj", 3000, {}, "--scale 0.01"},
        {"tower_scaled.obj", 30000, {"--scale", "0.001"}, nullptr},
        {"tower_m.obj", 30, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteText(Model(c.file), BoxObj(-c.height / 3, -c.height / 3, c.height / 3, c.height / 3, c.height));
        const ToolRun run = ImportModel(Model(c.file), c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.warned)
            EXPECT_NE(run.err.find(c.warned), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err.find("--scale"), std::string::npos) << run.err;
    }

    WriteText(Model("quad.fbx"), "; FBX 7.4.0 project file\n"
                                 "FBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 7400\n}\n"
                                 "GlobalSettings:  {\n Version: 1000\n Properties70:  {\n"
                                 "  P: \"UnitScaleFactor\", \"double\", \"Number\", \"\",0.1\n }\n}\n"
                                 "Objects:  {\n"
                                 " Geometry: 1000, \"Geometry::quad\", \"Mesh\" {\n"
                                 "  Vertices: *12 {\n   a: 0,0,0,1000,0,0,1000,0,-1000,0,0,-1000\n  }\n"
                                 "  PolygonVertexIndex: *4 {\n   a: 0,1,2,-4\n  }\n }\n"
                                 " Model: 2000, \"Model::quad\", \"Mesh\" {\n  Version: 232\n }\n"
                                 "}\n"
                                 "Connections:  {\n C: \"OO\",2000,0\n C: \"OO\",1000,2000\n}\n");
    const ToolRun fbx = ImportModel(Model("quad.fbx"));
    ASSERT_EQ(fbx.status, 0) << fbx.err;
    EXPECT_NE(fbx.out.find("the model is 1.00 m wide, 1.00 m deep"), std::string::npos) << fbx.out;
    const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    const auto b = rock.Bounds();
    EXPECT_NEAR(b[1][0] - b[0][0], 1.0f, 0.001f);
}

// An untextured material is split by the way its faces point: the box's top, its sides
// and its underside each get a copy of the colour shaded darker (and lowered for the
// ride's lights, which would clip them all to one), the top the brightest, the underside
// the darkest; a textured material is left as it is.
TEST_F(CityImport, UntexturedFacesAreShadedByTheWayTheyPoint)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("box.mtl"), "newmtl box\nKd 0.8 0.6 0.4\nnewmtl wood\nmap_Kd wood.bmp\n");
    WriteBytes(Model("wood.bmp"), bmp_fixture::TrueColour(1, 1, 24, {0xFF804020u}));
    WriteText(Model("box.obj"), BoxObj(-100, -100, 100, 100, 20) +
                                    "usemtl wood\nvt 0 0\nv 0 30 0\nv 1 30 0\nv 1 30 -1\nf 9/1 10/1 11/1\n");
    const ToolRun run = ImportModel(Model("box.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    // The colour each face is drawn with, by the way it points in the mesh (y up).
    std::map<std::string, float> redOf;
    for (std::uint32_t f = 0; f < rock.mesh->GetNumFaces(); ++f) {
        const auto c = rock.Corners(f);
        const auto a = rock.Position(c[0]), b = rock.Position(c[1]), d = rock.Position(c[2]);
        const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, g[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        // The mesh's front faces run clockwise (left-handed axes): the outward normal is g x e.
        const float n[3] = {g[1] * e[2] - g[2] * e[1], g[2] * e[0] - g[0] * e[2], g[0] * e[1] - g[1] * e[0]};
        const gfx::xfile::XMaterial& m = rock.materials[x_mesh_probe::AttributeOf(*rock.mesh, f)];
        if (!m.TextureFilename.empty()) {
            EXPECT_EQ(m.TextureFilename, "WOOD.BMP");
            EXPECT_FLOAT_EQ(m.MatD3D.Diffuse.r, 1.0f);
            continue;
        }
        const std::string way =
            std::abs(n[1]) > std::abs(n[0]) && std::abs(n[1]) > std::abs(n[2])
                ? (n[1] > 0 ? "top" : "bottom")
                : (std::abs(n[0]) > std::abs(n[2]) ? (n[0] > 0 ? "+x" : "-x") : (n[2] > 0 ? "+z" : "-z"));
        if (redOf.contains(way)) {
            EXPECT_FLOAT_EQ(redOf[way], m.MatD3D.Diffuse.r) << way << ": both halves alike";
        }
        redOf[way] = m.MatD3D.Diffuse.r;
        EXPECT_NEAR(m.MatD3D.Diffuse.g / m.MatD3D.Diffuse.r, 0.75f, 0.02f) << way << ": the same hue";
    }
    ASSERT_EQ(redOf.size(), 6u);
    std::set<int> levels;
    for (const auto& [way, red] : redOf)
        levels.insert(int(std::lround(red * 100)));
    EXPECT_EQ(levels.size(), 6u) << "six facings, six shades";
    EXPECT_NEAR(redOf["top"], 0.8f / 2.5f, 0.01f);
    for (const auto& [way, red] : redOf) {
        EXPECT_LE(red, redOf["top"]) << way;
        EXPECT_GE(red, redOf["bottom"]) << way;
    }
}

// Texture paths as exporters write them: a Windows path whose folders are not here finds
// the file by its name beside the model, or in a textures folder beside it, in another
// case; an
// emissive-only material shows its glow; a texture not there at all leaves its material
// to its colour with a warning naming both, and --strict refuses the model.
TEST_F(CityImport, TexturesAreFoundWhereTheyAreKeptOrTheMaterialsColourIsUsed)
{
    fs::create_directories(scratch.Path() / "model" / "Textures");
    WriteText(Model("quads.obj"), QuadsObj(4));
    WriteText(Model("quads.mtl"), "newmtl m0\nmap_Kd D:\\projects\\city\\maps\\Wood.PNG\n"
                                  "newmtl m1\nKd 0 0 0\nmap_Ke screen.bmp\n"
                                  "newmtl m2\nKd 0.2 0.4 0.6\nmap_Kd C:\\gone\\brick.png\n"
                                  "newmtl m3\nmap_Kd C:\\Users\\me\\Desktop\\Bark.BMP\n");
    WriteBytes(scratch.Path() / "model" / "Textures" / "wood.png",
               bmp_fixture::TrueColour(1, 1, 24, {0xFF806040u}));  // a BMP under any name decodes
    WriteBytes(Model("screen.bmp"), bmp_fixture::TrueColour(1, 1, 24, {0xFF20C0F0u}));
    WriteBytes(Model("bark.bmp"), bmp_fixture::TrueColour(1, 1, 24, {0xFF503010u}));

    const ToolRun run = ImportModel(Model("quads.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("material 'm2'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("C:\\gone\\brick.png"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Wood.PNG"), std::string::npos) << run.err;
    const City city(CityDir());
    const Mesh rock = city.Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    std::set<std::string> textures;
    bool colourKept = false;
    for (const gfx::xfile::XMaterial& m : rock.materials) {
        textures.insert(m.TextureFilename);
        // Shaded for the way the quad points, the hue kept.
        const D3DCOLORVALUE& d = m.MatD3D.Diffuse;
        colourKept = colourKept || (m.TextureFilename.empty() && d.r > 0 && std::abs(d.g / d.r - 2) < 0.05f &&
                                    std::abs(d.b / d.r - 3) < 0.05f);
    }
    EXPECT_TRUE(textures.contains("WOOD.BMP"));
    EXPECT_TRUE(textures.contains("BARK.BMP"));
    EXPECT_TRUE(textures.contains("SCREEN.BMP"));
    EXPECT_TRUE(colourKept) << "m2 drawn with its colour, 0.2 0.4 0.6";
    const std::optional<gfx::d3dx::Image> screen = city.Texture("SCREEN.BMP");
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->pixels[0], 0xFF20C0F0u) << "the glow as it is, not darkened by the black base colour";

    const ToolRun strict = ImportModel(Model("quads.obj"), {"--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("brick.png"), std::string::npos) << strict.err;
}

// A block of nine buildings 30 m square with 20 m streets between them and no ground:
// the middle of the model is the middle building's roof, open to the sky and level, but
// the rider starts down on a street, on the plane laid under the buildings.
TEST_F(CityImport, ABlockWithoutGroundIsRiddenFromAStreetNotFromARoof)
{
    fs::create_directories(scratch.Path() / "model");
    WriteText(Model("box.mtl"), "newmtl box\nKd 0.6 0.6 0.6\n");
    std::string obj = "mtllib box.mtl\nusemtl box\n";
    int first = 1;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            const float x0 = float(i) * 50 - 15, z0 = float(j) * 50 - 15, x1 = x0 + 30, z1 = z0 + 30;
            for (const float y : {0.0f, 25.0f})
                for (const auto& [x, z] :
                     {std::pair {x0, z0}, std::pair {x1, z0}, std::pair {x1, z1}, std::pair {x0, z1}})
                    obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
            const auto f = [&](std::initializer_list<int> corners) {
                obj += "f";
                for (const int c : corners)
                    obj += " " + std::to_string(first + c - 1);
                obj += "\n";
            };
            f({1, 2, 3, 4});
            f({5, 8, 7, 6});
            f({1, 5, 6, 2});
            f({2, 6, 7, 3});
            f({3, 7, 8, 4});
            f({4, 8, 5, 1});
            first += 8;
        }
    WriteText(Model("block.obj"), obj);
    const ToolRun run = ImportModel(Model("block.obj"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("open ground"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a plane lies under it"), std::string::npos) << run.out;
    const Mesh rock = City(CityDir()).Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    EXPECT_NEAR(rock.Bounds()[0][1], kGroundY, 0.01f) << "the buildings' feet on the start's ground";
    const Heights heights(rock);
    EXPECT_FALSE(heights.At(kStartX, kStartZ).has_value()) << "no roof under the rider";
}

}  // namespace
