// RunGame's run loop, frame by frame on the null renderer with scripted keys and a manual
// clock: the quit keys and the prompt, an end asked from outside, the teardown, a lost
// keyboard, the restart block, and a failing frame step dropped while the ride goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawables/texture_table.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "kit/ride/recorded_ride.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/input/key_codes.h"
#include "ride/mdlKes.h"

namespace {

// One fixture class for the suite, whichever file its tests are in.
using Ride = testkit::RigTest<RecordedRide>;

using Keys = RecordedRide::Keys;

// ---- Quitting ----------------------------------------------------------------------------

struct QuitCase {
    const char* name;
    std::vector<Keys> script;
    int framesDrawn;           // the frame that ends the ride is not drawn
    bool ended;                // through the teardown; otherwise the frame cap stopped it
    std::vector<bool> prompt;  // shown after each of the first frames
};

TEST_F(Ride, QuitKeysEndTheRideOnReleaseAndEscTogglesThePrompt)
{
    const QuitCase cases[] = {
        // Return released in any frame after the first one ends the ride, prompt or not.
        {"return tap", {{DIK_RETURN}, {}}, 1, true, {false}},
        {"keypad enter tap", {{DIK_NUMPADENTER}, {}}, 1, true, {false}},
        {"return held from the start", {{DIK_RETURN}, {DIK_RETURN}, {DIK_RETURN}, {}}, 3, true, {false, false, false}},
        {"return after the prompt", {{DIK_ESCAPE}, {}, {DIK_RETURN}, {}}, 3, true, {false, true, true}},
        // Esc alone only shows and hides the prompt, when it is released.
        {"esc twice",
         {{DIK_ESCAPE}, {}, {DIK_ESCAPE}, {DIK_ESCAPE}, {}, {}},
         30,
         false,
         {false, true, true, true, false, false}},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FreshRide());
        Script(c.script);
        RideAlong();
        EXPECT_EQ(int(frames.size()), c.framesDrawn);
        EXPECT_EQ(TornDown(), c.ended);
        for (std::size_t i = 0; i < c.prompt.size() && i < frames.size(); ++i)
            EXPECT_EQ(frames[i].prompt, c.prompt[i]) << "frame " << i + 1;
    }
}

// An end asked from outside (a signal) ends the ride in the frame that asks, as a released
// Return does: the teardown runs. A held R restarts in every frame and must not hide it.
TEST_F(Ride, AnEndAskedFromOutsideEndsTheRideThroughTheTeardown)
{
    struct EndCase {
        const char* name;
        std::vector<Keys> script;
        int askedTrueAt;  // the ask that says yes
        int framesDrawn;
    };
    const EndCase cases[] = {
        {"nothing held", {{}}, 4, 3},
        {"up held", {{DIK_UP}}, 2, 1},
        {"R held: a restart in every frame", std::vector<Keys>(50, Keys {DIK_R}), 5, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FreshRide());
        Script(c.script);
        int asked = 0;
        endRequested = [&] { return ++asked >= c.askedTrueAt; };
        RideAlong();
        EXPECT_EQ(asked, c.askedTrueAt) << "asked once per frame until it said yes";
        EXPECT_EQ(int(frames.size()), c.framesDrawn);
        EXPECT_TRUE(TornDown());
    }
}

TEST_F(Ride, TeardownReleasesRiderRockAndTexturesButKeepsNamesAndSky)
{
    MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
    Script({{DIK_RETURN}, {}});
    RideAlong();
    ASSERT_TRUE(TornDown());
    EXPECT_EQ(mdlKes::GridObjects[0][0], nullptr);
    EXPECT_EQ(TextureTable.Textures[0], nullptr);
    EXPECT_EQ(TextureTable.Names[0], "road0.bmp");
    ASSERT_NE(mdlKes::SceneObjects.at(0), nullptr);
    EXPECT_TRUE(mdlKes::SceneObjects[0]->Mesh()->HasMesh());
}

TEST_F(Ride, LostKeyboardEndsTheRideAtOnceWithoutTeardown)
{
    MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
    onFrame = [this](int n) {
        if (n == 3)
            LoseKeyboard();
    };
    Script({{DIK_UP}});
    RideAlong();
    EXPECT_EQ(frames.size(), 3u);
    ASSERT_FALSE(mdlKes::Players.empty());
    EXPECT_NE(mdlKes::Players[0], nullptr);
    EXPECT_NE(mdlKes::GridObjects[0][0], nullptr);
    EXPECT_NE(TextureTable.Textures[0], nullptr);
}

TEST_F(Ride, ARideWithoutInputReturnsAtTheFirstFrame)
{
    mdlKes::Input = nullptr;
    RideAlong();
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(TornDown());
}

// ---- Restart -----------------------------------------------------------------------------

TEST_F(Ride, RestartKeepsSpeedCameraAndRepeatCountAndHidesThePrompt)
{
    mdlKes::SettingsRecord.Speed = 10.0f;
    Script({{}, {}, {}, {}, {DIK_ESCAPE}, {}, {DIK_R}, {DIK_R}, {DIK_R}, {}});
    frameCap = 8;
    RideAlong();
    // Frames 1 to 6 drawn, three restarts, then frames 7 and 8.
    ASSERT_EQ(frames.size(), 8u);
    const FrameRecord& before = frames[5];
    const FrameRecord& after = frames[6];
    EXPECT_TRUE(before.prompt);
    EXPECT_FALSE(after.prompt);
    EXPECT_EQ(after.speed, 10.0f);
    // Restart frames draw nothing and do not count.
    EXPECT_EQ(after.keyRepeatCount, before.keyRepeatCount + 1);
    // The camera is given the placement of the last drawn frame.
    EXPECT_TRUE(testkit::VecFloatEq(after.cameraPos, {before.camPos.x, before.camPos.y, before.camPos.z}));
    // The rider is back at its start; the restarted timer makes the first step zero.
    EXPECT_GT(before.riderPos.y, 0.0f);
    EXPECT_TRUE(testkit::VecFloatEq(after.riderPos, {1118.0f, 0.0f, 10.0f}));
}

// ---- Guarded steps -----------------------------------------------------------------------

TEST_F(Ride, RiderMotionOverflowIsDroppedAndTheRideGoesOn)
{
    mdlKes::SettingsRecord.Speed = 3e38f;
    step = 2.0;
    frameCap = 4;
    Script({});
    RideAlong();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(testkit::VecFloatEq(frames.back().riderPos, {1118.0f, 0.0f, 10.0f}));
    EXPECT_NE(frames.back().statusLine.find(" km/h "), std::string::npos);
}

}  // namespace
