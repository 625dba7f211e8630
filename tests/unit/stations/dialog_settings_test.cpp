// Settings put into the loaded dialog as a user would put them: the boxes typed, the network
// box and the station's "Set" clicked through their handlers, so that the socket is bound to
// the station's address; and what "Go" keeps of the dialog. The station sockets sit on port
// 666 of a loopback subnet of the test's own.
#include "stations/dialog_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/net/loopback.h"
#include "stations/frmParam.h"

namespace {

const os::NumberText kClassic(".", ",");

// The four addresses on .1 to .4 of the subnet.
StationSettings OnSubnet(const loopback::Subnet& subnet)
{
    StationSettings settings;
    for (int i = 0; i < kStationCount; ++i)
        settings.addresses[std::size_t(i)] = subnet.Host(i + 1);
    return settings;
}

// The station controls as one row: which "Set" is selected, which "Test" enabled.
struct StationState {
    std::string mode;
    std::string chosenAddress;  // sIP_P
    int selected;               // the option button that is on, N S E W = 0..3
    int testEnabled;            // the only enabled "Test"
};

StationState StateOf(const frmParam& param)
{
    const bool options[] = {param.opt_N.Value, param.opt_S.Value, param.opt_E.Value, param.opt_W.Value};
    const bool tests[] = {param.cmdTest_N.Enabled, param.cmdTest_S.Enabled, param.cmdTest_E.Enabled,
                          param.cmdTest_W.Enabled};
    StationState state {param.sMode_P, param.sIP_P, -1, -1};
    for (int i = 0; i < kStationCount; ++i) {
        if (options[i])
            state.selected = state.selected == -1 ? i : -2;  // -2: more than one
        if (tests[i])
            state.testEnabled = state.testEnabled == -1 ? i : -2;
    }
    return state;
}

TEST(DialogSettingsApply, TheStationIsSetThroughItsHandlerAndTheSocketBindsItsAddress)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    const struct {
        const char* what;
        std::optional<char> station;
        bool alwaysSet;
        StationState expected;
        int boundHost;  // 0: the socket is not bound to the subnet
    } cases[] = {
        {"South", 'S', false, {"S", subnet.Host(2), 1, 1}, 2},
        {"East", 'E', false, {"E", subnet.Host(3), 2, 2}, 3},
        {"West, when a start without the dialog sets one anyway", 'W', true, {"W", subnet.Host(4), 3, 3}, 4},
        {"North set is bound to its box, not to the fixed load address", 'N', false, {"N", subnet.Host(1), 0, 0}, 1},
        {"none given and none needed: the dialog as loaded", std::nullopt, false, {"N", "", 0, 0}, 0},
        {"none given without the dialog: North is set", std::nullopt, true, {"N", subnet.Host(1), 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsRecord record;
        frmParam param(record, kClassic);
        param.Form_Load();
        stations::DialogSettings settings;
        settings.stations = OnSubnet(subnet);
        settings.stations.station = c.station;

        stations::ApplyDialogSettings(param, settings, c.alwaysSet);
        EXPECT_EQ(param.txtIP_N, subnet.Host(1));
        EXPECT_EQ(param.txtIP_W, subnet.Host(4));
        const StationState state = StateOf(param);
        EXPECT_EQ(state.mode, c.expected.mode);
        EXPECT_EQ(state.chosenAddress, c.expected.chosenAddress);
        EXPECT_EQ(state.selected, c.expected.selected);
        EXPECT_EQ(state.testEnabled, c.expected.testEnabled);
        if (c.boundHost > 0) {
            EXPECT_EQ(param.Winsock1.BoundAddress(), subnet.Host(c.boundHost));
            EXPECT_EQ(param.Winsock1.BoundPort(), frmParam::kStationPort);
        } else {
            for (int host = 1; host <= kStationCount; ++host)
                EXPECT_NE(param.Winsock1.BoundAddress(), subnet.Host(host)) << "no box's address is bound";
        }
        param.Form_Unload();
    }
}

// The box is clicked only when it shows the other state, so the frame follows it as after a
// click; a box left as it is keeps the load's quirk of an enabled frame beside an unticked box.
TEST(DialogSettingsApply, TheNetworkBoxIsClickedWhenItShowsTheOtherState)
{
    const struct {
        const char* what;
        int before;  // the box's value before the settings
        std::optional<bool> network;
        int after;
        bool frameEnabled;
    } cases[] = {
        {"on, from unticked", 0, true, 1, true},
        {"off, from ticked", 1, false, 0, false},
        {"off, as loaded: no click, the frame stays enabled", 0, false, 0, true},
        {"not said", 0, std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmParam param;
        param.Form_Load();
        if (c.before != 0) {
            param.chknetValue = c.before;
            param.chknet_Click();
        }
        stations::DialogSettings settings;
        settings.stations.network = c.network;
        stations::ApplyDialogSettings(param, settings, false);
        EXPECT_EQ(param.chknetValue, c.after);
        EXPECT_EQ(param.fraNET.Enabled, c.frameEnabled);
        param.Form_Unload();
    }
}

TEST(DialogSettingsApply, TheSizeIsTypedIntoTheBoxesAndSoReachesTheRecord)
{
    SettingsRecord record;
    record.ScreenWidth = 1024;
    record.ScreenHeight = 768;
    frmParam param(record, kClassic);
    param.Form_Load();
    stations::DialogSettings settings;
    settings.size = stations::ScreenSize {1280, 1024};
    stations::ApplyDialogSettings(param, settings, false);
    EXPECT_EQ(param.txtResH, "1280");
    EXPECT_EQ(param.txtResV, "1024");
    EXPECT_EQ(+record.ScreenWidth, 1280);
    EXPECT_EQ(+record.ScreenHeight, 1024);

    // Without a size the boxes show the record's.
    SettingsRecord other;
    other.ScreenWidth = 800;
    other.ScreenHeight = 600;
    frmParam second(other, kClassic);
    second.Form_Load();
    stations::ApplyDialogSettings(second, stations::DialogSettings {}, false);
    EXPECT_EQ(second.txtResH, "800");
    EXPECT_EQ(+other.ScreenHeight, 600);
    param.Form_Unload();
    second.Form_Unload();
}

TEST(DialogSettingsKeep, GoKeepsTheStationTheBoxAndEachAddressThatIsOne)
{
    frmParam param;
    param.sMode_P = "E";
    param.chknetValue = 1;
    param.txtIP_N = "10.0.0.1";
    param.txtIP_S = "station-sud";
    param.txtIP_E = "10.0.0.3";
    param.txtIP_W = "10.0.0.300";
    std::vector<std::string> problems;
    const StationSettings kept = stations::StationSettingsOf(param, problems);
    EXPECT_EQ(kept.station, 'E');
    EXPECT_EQ(kept.network, true);
    EXPECT_EQ(kept.addresses[0], "10.0.0.1");
    EXPECT_EQ(kept.addresses[1], std::nullopt);
    EXPECT_EQ(kept.addresses[2], "10.0.0.3");
    EXPECT_EQ(kept.addresses[3], std::nullopt);
    EXPECT_EQ(problems, (std::vector<std::string> {
                            "kestrane: \"station-sud\" in South's address box is not an address; it is not kept",
                            "kestrane: \"10.0.0.300\" in West's address box is not an address; it is not kept"}));

    param.chknetValue = 0;
    problems.clear();
    EXPECT_EQ(stations::StationSettingsOf(param, problems).network, false);
}

}  // namespace
