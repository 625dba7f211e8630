// The snapshot zz.bmp while P is held: written in every held frame and never after, with
// every screen pixel in its place; and the 24-bit BMP writer it goes through.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/ride/recorded_ride.h"
#include "platform/input/key_codes.h"
#include "platform/os/bmp_file.h"

namespace {

// One fixture class for the suite, whichever file its tests are in.
using Ride = testkit::RigTest<RecordedRide>;

using testkit::ReadBytes;

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

bool AppearsWithin(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(Ride, HeldPWritesTheScreenAsA24BitBmpInEveryFrame)
{
    std::filesystem::create_directories(City());
    const std::filesystem::path snapshot = City() / "zz.bmp";
    std::vector<bool> written;
    // The file is written on the writer's thread: a held frame's picture is there soon
    // after that frame, and nothing follows once P is let go.
    onFrame = [&](int n) {
        const bool held = n == 2 || n == 3;
        written.push_back(held ? AppearsWithin(snapshot, std::chrono::seconds(10)) : std::filesystem::exists(snapshot));
        std::filesystem::remove(snapshot);
    };
    Script({{}, {DIK_P}, {DIK_P}, {}});
    frameCap = 4;
    RideAlong();
    EXPECT_EQ(written, (std::vector<bool> {false, true, true, false}));
    EXPECT_FALSE(std::filesystem::exists(snapshot)) << "no picture is written after the held frames'";

    onFrame = nullptr;
    ASSERT_TRUE(FreshRide());
    // With records kept, the null renderer's draws leave each pixel naming its place: red
    // the column's low byte, green the row's low byte, blue the column's high bits over the
    // row's. The overlay's draw covers the whole screen.
    scripted.Renderer().keepRecords = true;
    Script({{DIK_P}});
    frameCap = 1;
    RideAlong();
    const std::vector<std::uint8_t> bmp = ReadBytes(snapshot);
    ASSERT_EQ(bmp.size(), 54u + 1024u * 3u * 768u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 18), 1024u);
    EXPECT_EQ(Le32(bmp, 22), 768u);
    EXPECT_EQ(bmp[28], 24);

    // The file holds the bottom screen row first, each pixel as blue, green, red.
    const auto pixel = [&](int x, int y) { return bmp.data() + 54 + std::size_t(767 - y) * 3072 + std::size_t(x) * 3; };
    struct Row {
        int x, y;
        std::uint8_t blue, green, red;
    };
    const Row rows[] = {
        // The screen's corners: the top row is the file's last, the bottom row its first.
        {0, 0, 0x00, 0x00, 0x00},
        {1023, 0, 0x30, 0x00, 0xFF},
        {0, 767, 0x02, 0xFF, 0x00},
        {1023, 767, 0x32, 0xFF, 0xFF},
        // Column 300 = 0x12C, row 500 = 0x1F4: every channel different.
        {300, 500, 0x11, 0xF4, 0x2C},
    };
    for (const Row& row : rows) {
        const std::uint8_t* p = pixel(row.x, row.y);
        EXPECT_EQ((std::vector<int> {p[0], p[1], p[2]}), (std::vector<int> {row.blue, row.green, row.red}))
            << "screen pixel " << row.x << ", " << row.y;
    }
    // Every pixel, read back into the place its colour names.
    int misplaced = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const std::uint8_t* p = pixel(x, y);
            misplaced += ((p[0] >> 4) << 8 | p[2]) != x || ((p[0] & 0xF) << 8 | p[1]) != y ? 1 : 0;
        }
    }
    EXPECT_EQ(misplaced, 0);
    for (const auto& entry : std::filesystem::directory_iterator(City()))
        EXPECT_EQ(entry.path().filename(), "zz.bmp") << "no temporary file is left";
}

}  // namespace
