// The local time of day, in seconds since midnight: the seed of the ride's random
// numbers at start-up.
#include <gtest/gtest.h>

#include "platform/os/time_of_day.h"

TEST(TimeOfDay, LiesWithinOneDay)
{
    double seconds = os::SecondsSinceMidnight();
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 86400.0);
}
