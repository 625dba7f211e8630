// The speed-work switch: which values of KESTRANE_SPEED_WORK turn it off, that the
// environment is read once, and that an override answers while it lives, nested too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/speed_work.h"

TEST(SpeedWork, OnlyZeroTurnsItOff)
{
    struct Case {
        const char* value;
        bool wanted;
    };
    const Case cases[] = {
        {nullptr, true}, {"0", false}, {"1", true}, {"", true}, {"00", true}, {"off", true}, {"0 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(os::SpeedWorkWantedBy(c.value), c.wanted);
    }
}

TEST(SpeedWork, TheEnvironmentIsReadOnceAndAnOverrideAnswersWhileItLives)
{
    const bool first = os::SpeedWorkWanted();
    // A later change of the environment is not seen: the answer was kept.
    const char* old = std::getenv("KESTRANE_SPEED_WORK");
    const std::string kept = old ? old : "";
    ::setenv("KESTRANE_SPEED_WORK", first ? "0" : "1", 1);
    EXPECT_EQ(os::SpeedWorkWanted(), first);
    {
        const os::SpeedWorkOverride off(false);
        EXPECT_FALSE(os::SpeedWorkWanted());
        {
            const os::SpeedWorkOverride on(true);
            EXPECT_TRUE(os::SpeedWorkWanted());
        }
        EXPECT_FALSE(os::SpeedWorkWanted()) << "the inner override gives back the outer one's answer";
    }
    EXPECT_EQ(os::SpeedWorkWanted(), first);
    if (old)
        ::setenv("KESTRANE_SPEED_WORK", kept.c_str(), 1);
    else
        ::unsetenv("KESTRANE_SPEED_WORK");
}
