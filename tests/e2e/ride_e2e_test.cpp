// The real program under the X display: start it from its own copy of the application
// directory, press "Go" in the set-up dialog, ride with held keys, hold P for a snapshot,
// end the ride with Return, and read what it left in 3d-city/. The snapshot must be the
// picture on the screen: the white status lines in their band at the top, the sky above
// and the road below.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Area;
using testkit::Picture;
using testkit::Rgb;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The two status lines are 20 pixels each from the top left.
constexpr Area kStatusLine {0, 0, kWidth, 20};
constexpr Area kMemoryLine {0, 20, kWidth, 40};
constexpr Area kBelowTheLines {0, 40, kWidth, kHeight};
constexpr Area kTopQuarter {0, 0, kWidth, kHeight / 4};
constexpr Area kBottomHalf {0, kHeight / 2, kWidth, kHeight};
constexpr Area kBottomQuarter {0, kHeight * 3 / 4, kWidth, kHeight};

// The text's own colour; nothing in the city is this white.
bool IsWhite(Rgb p)
{
    return p.r >= 245 && p.g >= 245 && p.b >= 245;
}
// The sky is light blue.
bool IsSky(Rgb p)
{
    return p.b >= 180 && p.b >= p.r + 30;
}
// The road is dark, colourless asphalt.
bool IsRoad(Rgb p)
{
    const int low = std::min({p.r, p.g, p.b}), high = std::max({p.r, p.g, p.b});
    const int mean = (p.r + p.g + p.b) / 3;
    return high - low <= 12 && mean >= 40 && mean <= 140;
}

}  // namespace

TEST(RideEndToEnd, SnapshotWhileRidingAndTheSpeedIsSavedAtTheEnd)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
    ASSERT_FALSE(Shell("command -v xdotool").empty());
    const XDriver x;

    // The program's own copy of the application directory, and a different current directory.
    TempDir appDir, elsewhere;
    CopyProgramAndCity(appDir.Path());
    const fs::path city = appDir / "3d-city";
    ASSERT_FALSE(fs::exists(city / "config.dat"));

    Child program({(appDir / "kestrane").string()}, {}, elsewhere.Path());
    ASSERT_TRUE(program.Started());

    const std::string dialog = x.FindWindow("Param", 20s);
    ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
    // "Go" stands at 7920, 5640 twips, 1575 × 495: its centre in pixels.
    x.Run("xdotool mousemove --window " + dialog + " 580 392 click 1");

    // A first snapshot says the ride is on; the one that counts is taken on the way.
    Picture snapshot;
    ASSERT_TRUE(x.TakeSnapshot(city / "zz.bmp", snapshot, 30s)) << "no snapshot: the ride did not start";
    x.HoldKey("Up", 1500ms);
    ASSERT_TRUE(x.TakeSnapshot(city / "zz.bmp", snapshot, 10s)) << "zz.bmp is a 24-bit BMP file";
    x.HoldKey("Return", 300ms);
    EXPECT_EQ(program.WaitForExit(30s), 0) << "the ride ends on Return and the program exits";

    ASSERT_EQ(snapshot.width, kWidth);
    ASSERT_EQ(snapshot.height, kHeight);
    EXPECT_GT(DistinctColours(snapshot), 1000u) << "the snapshot shows the city, not a flat colour";
    // White text on both lines of the band, and nowhere else.
    EXPECT_GT(Share(snapshot, kStatusLine, IsWhite), 0.005) << "the status line";
    EXPECT_GT(Share(snapshot, kMemoryLine, IsWhite), 0.005) << "the free memory line";
    EXPECT_LT(Share(snapshot, kBelowTheLines, IsWhite), 0.001) << "white only in the status band";
    // The right way up: the sky in the top quarter and none in the lower half; the road
    // fills the bottom quarter.
    EXPECT_GT(Share(snapshot, kTopQuarter, IsSky), 0.02) << "sky above";
    EXPECT_LT(Share(snapshot, kBottomHalf, IsSky), 0.001) << "no sky below";
    EXPECT_GT(Share(snapshot, kBottomQuarter, IsRoad), 0.5) << "the road below";
    EXPECT_LT(Share(snapshot, kTopQuarter, IsRoad), 0.25) << "the road is not above";
    // The snapshot is written under another name first; none is left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(city))
        EXPECT_EQ(entry.path().filename().string().rfind("zz.bmp.", 0), std::string::npos) << entry.path();

    ASSERT_TRUE(fs::exists(city / "config.dat")) << "the record is saved after the ride";
    EXPECT_GT(SavedSpeed(city / "config.dat"), 10.0f) << "Up raised the speed from the shipped 10 m/s";
}

// A bare X server, as a kiosk runs one: nothing answers a full-screen request, so the ride
// puts its frameless window over the whole display itself and takes the keyboard.
TEST(RideEndToEnd, WithoutAWindowManagerTheRideCoversTheDisplayAndTakesTheKeys)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v xdotool && command -v xwininfo").empty());
    const VirtualDisplay display("1280x1024x24", VirtualDisplay::Manager::None);
    ASSERT_TRUE(display.Ready()) << "no X server";
    const XDriver x(display.Name());
    ASSERT_TRUE(x.Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos);

    TempDir appDir, elsewhere;
    CopyProgramAndCity(appDir.Path());
    const fs::path city = appDir / "3d-city";
    // Its errors kept, for a start that fails to say why.
    const fs::path errors = elsewhere / "kestrane.err";
    const auto said = [&] {
        const std::vector<std::uint8_t> bytes = elsewhere.Read("kestrane.err");
        return std::string(bytes.begin(), bytes.end());
    };
    Child program({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", (appDir / "kestrane").string(), errors.string()},
                  {{"DISPLAY", display.Name()}, {"LP_NUM_THREADS", "2"}}, elsewhere.Path());
    ASSERT_TRUE(program.Started());
    const std::string dialog = x.FindWindow("Param", 20s);
    ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear on " << display.Name() << "; the program "
                                 << (program.Running() ? "runs" : "has ended") << " and said:\n"
                                 << said();
    x.Run("xdotool mousemove --window " + dialog + " 580 392 click 1");
    Picture snapshot;
    ASSERT_TRUE(x.TakeSnapshot(city / "zz.bmp", snapshot, 30s)) << "the ride did not start";
    EXPECT_EQ(snapshot.width, 1280);
    EXPECT_EQ(snapshot.height, 1024);

    const std::string ride = x.FindWindow("Kestrane", 5s);
    ASSERT_FALSE(ride.empty());
    const std::string place =
        x.Run("xwininfo -id " + ride + " | grep -E '^ *(Absolute upper-left [XY]|Width|Height):' | tr -d ' '");
    EXPECT_EQ(place, "Absoluteupper-leftX:0\nAbsoluteupper-leftY:0\nWidth:1280\nHeight:1024");
    // The keys reach the ride: Up raises the speed that Return's end saves.
    x.HoldKey("Up", 1500ms);
    x.HoldKey("Return", 300ms);
    EXPECT_EQ(program.WaitForExit(30s), 0);
    ASSERT_TRUE(fs::exists(city / "config.dat"));
    EXPECT_GT(SavedSpeed(city / "config.dat"), 10.0f);
}
