// The start-up timing lines that scripts/run-bench-peer and scripts/startup-times read: with
// KESTRANE_STARTUP_TIMES=1 the real program says on standard error how long its start-up
// steps took and, once, how long it took from "Go" to its first frame shown, less the
// one-second timer wait; otherwise it says nothing of the kind. That figure counts from the
// click itself: a listener on the network, which times the click and the first state
// message North sends, sees what the program says it sent, within the click's own
// uncertainty.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/net/loopback.h"
#include "kit/net/udp_capture.h"
#include "kit/x/x_session.h"
#include "stations/frmParam.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;

constexpr int kGoX = 580;  // "Go" in the dialog, in pixels from its top left
constexpr int kGoY = 392;
constexpr const char* kAnyTiming = "kestrane: startup ";
constexpr const char* kFirstFrame = "kestrane: startup first-frame ";

using testkit::ReadText;

double NumberAfter(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1.0 : std::strtod(text.c_str() + at + key.size(), nullptr);
}

std::size_t Occurrences(const std::string& text, const std::string& key)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        ++count;
    return count;
}

// One ride of the program from its own copy of the application directory: Go, a snapshot
// once frames are shown, some more riding, Return. Its standard error.
std::string RideAndReadStandardError(const XDriver& x, const std::string& timingValue)
{
    TempDir appDir, elsewhere;
    CopyProgramAndCity(appDir.Path());
    const fs::path said = elsewhere / "stderr";
    Child program({"sh", "-c", "exec \"$0\" 2>\"$1\"", (appDir / "kestrane").string(), said.string()},
                  {{"KESTRANE_STARTUP_TIMES", timingValue}}, elsewhere.Path());
    EXPECT_TRUE(program.Started());
    const std::string dialog = x.FindWindow("Param", 20s);
    EXPECT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
    if (dialog.empty())
        return {};
    x.Run("xdotool mousemove --window " + dialog + " " + std::to_string(kGoX) + " " + std::to_string(kGoY) +
          " click 1");
    Picture snapshot;
    EXPECT_TRUE(x.TakeSnapshot(appDir / "3d-city/zz.bmp", snapshot, 30s)) << "no frame was shown";
    x.HoldKey("Up", 500ms);
    x.HoldKey("Return", 300ms);
    EXPECT_EQ(program.WaitForExit(30s), 0) << "the ride ends on Return";
    return ReadText(said);
}

}  // namespace

TEST(StartupTiming, OneLineAtTheFirstFrameOnlyWhenAsked)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
    ASSERT_FALSE(Shell("command -v xdotool").empty());
    const XDriver x;
    const struct {
        const char* value;
        bool said;
    } cases[] = {
        {"1", true},
        {"", false},  // set but empty is not asked
        {"yes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("KESTRANE_STARTUP_TIMES=\"") + c.value + "\"");
        const std::string err = RideAndReadStandardError(x, c.value);
        if (!c.said) {
            EXPECT_EQ(err.find(kAnyTiming), std::string::npos) << err;
            continue;
        }
        // Once, though many frames were shown after the first.
        EXPECT_EQ(Occurrences(err, kFirstFrame), 1u) << err;
        EXPECT_NE(err.find("kestrane: startup textures "), std::string::npos) << "the steps are told too: " << err;
        // The unit tests check that the wait is taken out; here the figure must be a time.
        const double firstFrame = NumberAfter(err, kFirstFrame);
        EXPECT_GT(firstFrame, 0.0) << err;
        EXPECT_LT(firstFrame, 30000.0) << err;
    }
}

// North with network rendering, sending to South on the test's own subnet. The click is
// timed on both sides of xdotool's run (it has sent the press and the release when it
// ends), the first message by the kernel's arrival stamp; both on the system clock.
TEST(StartupTiming, TheFigureCountsFromTheClickAsAListenerOnTheNetworkSeesIt)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
    ASSERT_FALSE(Shell("command -v xdotool").empty());
    loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    Capture south(subnet.Host(2), frmParam::kStationPort);
    ASSERT_TRUE(south.Bound());
    const XDriver x;
    TempDir appDir, elsewhere;
    CopyProgramAndCity(appDir.Path());
    const fs::path said = elsewhere / "stderr";
    const std::string addresses = subnet.Host(1) + "," + subnet.Host(2) + "," + subnet.Host(3) + "," + subnet.Host(4);
    Child program({"sh", "-c", "exec \"$0\" --station N --network --addresses \"$2\" 2>\"$1\"",
                   (appDir / "kestrane").string(), said.string(), addresses},
                  {{"KESTRANE_STARTUP_TIMES", "1"}}, elsewhere.Path());
    ASSERT_TRUE(program.Started());
    const std::string dialog = x.FindWindow("Param", 20s);
    ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
    x.Run("xdotool mousemove --window " + dialog + " " + std::to_string(kGoX) + " " + std::to_string(kGoY));
    std::this_thread::sleep_for(200ms);
    south.Drain();  // nothing comes before Go; a stray datagram would only confuse
    const auto clickStarted = std::chrono::system_clock::now();
    x.Run("xdotool click --delay 0 1");  // no delay: it would sleep after the click too
    const auto clickEnded = std::chrono::system_clock::now();

    std::vector<Capture::Datagram> arrived;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (arrived.empty() && std::chrono::steady_clock::now() < until) {
        arrived = south.Drain();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(arrived.empty()) << "North sent no state message";
    std::string err;
    for (int i = 0; i < 300 && err.find(kFirstFrame) == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        err = ReadText(said);
    }
    x.HoldKey("Return", 300ms);
    EXPECT_EQ(program.WaitForExit(30s), 0) << "the ride ends on Return";
    err = ReadText(said);

    const double ownMessage = NumberAfter(err, "kestrane: startup first-message ");
    const double ownFrame = NumberAfter(err, kFirstFrame);
    const double clockTrip = NumberAfter(err, "kestrane: startup clock-trip ");
    ASSERT_GT(ownMessage, 0.0) << err;
    ASSERT_GE(clockTrip, 0.0) << "the click was timed by the X server's clock: " << err;
    EXPECT_GE(ownFrame, ownMessage) << "the message goes out while the first frame is drawn: " << err;
    const auto sinceMs = [&](std::chrono::system_clock::time_point from) {
        const auto at = std::chrono::system_clock::time_point(std::chrono::nanoseconds(arrived.front().nanoseconds));
        return std::chrono::duration<double, std::milli>(at - from).count() - 1000.0;
    };
    // The click reached the server after xdotool began and before it ended; the program's
    // moment for it is good to a millisecond of the server's clock and half the round trip
    // that read it. A figure counted from the dialog's end would be below the first bound.
    constexpr double kServerClockMs = 1.0;
    const double slack = kServerClockMs + clockTrip / 2.0 + 1.0;
    EXPECT_LE(sinceMs(clickEnded), ownMessage + slack) << err;
    EXPECT_GE(sinceMs(clickStarted), ownMessage - slack) << err;
}
