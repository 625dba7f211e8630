// The ride's key map over whole rides and on its own: the repeat gate that holds a held
// key to about 50 repeats a second, the order of the keys read in one frame, and Space.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "kit/ride/recorded_ride.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/input/key_codes.h"
#include "ride/mdlKes.h"
#include "ride/rider_controls.h"

namespace {

// One fixture class for the suite, whichever file its tests are in.
using Ride = testkit::RigTest<RecordedRide>;

using FrameRecord = RecordedRide::FrameRecord;

// Frames (1-based) in which the speed rose, with Up held throughout.
std::vector<int> RiseFrames(const std::vector<FrameRecord>& frames, float startSpeed)
{
    std::vector<int> rises;
    float last = startSpeed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].speed != last)
            rises.push_back(int(i) + 1);
        last = frames[i].speed;
    }
    return rises;
}

TEST_F(Ride, HeldUpRepeatsAtAboutFiftyPerSecondWhateverTheFrameRate)
{
    struct GateCase {
        double step;
        int frames;  // before the first status refresh
        int gap;     // frames between two rises
    };
    const GateCase cases[] = {{0.01, 48, 3}, {0.04, 12, 1}};
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.step);
        mdlKes::SettingsRecord.Speed = 0.0f;
        ASSERT_TRUE(FreshRide());
        step = c.step;
        frameCap = c.frames;
        Script(std::vector<Keys>(std::size_t(c.frames), Keys {DIK_UP}));
        RideAlong();
        const std::vector<int> rises = RiseFrames(frames, 0.0f);
        ASSERT_GE(rises.size(), 3u);
        EXPECT_GT(rises.front(), 1) << "nothing gated acts in the first frame";
        for (std::size_t i = 1; i < rises.size(); ++i)
            EXPECT_EQ(rises[i] - rises[i - 1], c.gap) << "rise " << i;
        EXPECT_EQ(frames.back().speed, float(rises.size()));
    }
}

TEST_F(Ride, LeftBeatsFWhileBothAreHeld)
{
    Script({{DIK_LEFT, DIK_F}, {DIK_LEFT, DIK_F}, {DIK_LEFT, DIK_F}, {DIK_LEFT, DIK_F}, {DIK_F}, {DIK_F}, {DIK_F}});
    frameCap = 7;
    RideAlong();
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_TRUE(testkit::VecFloatEq(frames[3].riderDir, {0.0f, 1.0f, 0.0f}));
    EXPECT_LT(frames[3].riderDirV.x, 0.0f) << "Left turned the view";
    EXPECT_LT(frames[6].riderDir.x, 0.0f) << "F steers once Left is up";
}

TEST_F(Ride, SpaceStopsAfterUpActedInTheSameFrame)
{
    mdlKes::SettingsRecord.Speed = 5.0f;
    Script(std::vector<Keys>(10, Keys {DIK_UP, DIK_SPACE}));
    frameCap = 10;
    RideAlong();
    bool upActed = false;
    for (const FrameRecord& f : frames) {
        EXPECT_EQ(f.speed, 0.0f);
        upActed = upActed || f.keyRepeatCount == 1;  // reset by Up, then counted once
    }
    EXPECT_TRUE(upActed);
}

TEST(RepeatGate, OpensWhenTheCountExceedsAFiftiethOfTheFrameRate)
{
    struct Row {
        std::int32_t count, frameCount;
        float frameTimeSum;
        bool open;
    };
    const Row rows[] = {
        {0, 1, 0.0f, false},                        // first frame of a ride
        {2, 31, 0.3f, false},                       // a little over 100 frames/s: more than 2 needed
        {3, 31, 0.3f, true},  {2, 30, 0.3f, true},  // the small addend puts exactly 100 frames/s just below 2
        {1, 10, 0.4f, true},                        // 25 frames/s: more than 0.5
        {0, 10, 0.4f, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ride::RepeatGateOpen(r.count, r.frameCount, r.frameTimeSum), r.open)
            << r.count << " " << r.frameCount << " " << r.frameTimeSum;
}

}  // namespace
