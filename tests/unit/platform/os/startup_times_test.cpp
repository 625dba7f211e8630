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
