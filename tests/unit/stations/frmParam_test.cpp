// The set-up dialog's model without a display: the size boxes following each keystroke,
// the load, the frame, "Set" moving the socket, "Test" sending "OK" to the other three, and
// the arrival check that drops strangers.
// Station sockets sit on port 666 of a loopback subnet that each test claims for itself, so
// that tests and whole runs of the suite can go side by side.
#include "kit/host/environment.h"
#include "stations/frmParam.h"

#include "kit/net/loopback.h"
#include "kit/net/udp_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const os::NumberText kClassic(".", ",");

// The four address boxes on .1 to .4 of the test's own subnet.
void PointBoxesAt(frmParam& param, const loopback::Subnet& subnet)
{
    param.txtIP_N = subnet.Host(1);
    param.txtIP_S = subnet.Host(2);
    param.txtIP_E = subnet.Host(3);
    param.txtIP_W = subnet.Host(4);
}

bool StationPortUsable(const std::string& address)
{
    return loopback::PortRefusal(address, frmParam::kStationPort).empty();
}

// ---- Size boxes ------------------------------------------------------------------------

struct SizeCase {
    const char* text;
    std::int32_t expected;
};

void TypeEach(frmParam& param, std::string frmParam::*box, void (frmParam::*change)(),
              std::int32_t SettingsRecord::*field, SettingsRecord& record, const SizeCase* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string("box text '") + cases[i].text + "'");
        param.*box = cases[i].text;
        (param.*change)();
        EXPECT_EQ(+(record.*field), cases[i].expected);
    }
}

TEST(frmParamSizes, TheRecordFollowsEveryKeystrokeAndKeepsItsValueOnNoNumber)
{
    // Typing 1, 2, 8, 0 and a letter into an emptied box, from a record value of 800.
    const SizeCase typing[] = {
        {"", 800}, {"1", 1}, {"12", 12}, {"128", 128}, {"1280", 1280}, {"1280x", 1280},
    };
    for (const bool height : {false, true}) {
        SCOPED_TRACE(height ? "txtResV" : "txtResH");
        SettingsRecord record;
        record.ScreenWidth = 800;
        record.ScreenHeight = 800;
        record.ScreenFormat = 22;
        frmParam param(record, kClassic);
        if (height)
            TypeEach(param, &frmParam::txtResV, &frmParam::txtResV_Change, &SettingsRecord::ScreenHeight, record,
                     typing, std::size(typing));
        else
            TypeEach(param, &frmParam::txtResH, &frmParam::txtResH_Change, &SettingsRecord::ScreenWidth, record, typing,
                     std::size(typing));
        // The other size and the format are never touched.
        EXPECT_EQ(+(height ? record.ScreenWidth : record.ScreenHeight), 800);
        EXPECT_EQ(+record.ScreenFormat, 22);
    }
}

TEST(frmParamSizes, NumbersRoundHalfToEvenAndOutOfRangeLeavesTheValue)
{
    const SizeCase cases[] = {
        // Halves go to the even neighbour, the rest to the nearest.
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"1279.5", 1280},
        {"1280.5", 1280},
        {"0.49", 0},
        {"-0.5", 0},
        {"1024.51", 1025},
        // The regional number text: spaces, a sign, an exponent.
        {" 640", 640},
        {"+720", 720},
        {"1E3", 1000},
        {"-7", -7},
        // The 32-bit edges; past them the value stays (a number like any other non-number).
        {"2147483647", 2147483647},
        {"2147483647.4", 2147483647},
        {"2147483647.5", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483648.5", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"1E300", -2147483647 - 1},
        {"640", 640},
        // Not numbers in the classic format: grouping, a comma decimal, words.
        {"1,280", 640},
        {"1280,5", 640},
        {"abc", 640},
        {".", 640},
        {"1e", 640},
        {"0x10", 640},
    };
    SettingsRecord record;
    frmParam param(record, kClassic);
    TypeEach(param, &frmParam::txtResH, &frmParam::txtResH_Change, &SettingsRecord::ScreenWidth, record, cases,
             std::size(cases));
}

TEST(frmParamSizes, WithoutARecordTheBoxesEditNothing)
{
    frmParam param;
    param.txtResH = "1280";
    param.txtResH_Change();
    param.Form_Load();
    EXPECT_EQ(param.txtResH, "1280");
    EXPECT_EQ(param.txtResV, "768");
    param.Form_Unload();
}

// The environment's comma locale, made by the build; the variables are given back after.
class frmParamCommaLocale : public ::testing::Test {
protected:
private:
    testkit::ScopedVariable m_locales {"LOCPATH", KESTRANE_TEST_LOCALES};
    testkit::ScopedVariable m_locale {"LC_ALL", "de_DE.UTF-8"};
};

TEST_F(frmParamCommaLocale, TheBoxesReadTheEnvironmentsDecimalComma)
{
    SettingsRecord record;
    record.ScreenWidth = 800;
    std::optional<frmParam> param;
    {
#if defined(__SANITIZE_ADDRESS__)
        // glibc keeps its parsed copy of LOCPATH for good.
        __lsan::ScopedDisabler glibcLeak;
#endif
        param.emplace(record);
    }
    const SizeCase cases[] = {{"1280,4", 1280}, {"2,5", 2}, {"3,5", 4}, {"1280.5", 4}, {"1.280", 4}};
    TypeEach(*param, &frmParam::txtResH, &frmParam::txtResH_Change, &SettingsRecord::ScreenWidth, record, cases,
             std::size(cases));
}

// ---- Load and frame --------------------------------------------------------------------

TEST(frmParamLoad, LoadShowsTheRecordsSizesAndBindsTheFixedAddressNotTheNorthBox)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    SettingsRecord record;
    record.ScreenWidth = 800;
    record.ScreenHeight = 600;
    frmParam param(record, kClassic);
    ASSERT_EQ(param.txtResH, "1024");
    PointBoxesAt(param, subnet);
    // An open socket from before the load is closed by it.
    ASSERT_TRUE(param.Winsock1.Bind(0, subnet.Host(1)));
    param.sMode_P = "W";

    param.Form_Load();
    EXPECT_TRUE(param.Loaded);
    EXPECT_EQ(param.txtResH, "800");
    EXPECT_EQ(param.txtResV, "600");
    EXPECT_EQ(+record.ScreenWidth, 800);
    EXPECT_EQ(+record.ScreenHeight, 600);
    EXPECT_EQ(param.sMode_P, "N");
    EXPECT_TRUE(param.sIP_P.empty());
    // On a machine without 192.168.0.1 the bind fails and the socket stays closed.
    EXPECT_NE(param.Winsock1.BoundAddress(), subnet.Host(1));
    if (param.Winsock1.IsOpen()) {
        EXPECT_EQ(param.Winsock1.BoundAddress(), frmParam::kLoadAddress);
    }
    // The frame starts enabled although the box is unticked.
    EXPECT_EQ(param.chknetValue, 0);
    EXPECT_TRUE(param.fraNET.Enabled);

    param.cmdOk_Click();
    EXPECT_TRUE(param.Hidden);
    EXPECT_TRUE(param.Loaded);
    param.Form_Unload();
    EXPECT_FALSE(param.Winsock1.IsOpen());
}

TEST(frmParamLoad, TheFrameIsEnabledExactlyWhenTheBoxIsTicked)
{
    frmParam param;
    const struct {
        int value;
        bool enabled;
    } clicks[] = {{1, true}, {0, false}, {1, true}, {0, false}};
    for (const auto& click : clicks) {
        param.chknetValue = click.value;
        param.chknet_Click();
        EXPECT_EQ(param.fraNET.Enabled, click.enabled) << "value " << click.value;
    }
}

// ---- Set -------------------------------------------------------------------------------

using Handler = void (frmParam::*)();

struct StationCase {
    const char* letter;
    int index;  // N, S, E, W
    Handler set;
    Handler test;
};

const StationCase kStations[] = {
    {"N", 0, &frmParam::opt_N_Click, &frmParam::cmdTest_N_Click},
    {"S", 1, &frmParam::opt_S_Click, &frmParam::cmdTest_S_Click},
    {"E", 2, &frmParam::opt_E_Click, &frmParam::cmdTest_E_Click},
    {"W", 3, &frmParam::opt_W_Click, &frmParam::cmdTest_W_Click},
};

TEST(frmParamSet, SetChoosesTheStationMovesTheSocketAndClearsEveryOkLabel)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    SettingsRecord record;
    frmParam param(record, kClassic);
    param.Form_Load();
    PointBoxesAt(param, subnet);

    std::string previous;
    for (const StationCase& station : kStations) {
        SCOPED_TRACE(station.letter);
        for (frmParam::Label* label : {&param.lblOK_N, &param.lblOK_S, &param.lblOK_E, &param.lblOK_W})
            label->Caption = "OK";
        (param.*station.set)();

        const std::string own = subnet.Host(station.index + 1);
        EXPECT_EQ(param.sMode_P, station.letter);
        EXPECT_EQ(param.sIP_P, own);
        EXPECT_EQ(param.Winsock1.BoundAddress(), own);
        EXPECT_EQ(param.Winsock1.BoundPort(), frmParam::kStationPort);
        const frmParam::Button* tests[] = {&param.cmdTest_N, &param.cmdTest_S, &param.cmdTest_E, &param.cmdTest_W};
        const frmParam::OptionButton* options[] = {&param.opt_N, &param.opt_S, &param.opt_E, &param.opt_W};
        const frmParam::Label* labels[] = {&param.lblOK_N, &param.lblOK_S, &param.lblOK_E, &param.lblOK_W};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tests[i]->Enabled, i == station.index) << "Test button " << i;
            EXPECT_EQ(options[i]->Value, i == station.index) << "Set button " << i;
            EXPECT_EQ(labels[i]->Caption, "") << "OK label " << i;
        }
        // The station it left is free for someone else.
        if (!previous.empty()) {
            EXPECT_TRUE(StationPortUsable(previous)) << previous;
        }
        previous = own;
    }
}

TEST(frmParamSet, SetToABoxThatIsNoAddressLeavesTheSocketClosed)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    frmParam param;
    PointBoxesAt(param, subnet);
    param.opt_N_Click();
    ASSERT_TRUE(param.Winsock1.IsOpen());
    param.txtIP_E = "station-est";
    param.opt_E_Click();
    EXPECT_EQ(param.sMode_P, "E");
    EXPECT_EQ(param.sIP_P, "station-est");
    EXPECT_FALSE(param.Winsock1.IsOpen());
    EXPECT_TRUE(param.cmdTest_E.Enabled);
}

// ---- Test ------------------------------------------------------------------------------

TEST(frmParamTest, EachTestButtonSendsOkFromItsPort666ToTheOtherThreeInCompassOrder)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    for (const StationCase& station : kStations) {
        SCOPED_TRACE(station.letter);
        frmParam param;
        PointBoxesAt(param, subnet);
        (param.*station.set)();
        const std::string own = subnet.Host(station.index + 1);
        ASSERT_EQ(param.Winsock1.BoundAddress(), own);

        std::vector<std::unique_ptr<Capture>> captures;
        std::vector<int> expectedOrder;
        for (int i = 0; i < 4; ++i) {
            if (i == station.index)
                continue;
            captures.push_back(std::make_unique<Capture>(subnet.Host(i + 1), frmParam::kStationPort));
            ASSERT_TRUE(captures.back()->Bound()) << captures.back()->Where();
            expectedOrder.push_back(i + 1);
        }

        (param.*station.test)();

        struct Seen {
            std::int64_t nanoseconds;
            int host;
        };
        std::vector<Seen> seen;
        for (std::size_t c = 0; c < captures.size(); ++c) {
            for (const Capture::Datagram& datagram : captures[c]->Drain()) {
                EXPECT_EQ(datagram.text, "OK");
                EXPECT_EQ(datagram.source, own);
                EXPECT_EQ(datagram.sourcePort, frmParam::kStationPort);
                seen.push_back({datagram.nanoseconds, expectedOrder[c]});
            }
        }
        std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.nanoseconds < b.nanoseconds; });
        std::vector<int> order;
        for (const Seen& s : seen)
            order.push_back(s.host);
        EXPECT_EQ(order, expectedOrder);

        // Nothing went to its own address.
        param.Winsock1.Poll();
        EXPECT_EQ(param.sDATA_P, "");
    }
}

// ---- Arrival ---------------------------------------------------------------------------

TEST(frmParamArrival, OnlyTheFourStationsAreHeardAndAnEmptyTextKeepsTheLabel)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    frmParam param;
    PointBoxesAt(param, subnet);
    param.sMode_P = "E";
    // Any port will do for the arrival check.
    ASSERT_TRUE(param.Winsock1.Bind(0, subnet.Host(3)));

    struct Step {
        int senderHost;  // on the test's subnet; 9 is no station
        const char* text;
        const char* data;   // sDATA_P after it
        const char* label;  // lblOK_E after it
    };
    const Step steps[] = {
        // A stranger is dropped whatever it sends.
        {9, "OK", "", ""},
        {9, "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0", "", ""},
        // Any of the four is heard, this station's own address included.
        {1, "OK", "OK", "OK"},
        {2, "VV10_PX1_PY2_PZ3_VX4_VY5_VZ6", "VV10_PX1_PY2_PZ3_VX4_VY5_VZ6", "VV10_PX1_PY2_PZ3_VX4_VY5_VZ6"},
        {3, "OK", "OK", "OK"},
        // An empty text is data too, but no caption.
        {4, "", "", "OK"},
        {9, "late", "", "OK"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.senderHost) + " '" + step.text + "'");
        net::UdpSocket sender;
        ASSERT_TRUE(sender.Bind(0, subnet.Host(step.senderHost)));
        sender.RemoteHost(subnet.Host(3));
        sender.RemotePort(param.Winsock1.BoundPort());
        ASSERT_TRUE(sender.SendData(step.text));
        EXPECT_EQ(param.Winsock1.Poll(), 1);
        EXPECT_EQ(param.sDATA_P, step.data);
        EXPECT_EQ(param.lblOK_E.Caption, step.label);
        EXPECT_EQ(param.lblOK_N.Caption + param.lblOK_S.Caption + param.lblOK_W.Caption, "");
    }
}

TEST(frmParamArrival, TheSenderCheckComparesTheBoxTextsExactly)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    frmParam param;
    PointBoxesAt(param, subnet);
    // A box padded with a space or written with leading zeros names no sender.
    param.txtIP_N = " " + subnet.Host(1);
    param.txtIP_S = "127.0" + subnet.Host(2).substr(4);
    ASSERT_TRUE(param.Winsock1.Bind(0, subnet.Host(3)));
    for (int host : {1, 2}) {
        net::UdpSocket sender;
        ASSERT_TRUE(sender.Bind(0, subnet.Host(host)));
        sender.RemoteHost(subnet.Host(3));
        sender.RemotePort(param.Winsock1.BoundPort());
        ASSERT_TRUE(sender.SendData("OK"));
    }
    EXPECT_EQ(param.Winsock1.Poll(), 2);
    EXPECT_EQ(param.sDATA_P, "");
    EXPECT_EQ(param.lblOK_N.Caption, "");
}

}  // namespace
