// The city that the build generates into 3d-city/: the shipped settings, the map list, that
// every texture decodes, that both meshes load within the loader's limits with textures
// from the list, that the rider starts on a road, and that the sky encloses the city.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/host/files.h"
#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/d3dx/image_file.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/xfile/x_mesh.h"
#include "settings/settings_record.h"

namespace {

namespace fs = std::filesystem;

// A directory compiled in wins and the environment is then not consulted. Without one, the
// variable of the same name is tried at run time, and last the build tree's default place.
fs::path CityDir()
{
#ifdef KESTRANE_CITY_DIR
    return KESTRANE_CITY_DIR;
#else
    if (const char* dir = std::getenv("KESTRANE_CITY_DIR"))
        return dir;
    return fs::path(KESTRANE_SOURCE_DIR) / "build/3d-city";
#endif
}

using testkit::ReadBytes;

// Where the ride places the meshes' origins, in scene axes.
constexpr std::array<float, 3> kRockPlacement = {250, -200, -200};
constexpr std::array<float, 3> kSkyPlacement = {0, -1000, 10000};
// Edge length of the ground square that the city must nearly fill: the sky test asks for more than
// nine tenths of it, about 4821, along x and z.
constexpr float kCellSize = 5357;
constexpr float kFarPlane = 150000;
// The rider's start in the rock's axes: scene (1118, 0, 0), on the ground.
constexpr float kStartX = 1118 - 250, kStartZ = 0 + 200, kGroundY = 0 + 200;

// Starts inside out, lo at the largest float and hi at the lowest, so the first vertex sets both.
// The low end needs lowest(), because min() of a float is the smallest positive value and would
// hide negative coordinates. With no vertices, lo stays above hi.
struct Box {
    std::array<float, 3> lo = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::max()};
    std::array<float, 3> hi = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::lowest()};
};

// A loaded mesh with its materials. The accessors dereference the mesh without a check, so each
// test asserts that it is not null first.
struct LoadedMesh {
    std::unique_ptr<gfx::xfile::XMesh> mesh;
    std::vector<gfx::xfile::XMaterial> materials;

    std::array<float, 3> Position(std::uint32_t vertex) const { return x_mesh_probe::VertexOf(*mesh, vertex).position; }
    // Faces are triples in the index buffer: face 2 has its corners at indices 6, 7 and 8. The
    // results are vertex numbers to hand to Position.
    std::array<std::uint16_t, 3> Corners(std::uint32_t face) const
    {
        return {x_mesh_probe::IndexAt(*mesh, face * 3u), x_mesh_probe::IndexAt(*mesh, face * 3u + 1),
                x_mesh_probe::IndexAt(*mesh, face * 3u + 2)};
    }
    // The number returned is used as an index into materials.
    std::uint32_t Attribute(std::uint32_t face) const { return x_mesh_probe::AttributeOf(*mesh, face); }
    // The box is in the mesh's own axes; the mesh's placement has to be added before it can be
    // compared with another mesh.
    Box Bounds() const
    {
        Box box;
        for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v)
            for (int axis = 0; axis < 3; ++axis) {
                box.lo[axis] = std::min(box.lo[axis], Position(v)[axis]);
                box.hi[axis] = std::max(box.hi[axis], Position(v)[axis]);
            }
        return box;
    }
};

class ShippedCity : public ::testing::Test {
protected:
    // A build that names the city directory promises that it exists, so its absence is a failure.
    // Otherwise the city may simply not have been generated, and the tests are skipped.
    void SetUp() override
    {
        dir = CityDir();
        if (!fs::is_directory(dir)) {
#ifdef KESTRANE_CITY_DIR
            FAIL() << "no generated city at " << dir;
#else
            GTEST_SKIP() << "no generated city at " << dir << " (set KESTRANE_CITY_DIR)";
#endif
        }
    }

    // The names after the count, one a line, CR and LF both taken as line ends.
    std::vector<std::string> MapListLines() const
    {
        std::ifstream file(dir / "MAPLST.TXT", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Blank lines are dropped, so a trailing line end adds no name. A file that cannot be
            // opened gives an empty list.
            if (!line.empty())
                lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> TextureNames() const
    {
        std::vector<std::string> lines = MapListLines();
        // Drops the count line; erasing from an empty list would be undefined.
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }
    LoadedMesh Load(const char* name) const
    {
        LoadedMesh loaded;
        loaded.mesh = gfx::xfile::XMesh::LoadFromFile(dir / name, loaded.materials);
        return loaded;
    }
    std::optional<gfx::d3dx::Image> Decode(const std::string& name) const
    {
        return gfx::d3dx::DecodeImage(ReadBytes(dir / name));
    }

    fs::path dir;
};

TEST_F(ShippedCity, DefaultSettingsAreTheShippedValues)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / kDefaultFileName);
    // Has to stop the test on a mismatch: the copy below reads a whole record from these bytes.
    ASSERT_EQ(bytes.size(), sizeof(SettingsRecord));
    SettingsRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    // The unary plus hands the macro a temporary copy of the value, since EXPECT_EQ binds its
    // arguments by reference.
    EXPECT_EQ(+record.ScreenWidth, 1024);
    EXPECT_EQ(+record.ScreenHeight, 768);
    EXPECT_EQ(+record.ScreenFormat, 22);
    EXPECT_EQ(+record.AntiAliasLevel, 0);
    EXPECT_EQ(+record.Anisotropic, 0);
    EXPECT_EQ(+record.ShadowMode, 0);
    EXPECT_EQ(+record.Speed, 10.0f);
    EXPECT_EQ(+record.ViewMode, 1);
    EXPECT_TRUE(std::all_of(std::begin(record.Padding), std::end(record.Padding), [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(record.Reserved), std::end(record.Reserved), [](auto b) { return b == 0; }));
}

TEST_F(ShippedCity, MapListCountsItsNamesAndPutsPlumEighth)
{
    const std::vector<std::string> lines = MapListLines();
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> names = TextureNames();
    // Compared as text, so a count with a leading zero or a trailing space fails too.
    EXPECT_EQ(lines.front(), std::to_string(names.size()));
    // Guards the index 7 below, which is the eighth name counted from zero.
    ASSERT_GT(names.size(), 7u);
    EXPECT_EQ(names[7], "plum0.bmp");
    // The two other names the ride colour-keys, matched exactly as it matches them.
    EXPECT_NE(std::find(names.begin(), names.end(), "whiteb0.bmp"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "_afence.bmp"), names.end());
    for (const std::string& name : names)
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](unsigned char c) { return std::isupper(c); })) << name;
}

TEST_F(ShippedCity, EveryListedTextureDecodesAtAPowerOfTwoSize)
{
    const auto powerOfTwoInRange = [](std::uint32_t side) {
        // A power of two shares no bit with the number below it: 128 & 127 is 0, but 192 & 191 is
        // 128. The lower limit also rules out 0, which would pass the bit test.
        return side >= 64 && side <= 256 && (side & (side - 1)) == 0;
    };
    for (const std::string& name : TextureNames()) {
        const std::optional<gfx::d3dx::Image> image = Decode(name);
        ASSERT_TRUE(image.has_value()) << name;
        EXPECT_TRUE(powerOfTwoInRange(image->width)) << name << " " << image->width;
        EXPECT_TRUE(powerOfTwoInRange(image->height)) << name << " " << image->height;
    }
}

// The loader keys on the full ARGB word 0x00FF0000: the holes must be red with alpha 0,
// the wires and posts opaque and never that red.
TEST_F(ShippedCity, FenceHolesCarryTheColourKeyAndWiresAreOpaque)
{
    const std::optional<gfx::d3dx::Image> fence = Decode("_afence.bmp");
    ASSERT_TRUE(fence.has_value());
    const auto& pixels = fence->pixels;
    const auto keyed = std::count(pixels.begin(), pixels.end(), 0x00FF0000u);
    const auto opaque = std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >> 24 == 0xFF; });
    EXPECT_GT(keyed, std::ptrdiff_t(pixels.size() / 2));
    EXPECT_GT(opaque, 0);
    // The two kinds must add up to the whole image, so no pixel may have a partial alpha, or alpha
    // 0 with another colour.
    EXPECT_EQ(keyed + opaque, std::ptrdiff_t(pixels.size()));
    // Opaque red would have been counted among the opaque pixels above, so it is excluded
    // separately.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFFFF0000u), 0);
}

TEST_F(ShippedCity, MeshesLoadWithTexturesFromTheMapList)
{
    const std::vector<std::string> names = TextureNames();
    for (const char* file : {"SKY1.x", "_ROCK_H.x"}) {
        SCOPED_TRACE(file);
        const LoadedMesh loaded = Load(file);
        ASSERT_NE(loaded.mesh, nullptr);
        // Corner indices are handled as 16-bit numbers.
        EXPECT_LT(loaded.mesh->GetNumVertices(), 65536u);
        EXPECT_NE(loaded.mesh->GetFVF() & D3DFVF_TEX1, 0u);
        ASSERT_FALSE(loaded.materials.empty());
        for (const gfx::xfile::XMaterial& material : loaded.materials) {
            // The match is exact, case included. A material with an empty name fails as well,
            // because the list holds no blank entries.
            EXPECT_NE(std::find(names.begin(), names.end(), material.TextureFilename), names.end())
                << material.TextureFilename;
            EXPECT_EQ(material.MatD3D.Diffuse.r, 1.0f);
            EXPECT_EQ(material.MatD3D.Diffuse.a, 1.0f);
        }
    }
}

// The rider rides along scene x = 1118 from z = 0: at points along that line some face of
// the road (or a crossing) lies on the ground under it.
TEST_F(ShippedCity, RidersLineRunsOnRoad)
{
    const LoadedMesh rock = Load("_ROCK_H.x");
    ASSERT_NE(rock.mesh, nullptr);
    const auto isRoad = [&](std::uint32_t attribute) {
        // at() throws for an attribute beyond the materials, which fails the test instead of
        // reading past the end.
        const std::string& name = rock.materials.at(attribute).TextureFilename;
        return name == "road0.bmp" || name == "cross0.bmp";
    };
    // Looks straight down on the mesh: a road face counts when the point lies within its triangle
    // in x and z and all its corners are at ground height.
    const auto roadUnder = [&](float x, float z) {
        for (std::uint32_t f = 0; f < rock.mesh->GetNumFaces(); ++f) {
            if (!isRoad(rock.Attribute(f)))
                continue;
            const auto c = rock.Corners(f);
            const auto a = rock.Position(c[0]), b = rock.Position(c[1]), d = rock.Position(c[2]);
            // Cross product in the x-z plane; its sign tells on which side of the edge p to q the
            // point lies, and 0 means on its line. For an edge from (0, 0) to (10, 0) and the
            // point (2, 3) it is 10 * 3 - 0 * 2 = 30.
            const auto side = [&](const auto& p, const auto& q) {
                return (q[0] - p[0]) * (z - p[2]) - (q[2] - p[2]) * (x - p[0]);
            };
            const float s0 = side(a, b), s1 = side(b, d), s2 = side(d, a);
            // Both signs are accepted, so the winding of the face does not matter, and a point on
            // an edge shared by two faces counts as inside.
            const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
            if (inside && a[1] == kGroundY && b[1] == kGroundY && d[1] == kGroundY)
                return true;
        }
        return false;
    };
    // In the rock's axes, x is 868 and z runs from 200 to 4700.
    for (float z : {kStartZ, kStartZ + 20, kStartZ + 500, kStartZ + 2000, kStartZ + 4500})
        EXPECT_TRUE(roadUnder(kStartX, z)) << "z " << z;
}

// The city fills one cell on the ground with buildings up to 150 high, and the sky box
// contains all of it while staying inside the far plane seen from the start.
TEST_F(ShippedCity, SkyEnclosesTheCityWithinTheFarPlane)
{
    const LoadedMesh rock = Load("_ROCK_H.x"), sky = Load("SKY1.x");
    ASSERT_NE(rock.mesh, nullptr);
    ASSERT_NE(sky.mesh, nullptr);
    const Box city = rock.Bounds(), dome = sky.Bounds();
    EXPECT_EQ(city.lo[1], kGroundY);
    // With the ground at 200, the highest point must lie between 290 and 350.
    EXPECT_LE(city.hi[1], kGroundY + 150);
    EXPECT_GE(city.hi[1], kGroundY + 90);
    EXPECT_GT(city.hi[0] - city.lo[0], kCellSize * 0.9f);
    EXPECT_GT(city.hi[2] - city.lo[2], kCellSize * 0.9f);
    // In scene axes, unlike the two boxes: the ground is at 0 there, since the rock's 200 is
    // placed at -200.
    const std::array<float, 3> start = {1118, 10, 0};
    float farthest = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float skyLo = dome.lo[axis] + kSkyPlacement[axis], skyHi = dome.hi[axis] + kSkyPlacement[axis];
        EXPECT_LT(skyLo, city.lo[axis] + kRockPlacement[axis]) << "axis " << axis;
        EXPECT_GT(skyHi, city.hi[axis] + kRockPlacement[axis]) << "axis " << axis;
        // The farther of the two sky walls on this axis. The squares of the three reaches add up
        // to the squared distance to the farthest corner, and no point of a box is farther away
        // than that; reaches of 3, 4 and 12 would give 13.
        const float reach = std::max(start[axis] - skyLo, skyHi - start[axis]);
        farthest += reach * reach;
    }
    EXPECT_LT(std::sqrt(farthest), kFarPlane);
}

// The files the build ships, not what a ride later adds beside them (config.dat, zz.bmp).
TEST_F(ShippedCity, StaysSmall)
{
    std::vector<std::string> files = TextureNames();
    files.insert(files.end(), {kDefaultFileName, "MAPLST.TXT", "SKY1.x", "_ROCK_H.x"});
    std::uintmax_t total = 0;
    // file_size throws when a file is missing, so a listed texture that was not generated fails
    // here too.
    for (const std::string& name : files)
        total += fs::file_size(dir / name);
    // 4 MiB, 4194304 bytes, itself already too much.
    EXPECT_LT(total, 4u << 20);
}

}  // namespace
