// The dialog's network settings that stay, on the real program under X: typed and clicked
// in the dialog and kept by "Go" in stations.conf, they are back in the controls at the
// next start (the dialog looks as it did when Go was pressed, and its socket is bound to the
// station's address); a damaged stations.conf gives the dialog's defaults and one line on
// standard error for each problem, naming the file and the line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/net/loopback.h"
#include "kit/stations/param_dialog_driver.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"
#include "stations/frmParam.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Area;
using testkit::Picture;

// Mean channel difference over a control: two pictures of the dialog showing the same
// controls differ by nothing (measured: 0); a changed control differs from its default far
// more (measured: 1.2 for the network box and its caption, 8.6 for a "Set", 15 for an
// address box).
constexpr double kSameAtMost = 0.05;
constexpr double kOtherAtLeast = 0.5;

Area Whole(const Picture& p)
{
    return {0, 0, p.width, p.height};
}

Area AreaOf(window::Place p)
{
    return {p.left, p.top, p.left + p.width, p.top + p.height};
}

// What the first start changes: the four address boxes, North's and South's "Set" and the
// network box.
std::vector<std::pair<std::string, window::Place>> ChangedControls()
{
    using paramdialog::InFrame;
    using paramdialog::kStations;
    return {
        {"txtIP_N", InFrame(kStations[0].addressBox)}, {"txtIP_S", InFrame(kStations[1].addressBox)},
        {"txtIP_E", InFrame(kStations[2].addressBox)}, {"txtIP_W", InFrame(kStations[3].addressBox)},
        {"opt_N", InFrame(kStations[0].option)},       {"opt_S", InFrame(kStations[1].option)},
        {"chknet", paramdialog::kNetworkBox},
    };
}

// One copy of the program with its own application directory, standard error kept in a
// file, on a display of the test's own.
class Station {
public:
    Station(const VirtualDisplay& display, const fs::path& appDir, const fs::path& scratch)
        : m_err(scratch / ("err" + std::to_string(++s_count)))
    {
        m_program = std::make_unique<Child>(std::vector<std::string> {"sh", "-c", "exec \"$0\" 2>\"$1\"",
                                                                      (appDir / "kestrane").string(), m_err.string()},
                                            Child::Environment {{"DISPLAY", display.Name()},
                                                                {"LP_NUM_THREADS", "2"},
                                                                {"XDG_CONFIG_HOME", (scratch / "config").string()}},
                                            scratch);
    }
    Child& Program() { return *m_program; }
    std::string StandardError() const { return testkit::ReadText(m_err); }

private:
    static inline int s_count = 0;
    fs::path m_err;
    std::unique_ptr<Child> m_program;
};

class StationsSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool && command -v xwd && "
                           "command -v xwdtopnm")
                         .empty());
        ASSERT_TRUE(display.Ready()) << "no X server with a window manager";
        CopyProgramAndCity(appDir.Path());
    }

    fs::path StationsFile() const { return appDir / "3d-city" / "stations.conf"; }

    // The dialog of a started program, in front, with nothing hovered.
    std::string Dialog()
    {
        const std::string id = x.FindWindow("Param", 20s);
        if (!id.empty()) {
            x.Run("xdotool windowactivate --sync " + id);
            paramdialog::ParkPointer(x, id);
        }
        return id;
    }

    VirtualDisplay display;
    XDriver x {display.Name()};
    TempDir appDir, scratch;
};

TEST_F(StationsSettings, WhatGoKeepsIsInTheDialogAtTheNextStart)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(2), frmParam::kStationPort);

    // The first start: four addresses typed, South set, the network box ticked, Go.
    Picture fresh, typed;
    {
        Station first(display, appDir.Path(), scratch.Path());
        const std::string id = Dialog();
        ASSERT_FALSE(id.empty()) << "no set-up dialog";
        ASSERT_TRUE(paramdialog::SettledPicture(x, id, scratch.Path(), fresh));
        for (int i = 0; i < 4; ++i)
            paramdialog::TypeAddress(x, id, i, subnet.Host(i + 1));
        paramdialog::ClickSet(x, id, 1);
        paramdialog::ClickNetworkBox(x, id);
        paramdialog::ParkPointer(x, id);
        ASSERT_TRUE(paramdialog::SettledPicture(x, id, scratch.Path(), typed));
        paramdialog::ClickCentre(x, id, paramdialog::kGo);
        Picture ride;
        ASSERT_TRUE(x.TakeSnapshot(appDir / "3d-city" / "zz.bmp", ride, 30s)) << "the ride did not start";
        x.HoldKey("Return", 300ms);
        EXPECT_EQ(first.Program().WaitForExit(30s), 0);
        EXPECT_EQ(first.StandardError(), "") << "nothing to tell";
    }
    const std::string kept = testkit::ReadText(StationsFile());
    for (const std::string& line :
         std::vector<std::string> {"station = S\n", "network = on\n", "address.N = " + subnet.Host(1) + "\n",
                                   "address.S = " + subnet.Host(2) + "\n", "address.E = " + subnet.Host(3) + "\n",
                                   "address.W = " + subnet.Host(4) + "\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << "missing " << line << "in\n" << kept;

    // The second start: the dialog shows it all, and South's "Set" has bound its socket.
    Station second(display, appDir.Path(), scratch.Path());
    const std::string id = Dialog();
    ASSERT_FALSE(id.empty()) << "no set-up dialog at the second start";
    Picture loaded;
    ASSERT_TRUE(paramdialog::SettledPicture(x, id, scratch.Path(), loaded));
    ASSERT_EQ(loaded.width, typed.width);
    ASSERT_EQ(loaded.height, typed.height);
    EXPECT_LT(MeanDifference(loaded, typed, Whole(loaded)), kSameAtMost) << "the dialog as Go left it";
    // Each control that was changed shows it, not the default.
    for (const auto& [what, place] : ChangedControls()) {
        SCOPED_TRACE(what);
        const Area area = AreaOf(place);
        EXPECT_LT(MeanDifference(loaded, typed, area), kSameAtMost);
        EXPECT_GT(MeanDifference(loaded, fresh, area), kOtherAtLeast) << "the default still shows";
    }
    EXPECT_NE(loopback::PortRefusal(subnet.Host(2), frmParam::kStationPort).find("in use"), std::string::npos)
        << "South's address is bound";

    // Ended in the dialog, without Go: the file stays as the first start left it.
    ASSERT_TRUE(second.Program().Signal(SIGTERM));
    EXPECT_EQ(second.Program().WaitForExit(20s), 0);
    EXPECT_EQ(testkit::ReadText(StationsFile()), kept);
}

TEST_F(StationsSettings, ADamagedFileGivesTheDefaultsAndOneLineForEachProblem)
{
    // The defaults' picture, from a start without the file.
    Picture defaults;
    {
        Station plain(display, appDir.Path(), scratch.Path());
        const std::string id = Dialog();
        ASSERT_FALSE(id.empty()) << "no set-up dialog";
        ASSERT_TRUE(paramdialog::SettledPicture(x, id, scratch.Path(), defaults));
        ASSERT_TRUE(plain.Program().Signal(SIGTERM));
        EXPECT_EQ(plain.Program().WaitForExit(20s), 0);
    }

    const std::string damaged = std::string("station = X\naddress.N = 192.168.0.300\n\x01\x02\x03\nnetwork = maybe\n") +
                                "address.W = " + std::string(2000, '9') + "\nwhat is this\n";
    ASSERT_TRUE(testkit::WriteText(StationsFile(), damaged));
    Station station(display, appDir.Path(), scratch.Path());
    const std::string id = Dialog();
    ASSERT_FALSE(id.empty()) << "a damaged file stops no start";
    Picture shown;
    ASSERT_TRUE(paramdialog::SettledPicture(x, id, scratch.Path(), shown));
    EXPECT_LT(MeanDifference(shown, defaults, Whole(shown)), kSameAtMost) << "the dialog's defaults";

    const std::string name = "kestrane: " + StationsFile().string();
    EXPECT_EQ(station.StandardError(), name + ":1: \"X\" is not a station (N, S, E or W); the station stays North\n" +
                                           name + ":2: \"192.168.0.300\" is not an address; North keeps 192.168.0.1\n" +
                                           name + ":3: holds control bytes; the line is ignored\n" + name +
                                           ":4: \"maybe\" is not on or off; network rendering stays off\n" + name +
                                           ":5: longer than 1024 bytes; the line is ignored\n" + name +
                                           ":6: not \"key = value\"; the line is ignored\n");
    ASSERT_TRUE(station.Program().Signal(SIGTERM));
    EXPECT_EQ(station.Program().WaitForExit(20s), 0);
    EXPECT_EQ(testkit::ReadText(StationsFile()), damaged) << "only Go writes it";
}

}  // namespace
