// Where the camera stands for each view mode: PlaceCamera on its own, and over a ride from
// its first frame (the camera is given each placement one frame later).
#include <gtest/gtest.h>

#include <cstdint>

#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "kit/ride/recorded_ride.h"
#include "platform/gfx/device/d3d_types.h"
#include "ride/mdlKes.h"
#include "ride/view_modes.h"

namespace {

// One fixture class for the suite, whichever file its tests are in.
using Ride = testkit::RigTest<RecordedRide>;

TEST(PlaceCameraModes, GivesEachModesViewInEngineAxes)
{
    struct Row {
        std::int32_t mode;
        D3DVECTOR pos, dest;
    };
    const D3DVECTOR p {1118.0f, 0.0f, 10.0f};
    const D3DVECTOR d {0.0f, 1.0f, 0.0f};
    const Row rows[] = {
        {0, {1118.0f, 10.0f, -1.0f}, {1118.0f, 10.0f, 30.0f}}, {1, {1118.0f, 10.0f, -20.0f}, {1118.0f, 0.0f, 30.0f}},
        {2, {1118.0f, 15.0f, -30.0f}, {1118.0f, 0.0f, 30.0f}}, {3, {1118.0f, 75.0f, 15.0f}, {1118.0f, 0.0f, 20.0f}},
        {7, {1118.0f, 75.0f, 15.0f}, {1118.0f, 0.0f, 20.0f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        D3DVECTOR pos {}, dest {};
        PlaceCamera(r.mode, p, d, pos, dest);
        EXPECT_TRUE(testkit::VecFloatEq(pos, {r.pos.x, r.pos.y, r.pos.z}));
        EXPECT_TRUE(testkit::VecFloatEq(dest, {r.dest.x, r.dest.y, r.dest.z}));
    }
    // Mode 0 follows a tilted view 30 units up or down; the others keep their heights.
    D3DVECTOR pos {}, dest {};
    PlaceCamera(0, p, {0.0f, 0.6f, 0.8f}, pos, dest);
    EXPECT_TRUE(testkit::VecFloatEq(pos, {1118.0f, 10.0f - 24.0f, -0.6f}));
    EXPECT_TRUE(testkit::VecFloatEq(dest, {1118.0f, 34.0f, 18.0f}));
    PlaceCamera(2, p, {0.0f, 0.6f, 0.8f}, pos, dest);
    EXPECT_FLOAT_EQ(pos.y, 15.0f);
}

TEST_F(Ride, CameraIsPlacedFromTheStartAndShownOneFrameLater)
{
    struct Row {
        std::int32_t mode;
        D3DVECTOR pos, dest;
    };
    const Row rows[] = {
        {0, {1118.0f, 10.0f, -1.0f}, {1118.0f, 10.0f, 30.0f}},
        {1, {1118.0f, 10.0f, -20.0f}, {1118.0f, 0.0f, 30.0f}},
        {4, {1118.0f, 75.0f, 15.0f}, {1118.0f, 0.0f, 20.0f}},
        // Outside 0..7 nothing is ever placed.
        {9, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {-1, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {1000, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        ASSERT_TRUE(FreshRide());
        mdlKes::SettingsRecord.ViewMode = r.mode;
        frameCap = 3;
        Script({});
        RideAlong();
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_TRUE(testkit::VecFloatEq(frames[0].cameraPos, {0.0f, 0.0f, 0.0f}));
        EXPECT_TRUE(testkit::VecFloatEq(frames[0].camPos, {r.pos.x, r.pos.y, r.pos.z}));
        EXPECT_TRUE(testkit::VecFloatEq(frames[0].camDest, {r.dest.x, r.dest.y, r.dest.z}));
        EXPECT_TRUE(testkit::VecFloatEq(frames[1].cameraPos, {r.pos.x, r.pos.y, r.pos.z}));
        EXPECT_TRUE(testkit::VecFloatEq(frames[2].camPos, {r.pos.x, r.pos.y, r.pos.z}));
    }
}

}  // namespace
