// The start-up timings: silent unless the environment asks, one line per step in the
// agreed form, the first frame told once, and the excluded warm-up left out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "kit/host/environment.h"
#include "platform/os/startup_times.h"

namespace {

using namespace std::chrono_literals;

// Sets KESTRANE_STARTUP_TIMES for one test and puts back what was there.
class StartupTimes : public ::testing::Test {
protected:
    static void Want(const char* value) { ::setenv(kName, value, 1); }

    static constexpr const char* kName = "KESTRANE_STARTUP_TIMES";

private:
    testkit::SavedVariables m_saved {kName};
};

TEST_F(StartupTimes, OnlyTheValueOneSwitchesThemOn)
{
    ::unsetenv(kName);
    EXPECT_FALSE(os::StartupTimesWanted());
    for (const char* value : {"", "0", "yes", "10"}) {
        Want(value);
        EXPECT_FALSE(os::StartupTimesWanted()) << "'" << value << "'";
    }
    Want("1");
    EXPECT_TRUE(os::StartupTimesWanted());
}

TEST_F(StartupTimes, AStepPrintsOneLineWhenWantedAndNothingOtherwise)
{
    ::unsetenv(kName);
    ::testing::internal::CaptureStderr();
    {
        os::StartupStep step("textures");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    Want("1");
    ::testing::internal::CaptureStderr();
    {
        os::StartupStep step("textures");
        std::this_thread::sleep_for(5ms);
        step.Stop();
        step.Stop();  // stopped once: the end of its scope prints nothing more
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(printed, match, std::regex("kestrane: startup textures ([0-9]+\\.[0-9]{2})\n")))
        << printed;
    EXPECT_GE(std::stod(match[1]), 5.0);
}

TEST_F(StartupTimes, TheFirstFrameIsToldOnceLessTheExcludedTime)
{
    Want("1");
    os::StartupClock clock;
    clock.Exclude(10s);
    EXPECT_LT(clock.Elapsed(), -9000.0) << "ten seconds left out of a clock just started";
    os::StartupClock fresh;
    std::this_thread::sleep_for(5ms);
    ::testing::internal::CaptureStderr();
    fresh.FirstFrameShown();
    fresh.FirstFrameShown();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(printed, match, std::regex("kestrane: startup first-frame ([0-9]+\\.[0-9]{2})\n")))
        << printed;
    EXPECT_GE(std::stod(match[1]), 5.0);
}

// A scripted clock: the click's moment from the server's stamps and a round trip on it.
TEST(ClickMoment, TheServersAgeOfTheClickTakenBackFromTheRoundTripsMiddle)
{
    const os::SteadyTime base {std::chrono::seconds(5000)};
    const struct {
        const char* what;
        std::uint32_t eventMs;
        std::uint32_t nowMs;
        std::chrono::microseconds before;  // of the round trip, from base
        std::chrono::microseconds after;
        std::chrono::microseconds seen;  // the program's first sight of the click
        std::chrono::microseconds click;
    } cases[] = {
        {"12 ms old at the middle of the round trip", 1000, 1012, 20ms, 22ms, 15ms, 9ms},
        {"an origin of the server's own", 4'000'000'000u, 4'000'000'007u, 10ms, 10ms, 5ms, 3ms},
        {"the server's clock wrapped in between", 0xFFFF'FFFEu, 3, 10ms, 12ms, 8ms, 6ms},
        {"never after the program saw it", 1000, 1001, 20ms, 20ms, 15ms, 15ms},
        {"a round trip that ends before it began", 1000, 1012, 22ms, 20ms, 15ms, 15ms},
        {"a click newer than the reading", 1012, 1000, 20ms, 22ms, 15ms, 15ms},
        {"a click more than a minute old", 1000, 1000 + 61'000, 20ms, 22ms, 15ms, 15ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const os::SteadyTime click =
            os::ClickMoment(c.eventMs, c.nowMs, base + c.before, base + c.after, base + c.seen);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(click - base).count(), c.click.count());
    }
}

TEST(GoMoment, TakenOnceAsNoted)
{
    (void)os::TakeGoMoment();  // whatever an earlier test left
    EXPECT_FALSE(os::TakeGoMoment().has_value());
    const os::SteadyTime click {std::chrono::seconds(7)};
    os::NoteGoMoment({click, click + 2ms});
    const std::optional<os::GoMoment> go = os::TakeGoMoment();
    ASSERT_TRUE(go.has_value());
    EXPECT_EQ(go->click, click);
    EXPECT_EQ(go->seen, click + 2ms);
    EXPECT_FALSE(os::TakeGoMoment().has_value()) << "taken, it is gone";
}

// Counted from a start in the past (the click), the first frame and the first message
// are each told once, from that start.
TEST_F(StartupTimes, CountedFromAStartGoneByTheFirstMessageAndFrameAreToldOnce)
{
    Want("1");
    os::StartupClock clock(std::chrono::steady_clock::now() - 1500ms);
    clock.Exclude(1s);
    ::testing::internal::CaptureStderr();
    clock.FirstMessageSent();
    clock.FirstMessageSent();
    clock.FirstFrameShown();
    clock.FirstFrameShown();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(printed, match,
                                 std::regex("kestrane: startup first-message ([0-9]+\\.[0-9]{2})\n"
                                            "kestrane: startup first-frame ([0-9]+\\.[0-9]{2})\n")))
        << printed;
    EXPECT_GE(std::stod(match[1]), 500.0);
    EXPECT_GE(std::stod(match[2]), std::stod(match[1]));
}

TEST_F(StartupTimes, AClockMadeWhileTheyAreOffStaysSilent)
{
    ::unsetenv(kName);
    os::StartupClock clock;
    Want("1");
    ::testing::internal::CaptureStderr();
    clock.FirstFrameShown();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
