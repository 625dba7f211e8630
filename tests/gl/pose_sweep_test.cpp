// The speed work leaves the picture as it was, over a few hundred fixed camera poses: each
// pose drawn through the real OpenGL renderer with the speed work on and with it off (the
// plain way: every subset whole in the mesh's own order, the sky first, no shortcut in the
// renderer) must give the same picture. Poses over the shipped city (along streets of both
// directions, steep up and down, high above, close to walls, at the fenced parks, far
// across) and over three imported cities: the import tool's sample, a model of our own
// with rows of glass panes and an untextured material after the glass (which draws with the
// glass's blending and without depth writes, as states stay set), and a city of windowed
// buildings cut into several tiles, in view modes 0 to 4.
//
// Equal means no channel more than one level apart, except for the bound below. With depth
// writes, a LESSEQUAL test and no blending, the clusters draw a subset's faces grouped by
// square of ground, which only a pixel where two faces of different squares have exactly the
// same depth can tell from the mesh's own order: measured on these poses at 320 x 240, at
// most kMostTiePixels pixels in a pose (far away, where the depth buffer's steps are
// coarse), in at most kMostTiePoses poses. The memory line of the overlay is left out (it
// differs from ride to ride); the rest of the overlay is the same text in both.
//
// A pose that differs is left in the build tree (test-pictures/pose_sweep/) with a map of
// the pixels that differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/host/city_import.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/png_file.h"
#include "kit/ride/pose_sweep.h"
#include "layout/ride_layout.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

namespace fs = std::filesystem;
using posesweep::Pose;
using testkit::Picture;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kMemoryLineTop = 20;
constexpr int kMemoryLineBottom = 40;
// The exact depth ties between squares (see above).
constexpr std::size_t kMostTiePixels = 16;
constexpr std::size_t kMostTiePoses = 12;
// The pictures left for a person, at most.
constexpr int kMostLeft = 8;

const fs::path kLeftDirectory = fs::path(KESTRANE_BINARY_DIR) / "test-pictures" / "pose_sweep";

// ---- The shipped city's poses ----

// The street grid the city generator lays out, in rider axes: streets along y at these x
// (25 of them), streets along x at these y (21).
float StreetX(int k)
{
    return 1118.0f + 220.0f * float(k - 4);
}
float StreetY(int m)
{
    return -140.0f + 260.0f * float(m);
}

// The heading (degrees, from +y towards -x) that looks from (x, y) to (tx, ty).
float HeadingTo(float x, float y, float tx, float ty)
{
    return float(std::atan2(-(tx - x), ty - y) * 180.0 / 3.14159265358979323846);
}

// The middle of each fenced park, in rider axes: the blended faces of the city mesh grouped
// by block.
std::vector<std::pair<float, float>> ParkMiddles(const fs::path& city)
{
    std::vector<gfx::xfile::XMaterial> materials;
    const auto mesh = gfx::xfile::XMesh::LoadFromFile(city / "_ROCK_H.x", materials);
    if (!mesh)
        return {};
    const gfx::xfile::XMesh& rock = *mesh;
    std::map<std::pair<int, int>, std::pair<double, double>> sums;
    std::map<std::pair<int, int>, int> counts;
    const auto* indices = reinterpret_cast<const std::uint16_t*>(rock.Indices().data());
    const auto* attributes = reinterpret_cast<const std::uint32_t*>(rock.Attributes().data());
    for (std::uint32_t f = 0; f < rock.GetNumFaces(); ++f) {
        if (attributes[f] >= materials.size() || !materials[attributes[f]].TextureFilename.starts_with("_a"))
            continue;
        double x = 0, z = 0;
        for (int k = 0; k < 3; ++k) {
            float p[3];
            std::memcpy(p, rock.Vertices().data() + std::size_t(indices[f * 3 + std::uint32_t(k)]) * rock.Stride(), 12);
            x += p[0] / 3.0 + layout::kCityOrigin.x / 3.0;
            z += p[2] / 3.0 + layout::kCityOrigin.z / 3.0;
        }
        const std::pair<int, int> block {int(std::floor((x - 1118.0) / 220.0)), int(std::floor((z + 140.0) / 260.0))};
        sums[block].first += x;
        sums[block].second += z;
        ++counts[block];
    }
    std::vector<std::pair<float, float>> middles;
    for (const auto& [block, sum] : sums)
        middles.push_back({float(sum.first / counts[block]), float(sum.second / counts[block])});
    return middles;
}

std::vector<Pose> ShippedCityPoses(const fs::path& city)
{
    std::vector<Pose> poses;
    int n = 0;
    auto add = [&](float x, float y, float height, float heading, int pitch, int mode = -1) {
        poses.push_back({x, y, height, heading, pitch, mode >= 0 ? mode : n % 5});
        ++n;
    };
    // At street level along the streets of both directions, each way and a little aside.
    for (int k : {0, 4, 8, 12, 16, 20, 24})
        for (int j = 0; j < 6; ++j)
            add(StreetX(k), StreetY(0) + 900.0f * float(j) + 37.0f, 10.0f, j % 2 ? 180.0f + 6.0f * float(k % 3) : -9.0f,
                0);
    for (int m : {0, 4, 8, 12, 16, 20})
        for (int j = 0; j < 6; ++j)
            add(StreetX(0) + 950.0f * float(j) + 61.0f, StreetY(m), 10.0f, j % 2 ? 90.0f : -90.0f + 7.0f * float(m % 3),
                0);
    // Steep up and down at the crossings, in the rider's own eye line.
    const int pitches[] = {3, -3, 6, -6, 10, -10, 15, -15, 20, -20};
    for (int i = 0; i < 30; ++i)
        add(StreetX(2 + (i * 7) % 21), StreetY(1 + (i * 5) % 19), 10.0f + 20.0f * float(i % 3), float((i * 44) % 360),
            pitches[i % 10], 0);
    // High above, looking down or across the roofs.
    const float heights[] = {160, 400, 1000, 3000, 8000};
    for (int i = 0; i < 25; ++i)
        add(StreetX((i * 3) % 25), StreetY((i * 4) % 21), heights[i % 5], float((i * 52) % 360), -(3 + (i * 3) % 18),
            0);
    // Close to the walls: a step off the pavement, facing the wall or along it.
    for (int i = 0; i < 30; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const float heading = i % 3 == 0 ? -90.0f * side : (i % 3 == 1 ? 12.0f * side : 180.0f - 15.0f * side);
        add(StreetX(1 + (i * 5) % 23) + side * 19.0f, StreetY((i * 3) % 20) + 130.0f, 10.0f, heading, 0, i % 3);
    }
    // Round the fenced parks: from the street outside two sides; low (below the fence's top)
    // outside a corner, looking across the park and through it to the next one, where the
    // far fences show through the near ones; and from afar.
    const std::vector<std::pair<float, float>> parks = ParkMiddles(city);
    for (std::size_t p = 0; p < parks.size() && p < 20; ++p) {
        const auto [cx, cy] = parks[p];
        const auto [nx, ny] = parks[(p + 7) % parks.size()];
        const float around[2][2] = {{0, -130}, {110, 0}};
        for (const auto& offset : around) {
            const float x = cx + offset[0], y = cy + offset[1];
            add(x, y, 10.0f, HeadingTo(x, y, cx, cy), 0);
        }
        const float x = cx - 100.0f, y = cy - 120.0f;
        add(x, y, 4.0f, HeadingTo(x, y, cx, cy), 0, 0);
        add(x, y, 3.0f, HeadingTo(x, y, nx, ny), 0, 0);
        const float fx = cx - 420.0f, fy = cy - 560.0f;
        add(fx, fy, 30.0f, HeadingTo(fx, fy, cx, cy), 0, 0);
    }
    // Far across the whole city from its corners, low, where the depth steps are coarsest.
    const float corners[4][2] = {
        {StreetX(0), StreetY(0)}, {StreetX(24), StreetY(0)}, {StreetX(0), StreetY(20)}, {StreetX(24), StreetY(20)}};
    for (int c = 0; c < 4; ++c)
        for (int h = 0; h < 3; ++h) {
            const float x = corners[c][0], y = corners[c][1];
            add(x, y, 5.0f + 15.0f * float(h), HeadingTo(x, y, StreetX(12), StreetY(10)) + 10.0f * float(h - 1), 0,
                h == 0 ? 0 : n % 5);
        }
    return poses;
}

// ---- The imported cities' poses ----

// Round the rider's start (the middle of the model), at distances up to `reach`, looking
// every way, some pitched.
std::vector<Pose> PosesRoundTheStart(int count, float reach)
{
    std::vector<Pose> poses;
    const layout::Point start = layout::InRiderAxes(layout::kStartOnGround);
    for (int i = 0; i < count; ++i) {
        const float angle = float(i) * 2.39996f;  // the golden angle: spread over the disc
        const float r = reach * std::sqrt(float(i % 37 + 1) / 37.0f);
        const float x = start.x + r * std::cos(angle), y = start.y + r * std::sin(angle);
        const int pitch = i % 4 == 3 ? (i % 8 == 3 ? -4 : 3) : 0;
        const float height = i % 6 == 5 ? 60.0f : 10.0f;
        poses.push_back({x, y, height, float((i * 37) % 360), pitch, i % 5});
    }
    return poses;
}

// A model of our own for the importer (OBJ): a textured ground 3,000 m across, rows of glass
// panes (half see-through: blended) across four long streets, and then painted boxes without
// a texture in a grid over the whole ground. The boxes' material comes after the glass, so
// they draw with its blending on and its depth writes off: which box is in front is decided
// by the order of their faces alone.
void WriteGlassRowsModel(const fs::path& dir)
{
    fs::create_directories(dir);
    std::vector<std::uint8_t> ground(16 * 16 * 4), glass(8 * 8 * 4);
    for (int i = 0; i < 256; ++i) {
        const bool light = ((i % 16) / 4 + (i / 16) / 4) % 2 == 0;
        const std::uint8_t v = light ? 150 : 110;
        ground[std::size_t(i) * 4 + 0] = v;
        ground[std::size_t(i) * 4 + 1] = std::uint8_t(v + 10);
        ground[std::size_t(i) * 4 + 2] = v;
        ground[std::size_t(i) * 4 + 3] = 255;
    }
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t rgba[4] = {120, 190, 240, std::uint8_t(i % 9 == 0 ? 255 : 128)};
        std::copy(rgba, rgba + 4, glass.begin() + i * 4);
    }
    testkit::Require(WritePng(dir / "ground.png", 16, 16, ground) && WritePng(dir / "glass.png", 8, 8, glass),
                     "the model's textures are not written");
    std::string obj = "mtllib rows.mtl\n";
    int vertices = 0;
    auto quad = [&](const float(&p)[4][3], float u, float v) {
        for (int k = 0; k < 4; ++k)
            obj +=
                "v " + std::to_string(p[k][0]) + " " + std::to_string(p[k][1]) + " " + std::to_string(p[k][2]) + "\n";
        obj += "vt 0 0\nvt " + std::to_string(u) + " 0\nvt " + std::to_string(u) + " " + std::to_string(v) + "\nvt 0 " +
               std::to_string(v) + "\n";
        const int a = vertices + 1;
        obj += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(a + 1) + "/" +
               std::to_string(a + 1) + " " + std::to_string(a + 2) + "/" + std::to_string(a + 2) + " " +
               std::to_string(a + 3) + "/" + std::to_string(a + 3) + "\n";
        vertices += 4;
    };
    constexpr float kHalf = 1500.0f;
    obj += "usemtl ground\n";
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x0 = -kHalf + 500.0f * float(i), z0 = -kHalf + 500.0f * float(j);
            quad({{x0, 0, z0}, {x0 + 500, 0, z0}, {x0 + 500, 0, z0 + 500}, {x0, 0, z0 + 500}}, 25, 25);
        }
    obj += "usemtl glass\n";
    for (const float street : {-700.0f, -60.0f, 260.0f, 900.0f})
        for (float z = -kHalf + 40.0f; z < kHalf; z += 55.0f)
            quad({{street - 9, 0.5f, z}, {street + 9, 0.5f, z}, {street + 9, 9, z}, {street - 9, 9, z}}, 2, 1);
    obj += "usemtl paint\n";
    for (float x = -kHalf + 75.0f; x < kHalf; x += 150.0f)
        for (float z = -kHalf + 75.0f; z < kHalf; z += 150.0f) {
            const float s = 6.0f, h = 4.0f + std::fmod(std::abs(x * 0.37f + z * 0.11f), 14.0f);
            quad({{x - s, 0, z - s}, {x + s, 0, z - s}, {x + s, h, z - s}, {x - s, h, z - s}}, 1, 1);
            quad({{x + s, 0, z - s}, {x + s, 0, z + s}, {x + s, h, z + s}, {x + s, h, z - s}}, 1, 1);
            quad({{x + s, 0, z + s}, {x - s, 0, z + s}, {x - s, h, z + s}, {x + s, h, z + s}}, 1, 1);
            quad({{x - s, 0, z + s}, {x - s, 0, z - s}, {x - s, h, z - s}, {x - s, h, z + s}}, 1, 1);
            quad({{x - s, h, z - s}, {x + s, h, z - s}, {x + s, h, z + s}, {x - s, h, z + s}}, 1, 1);
        }
    testkit::WriteText(dir / "rows.obj", obj);
    testkit::WriteText(dir / "rows.mtl", "newmtl ground\nKd 1 1 1\nmap_Kd ground.png\n"
                                         "newmtl glass\nKd 1 1 1\nmap_Kd glass.png\n"
                                         "newmtl paint\nKd 0.85 0.35 0.2\n");
}

// Along the glass rows' streets and across them, over the box grid, low and high.
std::vector<Pose> GlassRowsPoses(int count)
{
    std::vector<Pose> poses;
    const layout::Point start = layout::InRiderAxes(layout::kStartOnGround);
    const float streets[] = {-700.0f, -60.0f, 260.0f, 900.0f};
    for (int i = 0; i < count; ++i) {
        // The model's x and z; the tool puts its middle at the start.
        const float x = streets[i % 4] + (i % 3 == 0 ? 0.0f : 40.0f * float(i % 5) - 80.0f);
        const float z = -1400.0f + 2800.0f * float((i * 7) % 19) / 18.0f;
        const bool along = i % 3 != 2;
        const float heading = along ? (i % 2 ? 0.0f : 180.0f) + float(i % 7) - 3.0f : (i % 2 ? 90.0f : -90.0f);
        const int pitch = i % 5 == 4 ? -3 : 0;
        poses.push_back({start.x + x, start.y + z, i % 6 == 5 ? 45.0f : 8.0f, heading, pitch, i % 5});
    }
    return poses;
}

// A city of several meshes: the benchmark's generated city (scripts/big-city-model), 20 by
// 20 buildings of windowed walls on a street every 50 m, imported into tiles. Along the
// streets of both directions at street level, across the roofs from above, and from inside
// a tile looking over the others.
std::vector<Pose> TiledCityPoses(int count)
{
    std::vector<Pose> poses;
    const layout::Point start = layout::InRiderAxes(layout::kStartOnGround);
    for (int i = 0; i < count; ++i) {
        const float street = 50.0f * float((i * 7) % 17 - 8);
        const float along = -450.0f + 900.0f * float((i * 11) % 23) / 22.0f;
        const bool alongY = i % 2 == 0;
        const float x = alongY ? street : along, y = alongY ? along : street;
        const float heading =
            (alongY ? (i % 4 == 0 ? 0.0f : 180.0f) : (i % 4 == 1 ? 90.0f : -90.0f)) + float(i % 9) * 3.0f - 12.0f;
        const float height = i % 7 == 6 ? 150.0f : (i % 7 == 5 ? 40.0f : 8.0f);
        const int pitch = i % 7 == 6 ? -5 : (i % 5 == 4 ? 2 : 0);
        poses.push_back({start.x + x, start.y + y, height, heading, pitch, i % 5});
    }
    return poses;
}

fs::path ImportedTiles(const TempDir& dir)
{
    const fs::path model = dir / "model";
    const cityimport_test::Run written =
        testkit::RunCapturing({"python3", KESTRANE_BIG_CITY_SCRIPT, model.string(), "--blocks", "20"}, dir.Path());
    testkit::Require(written.status == 0, "the tiled city's model is not written: " + written.err);
    const cityimport_test::Run imported =
        cityimport_test::Import({(model / "city.obj").string(), "-o", (dir / "ride").string()}, dir.Path());
    testkit::Require(imported.status == 0, "the tiled city does not import: " + imported.out + imported.err);
    testkit::Require(fs::exists(dir / "ride" / "3d-city" / "TILES.TXT"), "the tiled city has one mesh only");
    return dir / "ride";
}

// ---- The sweep ----

struct City {
    std::string name;
    fs::path applicationDirectory;
    std::vector<Pose> poses;
};

std::vector<Picture> RideWith(bool speedWork, const City& city)
{
    return posesweep::RideWithSpeedWork(speedWork, kWidth, kHeight, city.poses, city.applicationDirectory);
}

std::string Describe(const Pose& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.height) + ") heading " +
           std::to_string(p.heading) + " pitch " + std::to_string(p.pitchSteps) + " mode " + std::to_string(p.viewMode);
}

void ExpectSamePictures(const City& city)
{
    const std::vector<Picture> on = RideWith(true, city);
    const std::vector<Picture> off = RideWith(false, city);
    ASSERT_EQ(on.size(), city.poses.size());
    ASSERT_EQ(off.size(), city.poses.size());
    std::size_t differing = 0, tied = 0, flat = 0, most = 0;
    int left = 0;
    for (std::size_t i = 0; i < city.poses.size(); ++i) {
        flat += testkit::DistinctColours(off[i]) < 64 ? 1 : 0;
        const posesweep::Difference d = posesweep::Compare(on[i], off[i], kMemoryLineTop, kMemoryLineBottom);
        if (d.pixels == 0)
            continue;
        most = std::max(most, d.pixels);
        const bool tie = d.pixels <= kMostTiePixels;
        tied += tie ? 1 : 0;
        differing += tie ? 0 : 1;
        if (!tie)
            ADD_FAILURE() << city.name << " pose " << i << " " << Describe(city.poses[i]) << ": " << d.pixels
                          << " pixels differ, the first at (" << d.firstX << ", " << d.firstY << "), by up to "
                          << d.largest;
        if (left++ < kMostLeft) {
            const std::string name = city.name + "-" + std::to_string(i);
            WritePng(kLeftDirectory / (name + "-on.png"), on[i]);
            WritePng(kLeftDirectory / (name + "-off.png"), off[i]);
            WritePng(kLeftDirectory / (name + "-apart.png"), d.map);
        }
    }
    EXPECT_LE(tied, kMostTiePoses) << city.name << ": poses within the tie bound";
    // A sweep of empty or flat pictures would pass whatever the speed work did.
    EXPECT_LE(flat, city.poses.size() / 10) << city.name << ": poses that show (almost) nothing";
    std::printf("[ sweep    ] %s: %zu poses, %zu differ beyond the tie bound, %zu within it, the most %zu pixels\n",
                city.name.c_str(), city.poses.size(), differing, tied, most);
}

// An imported city in `dir`: the sample script's model, or the glass rows.
fs::path Imported(const TempDir& dir, bool sample)
{
    const fs::path model = dir / "model";
    if (sample) {
        const cityimport_test::Run written = cityimport_test::WriteSample(model, {}, dir.Path());
        testkit::Require(written.status == 0, "the sample model is not written: " + written.err);
    } else {
        WriteGlassRowsModel(model);
    }
    const cityimport_test::Run imported = cityimport_test::Import(
        {(model / (sample ? "city.gltf" : "rows.obj")).string(), "-o", (dir / "ride").string()}, dir.Path());
    testkit::Require(imported.status == 0, "the model does not import: " + imported.out + imported.err);
    return dir / "ride";
}

}  // namespace

TEST(PoseSweep, TheShippedCityLooksTheSameWithAndWithoutTheSpeedWork)
{
    const fs::path city = fs::path(KESTRANE_BINARY_DIR) / "3d-city";
    ASSERT_GE(ParkMiddles(city).size(), 20u) << "the fenced parks are not found";
    const City shipped {"shipped", KESTRANE_BINARY_DIR, ShippedCityPoses(city)};
    ExpectSamePictures(shipped);
}

TEST(PoseSweep, ACityOfSeveralTilesLooksTheSameWithAndWithoutTheSpeedWork)
{
    TempDir dir;
    ExpectSamePictures({"tiles", ImportedTiles(dir), TiledCityPoses(80)});
}

TEST(PoseSweep, ImportedCitiesWithBlendedMaterialsLookTheSameWithAndWithoutTheSpeedWork)
{
    TempDir sampleDir, rowsDir;
    ExpectSamePictures({"sample", Imported(sampleDir, true), PosesRoundTheStart(60, 190.0f)});
    ExpectSamePictures({"glass-rows", Imported(rowsDir, false), GlassRowsPoses(90)});
}
