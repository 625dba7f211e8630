// The GoogleTest side of the ride's unit tests: the fixture of the suite Ride, which runs
// whole recorded rides, and the check of a vector's three components. One class for the
// suite, whichever file its tests are in: GoogleTest refuses two fixtures of one name.
#pragma once

#include <gtest/gtest.h>

#include "kit/gtest/fixture.h"
#include "kit/ride/recorded_ride.h"
#include "platform/gfx/device/d3d_types.h"

class Ride : public testkit::RigTest<RecordedRide> {
protected:
    using RecordedRide::Run;  // not ::testing::Test's
};

// Each component to within 4 units in the last place, as EXPECT_FLOAT_EQ compares.
inline void ExpectVector(const D3DVECTOR& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}
