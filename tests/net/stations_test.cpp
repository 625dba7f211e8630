// Four stations in one process, each a set-up dialog model on port 666 of .1 to .4 of a
// loopback subnet that the test claims for itself, talking through real sockets: the "OK"
// test, the North station's state messages turning each receiver's rider, bad datagrams, a
// stranger's flood and address boxes that hold no address.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "actors/Player.h"
#include "actors/station_mode.h"
#include "kit/net/loopback.h"
#include "kit/net/udp_capture.h"
#include "protocol/state_message.h"
#include "stations/frmParam.h"
#include "stations/state_link.h"

namespace {

const os::NumberText kClassic(".", ",");
constexpr const char* kLetters[] = {"N", "S", "E", "W"};
constexpr int kStrangerHost = 9;
constexpr const char* kStartMessage = "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0";
enum {
    N,
    S,
    E,
    W
};

// Every datagram sent on loopback is queued before sendto returns; pump until quiet.
void Pump()
{
    for (int i = 0; i < 1000 && net::PollOpenSockets() > 0; ++i) { }
}

// One frame's sending step of the ride.
void NorthFrame(frmParam& param, const Player& rider, float speed)
{
    if (ShouldSendStateMessage(param, StationMode))
        SendStateMessage(param, FormatStateMessage(speed, rider.POSX(), rider.DirPropV(), kClassic));
}

class Stations : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedMode = StationMode;
        ASSERT_TRUE(m_subnet.Claimed());
        REQUIRE_PORT(StationAddress(N), frmParam::kStationPort);
        for (int station = N; station <= W; ++station) {
            auto param = std::make_unique<frmParam>(m_records[std::size_t(station)], kClassic);
            param->Form_Load();
            param->txtIP_N = StationAddress(N);
            param->txtIP_S = StationAddress(S);
            param->txtIP_E = StationAddress(E);
            param->txtIP_W = StationAddress(W);
            void (frmParam::*const set[])() = {&frmParam::opt_N_Click, &frmParam::opt_S_Click, &frmParam::opt_E_Click,
                                               &frmParam::opt_W_Click};
            ((*param).*set[station])();
            ASSERT_EQ(param->Winsock1.BoundAddress(), StationAddress(station));
            m_stations[std::size_t(station)] = std::move(param);
        }
    }
    void TearDown() override { StationMode = m_savedMode; }

    frmParam& At(int station) { return *m_stations[std::size_t(station)]; }
    std::string StationAddress(int station) const { return m_subnet.Host(station + 1); }

    // The ride at `station` applies its last received text to a fresh rider at the start.
    void Apply(int station, Player& rider)
    {
        StationMode = kLetters[station];
        rider.DoEventsX(0.016f, 10.0f, At(station).sDATA_P);
    }

    loopback::Subnet m_subnet;
    std::array<SettingsRecord, 4> m_records {};
    std::array<std::unique_ptr<frmParam>, 4> m_stations;
    std::string m_savedMode;
};

// ---- The "OK" test ---------------------------------------------------------------------

TEST_F(Stations, TestAtSouthShowsOkBesideTheOwnAddressOfTheOtherThree)
{
    At(S).cmdTest_S_Click();
    Pump();
    EXPECT_EQ(At(N).lblOK_N.Caption, "OK");
    EXPECT_EQ(At(E).lblOK_E.Caption, "OK");
    EXPECT_EQ(At(W).lblOK_W.Caption, "OK");
    for (int station : {N, E, W}) {
        EXPECT_EQ(At(station).sDATA_P, "OK") << kLetters[station];
        // Only the label of the receiver's own station.
        const frmParam& p = At(station);
        const int shown = !p.lblOK_N.Caption.empty() + !p.lblOK_S.Caption.empty() + !p.lblOK_E.Caption.empty() +
                          !p.lblOK_W.Caption.empty();
        EXPECT_EQ(shown, 1) << kLetters[station];
    }
    const frmParam& south = At(S);
    EXPECT_EQ(south.lblOK_N.Caption + south.lblOK_S.Caption + south.lblOK_E.Caption + south.lblOK_W.Caption, "");
    EXPECT_EQ(south.sDATA_P, "");

    // Another "Set" clears what the test showed.
    At(N).opt_N_Click();
    EXPECT_EQ(At(N).lblOK_N.Caption, "");
}

// ---- State messages --------------------------------------------------------------------

TEST_F(Stations, NorthSendsItsRiderToSouthEastWestInThatOrderOnPort666)
{
    // The three stations' sockets give way to captures that can tell the order.
    std::vector<std::unique_ptr<Capture>> captures;
    for (int station : {S, E, W}) {
        At(station).Winsock1.Close();
        captures.push_back(std::make_unique<Capture>(StationAddress(station), frmParam::kStationPort));
        ASSERT_TRUE(captures.back()->Bound());
    }
    At(N).chknetValue = 1;
    At(N).chknet_Click();
    StationMode = "N";
    Player rider(kClassic);
    NorthFrame(At(N), rider, 10.0f);

    std::vector<std::pair<std::int64_t, int>> seen;
    for (int c = 0; c < 3; ++c) {
        const std::vector<Capture::Datagram> datagrams = captures[std::size_t(c)]->Drain();
        ASSERT_EQ(datagrams.size(), 1u) << captures[std::size_t(c)]->Where();
        EXPECT_EQ(datagrams[0].text, kStartMessage);
        EXPECT_EQ(datagrams[0].source, StationAddress(N));
        EXPECT_EQ(datagrams[0].sourcePort, frmParam::kStationPort);
        seen.push_back({datagrams[0].nanoseconds, c + S});
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0].second, S);
    EXPECT_EQ(seen[1].second, E);
    EXPECT_EQ(seen[2].second, W);
    // Never to itself.
    Pump();
    EXPECT_EQ(At(N).sDATA_P, "");
}

TEST_F(Stations, EachReceiverPutsItsRiderAtTheNorthRiderAndTurnsTheViewToItsSide)
{
    At(N).chknetValue = 1;
    At(N).chknet_Click();
    StationMode = "N";
    Player north(kClassic);
    NorthFrame(At(N), north, 10.0f);
    Pump();

    const struct {
        int station;
        D3DVECTOR view;
    } cases[] = {{S, {0.0f, -1.0f, 0.0f}}, {E, {1.0f, 0.0f, 0.0f}}, {W, {-1.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kLetters[c.station]);
        ASSERT_EQ(At(c.station).sDATA_P, kStartMessage);
        Player rider(kClassic);
        // A second on its own first, so that the message has to move it back.
        rider.DoEventsX(1.0f, 10.0f, "");
        ASSERT_FLOAT_EQ(rider.PosProp().y, 10.0f);
        Apply(c.station, rider);
        Apply(c.station, rider);  // the text stays: the same place again next frame
        EXPECT_FLOAT_EQ(rider.PosProp().x, 1118.0f);
        EXPECT_FLOAT_EQ(rider.PosProp().y, 0.0f);
        EXPECT_FLOAT_EQ(rider.PosProp().z, 10.0f);
        EXPECT_FLOAT_EQ(rider.DirPropV().x, c.view.x);
        EXPECT_FLOAT_EQ(rider.DirPropV().y, c.view.y);
        EXPECT_FLOAT_EQ(rider.DirPropV().z, c.view.z);
    }
}

TEST_F(Stations, AReceiversRiderMovesOnlyWithTheStateMessagesThatArrive)
{
    // The rider follows every newer message; between them it stands still.
    At(N).chknetValue = 1;
    StationMode = "N";
    At(N).txtIP_S = StationAddress(S);
    const float ys[] = {0.0f, 12.5f, 250.5f};
    for (float y : ys) {
        SendStateMessage(At(N), FormatStateMessage(10.0f, {1118.0f, y, 10.0f}, {0.0f, 1.0f, 0.0f}, kClassic));
        Pump();
        Player rider(kClassic);
        Apply(S, rider);
        EXPECT_FLOAT_EQ(rider.PosProp().y, y);
    }
}

TEST_F(Stations, OkStopsARiderUntilTheFirstStateMessageAndForEverOnTheNorth)
{
    // South tests first: North and East hear "OK".
    At(S).cmdTest_S_Click();
    Pump();
    Player east(kClassic);
    const D3DVECTOR before = east.PosProp();
    EXPECT_THROW(Apply(E, east), StateMessageError);
    EXPECT_THROW(Apply(E, east), StateMessageError);
    EXPECT_FLOAT_EQ(east.PosProp().y, before.y);

    At(N).chknetValue = 1;
    StationMode = "N";
    Player north(kClassic);
    NorthFrame(At(N), north, 10.0f);
    Pump();
    EXPECT_NO_THROW(Apply(E, east));
    EXPECT_FLOAT_EQ(east.DirPropV().x, 1.0f);

    // The North station receives no state messages: its "OK" stays for the whole ride.
    EXPECT_EQ(At(N).sDATA_P, "OK");
    EXPECT_THROW(Apply(N, north), StateMessageError);
}

TEST_F(Stations, NothingIsSentUnlessTheNorthStationHasTheBoxTicked)
{
    const struct {
        int sender;
        int chknet;
    } cases[] = {{N, 0}, {S, 1}, {E, 1}, {W, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kLetters[c.sender]) + " chknet " + std::to_string(c.chknet));
        At(c.sender).chknetValue = c.chknet;
        StationMode = kLetters[c.sender];
        Player rider(kClassic);
        NorthFrame(At(c.sender), rider, 10.0f);
        Pump();
        for (int station = N; station <= W; ++station)
            EXPECT_EQ(At(station).sDATA_P, "") << kLetters[station];
    }
}

// ---- Bad input -------------------------------------------------------------------------

TEST_F(Stations, EmptyHugeAndGarbageDatagramsAreKeptAsTextAndOnlyFailTheRidersCut)
{
    std::mt19937 random(666);
    std::string garbage(512, '\0');
    for (char& c : garbage)
        c = char(random());
    garbage[100] = '_';
    std::string huge(65507, 'V');
    for (std::size_t i = 7; i < huge.size(); i += 977)
        huge[i] = '_';

    const struct {
        const char* name;
        std::string text;
        const char* label;  // lblOK_S after it
    } cases[] = {
        {"a first OK", "OK", "OK"},
        {"empty", "", "OK"},
        {"65,507 bytes", huge, nullptr},
        {"binary garbage", garbage, nullptr},
    };
    // From West's address, on another port than its dialog's.
    net::UdpSocket west;
    ASSERT_TRUE(west.Bind(0, StationAddress(W)));
    west.RemoteHost(StationAddress(S));
    west.RemotePort(frmParam::kStationPort);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(west.SendData(c.text));
        Pump();
        EXPECT_EQ(At(S).sDATA_P, c.text);
        EXPECT_EQ(At(S).lblOK_S.Caption, c.label ? std::string(c.label) : c.text);
        Player rider(kClassic);
        try {
            Apply(S, rider);
        } catch (const StateMessageError&) {
            // A text that is no state message fails the rider's step; nothing else.
        }
    }
}

TEST_F(Stations, AStrangersFloodIsDroppedAndEachPollStaysBounded)
{
    constexpr int kFlood = 100'000;
    constexpr int kSmallCap = 50;
    At(S).Winsock1.MaxDatagramsPerPoll(kSmallCap);
    net::UdpSocket stranger;
    ASSERT_TRUE(stranger.Bind(0, m_subnet.Host(kStrangerHost)));
    stranger.RemoteHost(StationAddress(S));
    stranger.RemotePort(frmParam::kStationPort);

    int read = 0;
    int fullPolls = 0;
    for (int i = 0; i < kFlood; ++i) {
        stranger.SendData(i % 2 ? "OK" : kStartMessage);
        if (i % 1000 != 999)
            continue;
        const int count = At(S).Winsock1.Poll();
        ASSERT_LE(count, kSmallCap);
        fullPolls += count == kSmallCap;
        read += count;
    }
    // The flood was read, a capped share per poll, the rest waiting for the next one.
    EXPECT_GT(fullPolls, 0);
    EXPECT_GT(read, 0);
    for (int i = 0; i < 100'000 && At(S).Winsock1.Poll() > 0; ++i) { }
    EXPECT_EQ(At(S).sDATA_P, "");
    EXPECT_EQ(At(S).lblOK_S.Caption, "");

    // Once drained, a station is heard at once.
    At(N).chknetValue = 1;
    SendStateMessage(At(N), kStartMessage);
    Pump();
    EXPECT_EQ(At(S).sDATA_P, kStartMessage);
}

TEST_F(Stations, TheDefaultPollCapHoldsUnderAFlood)
{
    net::UdpSocket stranger;
    ASSERT_TRUE(stranger.Bind(0, m_subnet.Host(kStrangerHost)));
    stranger.RemoteHost(StationAddress(E));
    stranger.RemotePort(frmParam::kStationPort);
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5000; ++i)
            stranger.SendData("x");
        EXPECT_LE(net::PollOpenSockets(), net::UdpSocket::kMaxDatagramsPerPoll);
    }
    EXPECT_EQ(At(E).sDATA_P, "");
}

TEST_F(Stations, AnAddressBoxWithoutAnAddressCostsOnlyItsOwnSend)
{
    const std::string texts[] = {"localhost", "station-sud.invalid", "not an address", "", StationAddress(E) + " "};
    for (int bad : {S, E, W}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(kLetters[bad]) + " box '" + text + "'");
            for (int station = N; station <= W; ++station)
                At(station).sDATA_P.clear();
            frmParam& north = At(N);
            north.txtIP_S = StationAddress(S);
            north.txtIP_E = StationAddress(E);
            north.txtIP_W = StationAddress(W);
            std::string* boxes[] = {nullptr, &north.txtIP_S, &north.txtIP_E, &north.txtIP_W};
            *boxes[bad] = text;

            SendStateMessage(north, kStartMessage);
            Pump();
            for (int station : {S, E, W})
                EXPECT_EQ(At(station).sDATA_P, station == bad ? "" : kStartMessage) << kLetters[station];
            // "localhost" was not looked up: North did not hear itself.
            EXPECT_EQ(north.sDATA_P, "");
        }
    }
}

}  // namespace
