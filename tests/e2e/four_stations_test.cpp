// Four real programs, one per station, each on its own virtual X display and from its own
// copy of the application directory, linked through .1 to .4 of a loopback subnet that the
// test claims for itself. North renders for the network and leads: while it rides, South
// rides with it; once Space stops North, South stands still too, where a South that hears
// nothing would ride on by itself. The four views of the stopped ride are four sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/net/loopback.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"
#include "stations/frmParam.h"
#include "stations/frmParam_view.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Area;
using testkit::Picture;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Below the two status lines, whose figures change from frame to frame.
constexpr Area kScene {0, 40, kWidth, kHeight};
// Mean channel difference of two views of one ride a second apart: a rider that stands
// still renders the same frame (0 here); one second at 10 m/s down the street is far above.
constexpr double kStillAtMost = 0.5;
constexpr double kMovedAtLeast = 4.0;
// Two sides of the same place differ at least this much.
constexpr double kOtherSideAtLeast = 4.0;

// The dialog's places are in twips; those inside the network frame are relative to it.
const window::Place kFrame = stations::TwipsPlace(360, 2760, 6255, 3615);

window::Place InFrame(window::Place p)
{
    return {kFrame.left + p.left, kFrame.top + p.top, p.width, p.height};
}

enum {
    N,
    S,
    E,
    W
};

struct Station {
    std::string letter;
    window::Place addressBox;  // relative to the frame, as the view places it
    window::Place option;      // relative to the frame
    bool captionLeft;
};

const Station kStations[] = {
    {"N", stations::TwipsPlace(2760, 480, 1060, 300), stations::TwipsPlace(2760, 860, 550, 195), true},
    {"S", stations::TwipsPlace(2760, 2760, 1060, 300), stations::TwipsPlace(2760, 2500, 550, 195), true},
    {"E", stations::TwipsPlace(4320, 1680, 1060, 300), stations::TwipsPlace(3600, 1800, 550, 195), true},
    {"W", stations::TwipsPlace(960, 1680, 1060, 300), stations::TwipsPlace(2160, 1800, 550, 195), false},
};

// The option's circle, the only part that takes a click when the caption stands to its left.
// The default font is 13 pixels and the circle is as high as the font.
std::pair<int, int> OptionCircleCentre(const Station& s)
{
    constexpr int kCircle = 13;
    const window::Place p = InFrame(s.option);
    const int top = p.top + std::max(0, (p.height - kCircle) / 2);
    const int left = s.captionLeft ? p.left + std::max(0, p.width - kCircle) : p.left;
    return {left + kCircle / 2, top + kCircle / 2};
}

void TypeInto(const XDriver& display, const std::string& id, window::Place box, const std::string& text)
{
    display.ClickAt(id, box.left + box.width / 2, box.top + box.height / 2);
    // Held, not tapped: the widgets read key states once per frame.
    display.Run("xdotool keydown ctrl keydown a");
    std::this_thread::sleep_for(200ms);
    display.Run("xdotool keyup a keyup ctrl");
    display.Run("xdotool type --delay 60 " + text);
    std::this_thread::sleep_for(200ms);
}

// The test's own addresses in every box first; only then the station, the network tick and "Go".
void SetUpStation(const XDriver& display, const std::string& id, const loopback::Subnet& subnet, int index,
                  bool networkRendering)
{
    display.Run("xdotool windowactivate --sync " + id);
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 4; ++i)
        TypeInto(display, id, InFrame(kStations[i].addressBox), subnet.Host(i + 1));
    const auto [optionX, optionY] = OptionCircleCentre(kStations[index]);
    display.ClickAt(id, optionX, optionY);
    if (networkRendering) {
        const window::Place check = stations::TwipsPlace(360, 2400, 1455, 315);
        display.ClickAt(id, check.left + 8, check.top + check.height / 2);
    }
    const window::Place go = stations::TwipsPlace(7920, 5640, 1575, 495);
    display.ClickAt(id, go.left + go.width / 2, go.top + go.height / 2);
}

}  // namespace

TEST(FourStations, SouthRidesWithNorthAndStandsStillOnceNorthStops)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool").empty());
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);

    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    std::vector<XDriver> x;
    for (int i = 0; i < 4; ++i) {
        displays.push_back(std::make_unique<VirtualDisplay>());
        ASSERT_TRUE(displays.back()->Ready()) << "no X server with a window manager for " << kStations[i].letter;
        x.emplace_back(displays.back()->Name());
    }

    std::vector<std::unique_ptr<TempDir>> appDirs;
    TempDir elsewhere;
    for (int i = 0; i < 4; ++i) {
        appDirs.push_back(std::make_unique<TempDir>());
        const TempDir& dir = *appDirs.back();
        CopyProgramAndCity(dir.Path());
    }
    auto snapshotOf = [&](int i) { return *appDirs[std::size_t(i)] / "3d-city" / "zz.bmp"; };

    // Declared after the displays, so the programs end before their X servers do.
    std::vector<std::unique_ptr<Child>> programs;
    for (int i = 0; i < 4; ++i) {
        const std::string program = (*appDirs[i] / "kestrane").string();
        programs.push_back(std::make_unique<Child>(
            std::vector<std::string> {program},
            Child::Environment {{"DISPLAY", displays[i]->Name()}, {"LP_NUM_THREADS", "1"}}, elsewhere.Path()));
        ASSERT_TRUE(programs.back()->Started());
    }

    // South, East and West first, so they listen when North starts sending.
    for (int i : {S, E, W, N}) {
        const std::string dialog = x[i].FindWindow("Param", 20s);
        ASSERT_FALSE(dialog.empty()) << "no set-up dialog for station " << kStations[i].letter;
        SetUpStation(x[i], dialog, subnet, i, i == N);
    }

    // A first snapshot from each: the ride is on at every station, North sending in every frame.
    Picture picture;
    for (int i : {N, S, E, W})
        ASSERT_TRUE(x[i].TakeSnapshot(snapshotOf(i), picture, 30s)) << "no ride at " << kStations[i].letter;

    // North rides at the shipped 10 m/s: so does South.
    Picture southBefore, southAfter;
    ASSERT_TRUE(x[S].TakeSnapshot(snapshotOf(S), southBefore, 10s));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(x[S].TakeSnapshot(snapshotOf(S), southAfter, 10s));
    EXPECT_GT(MeanDifference(southBefore, southAfter, kScene), kMovedAtLeast) << "South rides while North rides";

    // Space stops North; a second later North and South show what they showed.
    x[N].HoldKey("space", 500ms);
    Picture northStopped, northLater, southStopped, southLater;
    ASSERT_TRUE(x[N].TakeSnapshot(snapshotOf(N), northStopped, 10s));
    ASSERT_TRUE(x[S].TakeSnapshot(snapshotOf(S), southStopped, 10s));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(x[N].TakeSnapshot(snapshotOf(N), northLater, 10s));
    ASSERT_TRUE(x[S].TakeSnapshot(snapshotOf(S), southLater, 10s));
    EXPECT_LT(MeanDifference(northStopped, northLater, kScene), kStillAtMost) << "Space stops North";
    EXPECT_LT(MeanDifference(southStopped, southLater, kScene), kStillAtMost)
        << "South stands still with North, which it hears in every frame";

    // All four at North's place now, each looking to its own side.
    std::vector<Picture> views {northLater, southLater, {}, {}};
    ASSERT_TRUE(x[E].TakeSnapshot(snapshotOf(E), views[E], 10s));
    ASSERT_TRUE(x[W].TakeSnapshot(snapshotOf(W), views[W], 10s));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(views[i].width, kWidth) << kStations[i].letter;
        ASSERT_EQ(views[i].height, kHeight) << kStations[i].letter;
    }
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT(MeanDifference(views[a], views[b], kScene), kOtherSideAtLeast)
                << kStations[a].letter << " and " << kStations[b].letter << " show the same view";
    }

    for (int i = 0; i < 4; ++i)
        x[i].HoldKey("Return", 300ms);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(programs[i]->WaitForExit(20s), 0) << "station " << kStations[i].letter << " ends on Return";
    EXPECT_EQ(SavedSpeed(*appDirs[N] / "3d-city" / "config.dat"), 0.0f) << "North saved the speed Space set";
    EXPECT_EQ(SavedSpeed(*appDirs[S] / "3d-city" / "config.dat"), 10.0f) << "South's own speed was not touched";
}
