// A city of several meshes rides through the real OpenGL renderer: _ROCK_H.x and the tiles
// its tile list names, each a wall of its own colour side by side in front of the start,
// all show, with the speed work on and off alike; a tile the list names that is not there
// is left out and the rest still ride.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/ride/pose_sweep.h"
#include "layout/ride_layout.h"

namespace {

namespace fs = std::filesystem;
using posesweep::Pose;
using testkit::Picture;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Wall {
    const char* file;
    float left, right;  // across the view, from the start
    std::array<float, 3> colour;
};

// A wall 100 ahead of the start, standing on its ground, untextured, in the file's axes (the
// scene's less where the ride puts the city).
std::string WallFile(const Wall& wall)
{
    const layout::Point s = layout::kStartOnGround, o = layout::kCityOrigin;
    const float z = s.z + 100.0f - o.z, y0 = s.y - o.y, y1 = s.y + 80.0f - o.y;
    const float x0 = s.x + wall.left - o.x, x1 = s.x + wall.right - o.x;
    auto v = [](float x, float y, float zz) {
        return std::to_string(x) + ";" + std::to_string(y) + ";" + std::to_string(zz) + ";";
    };
    return "xof 0303txt 0032\nMesh Wall {\n4;\n" + v(x0, y0, z) + ",\n" + v(x0, y1, z) + ",\n" + v(x1, y1, z) + ",\n" +
           v(x1, y0, z) + ";\n1;\n4;0,1,2,3;;\nMeshMaterialList {\n1;\n1;\n0;;\nMaterial {\n" +
           std::to_string(wall.colour[0]) + ";" + std::to_string(wall.colour[1]) + ";" +
           std::to_string(wall.colour[2]) + ";1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n}\n}\n}\n";
}

const Wall kWalls[] = {
    {"_ROCK_H.x", -75.0f, -27.0f, {1.0f, 0.0f, 0.0f}},
    {"TILE0001.X", -25.0f, 23.0f, {0.0f, 1.0f, 0.0f}},
    {"TILE0002.X", 25.0f, 73.0f, {0.0f, 0.0f, 1.0f}},
};

// Pixels whose colour is mostly the wall's channel.
std::size_t PixelsOf(const Picture& picture, int channel)
{
    std::size_t count = 0;
    for (const std::uint32_t p : picture.argb) {
        const int c[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        bool mostly = c[channel] >= 60;
        for (int k = 0; k < 3; ++k)
            mostly = mostly && (k == channel || c[k] * 3 < c[channel]);
        count += mostly ? 1 : 0;
    }
    return count;
}

Picture RideWith(bool speedWork, const fs::path& applicationDirectory)
{
    const layout::Point start = layout::InRiderAxes(layout::kStartOnGround);
    const std::vector<Pose> poses = {{start.x, start.y, 10.0f, 0.0f, 0, 0}};
    return posesweep::RideWithSpeedWork(speedWork, kWidth, kHeight, poses, applicationDirectory).front();
}

TEST(TiledCity, EveryTileOfTheListIsDrawnAndAMissingOneIsLeftOut)
{
    TempDir app;
    const fs::path city = app.Path() / "3d-city";
    fs::create_directories(city);
    fs::copy_file(fs::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x", city / "SKY1.x");
    ASSERT_TRUE(testkit::WriteText(city / "MAPLST.TXT", "0\n"));
    for (const Wall& wall : kWalls)
        ASSERT_TRUE(testkit::WriteText(city / wall.file, WallFile(wall)));
    ASSERT_TRUE(testkit::WriteText(city / "tiles.txt", "TILE0001.X\nMISSING.X\nTILE0002.X\n"));
    for (const bool speedWork : {true, false}) {
        SCOPED_TRACE(speedWork ? "speed work on" : "speed work off");
        testing::internal::CaptureStderr();
        const Picture picture = RideWith(speedWork, app.Path());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("kestrane: MISSING.X: cannot be read: no such file"), std::string::npos) << said;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_GE(PixelsOf(picture, channel), std::size_t(kWidth * kHeight / 50)) << kWalls[channel].file;
    }
}

}  // namespace
