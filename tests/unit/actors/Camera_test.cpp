// The camera: position, destination and angle blending over time, and the view it hands
// the engine.
#include "actors/Camera.h"

#include <gtest/gtest.h>

#include "engine/mdlMain.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

TEST(Camera, PositionAndDestinationBlendLinearlyAndStopOnTheTarget)
{
    using Blend = void (Camera::*)(const D3DVECTOR&, float);
    using Read = D3DVECTOR (Camera::*)() const;
    // Pointers to members let one scenario run over both vectors. Pos is overloaded as reader and
    // writer, and the Read type picks the const reader.
    struct Row {
        const char* name;
        Blend blend;
        Read read;
        Read other;  // the vector this blend must not touch
    };
    const Row rows[] = {
        {"position", &Camera::BlendPosition, &Camera::Pos, &Camera::Dest},
        {"destination", &Camera::BlendDestination, &Camera::Dest, &Camera::Pos},
    };
    // The blend lasts 2 seconds: after 0.5 a quarter of the way is done (2.5), after 1.5 three
    // quarters (7.5). The third step has only half a second left to use, so it must stop at 10
    // instead of reaching 12.5, and the fourth must change nothing.
    const float steps[] = {0.5f, 1.0f, 1.0f, 1.0f};
    const float expected[] = {2.5f, 7.5f, 10.0f, 10.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera camera;
        (camera.*row.blend)(MakeVector(10.0f, 0.0f, -4.0f), 2.0f);
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            camera.DoEventsX(steps[i]);
            // The target is (10, 0, -4), so on a straight line z is always -0.4 times x.
            EXPECT_TRUE(
                testkit::VecNear((camera.*row.read)(), MakeVector(expected[i], 0.0f, -expected[i] * 0.4f), 1e-6f));
        }
        EXPECT_TRUE(testkit::VecNear((camera.*row.other)(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
    }
}

TEST(Camera, WritingDuringABlendContinuesFromTheNewValueAndABlendRestarts)
{
    Camera camera;
    camera.BlendPosition(MakeVector(10.0f, 0.0f, 0.0f), 2.0f);
    camera.DoEventsX(1.0f);
    // The blend runs at 5 units a second and stands at 5 here. The write replaces the position but
    // neither the rate nor the time left, so the last second leads to 105, not to the old target
    // of 10.
    camera.Pos(MakeVector(100.0f, 0.0f, 0.0f));
    camera.DoEventsX(1.0f);
    EXPECT_TRUE(testkit::VecNear(camera.Pos(), MakeVector(105.0f, 0.0f, 0.0f), 0.0f));

    // At 2 units a second, y is 2 when the second blend takes over. That one needs a single second
    // back to 0, so the step of 3 must be cut short there.
    camera.BlendDestination(MakeVector(0.0f, 8.0f, 0.0f), 4.0f);
    camera.DoEventsX(1.0f);
    camera.BlendDestination(MakeVector(0.0f, 0.0f, 0.0f), 1.0f);  // replaces the running one
    camera.DoEventsX(3.0f);
    EXPECT_TRUE(testkit::VecNear(camera.Dest(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
}

TEST(Camera, AngleBlendsUntilItsTimeIsUsedUp)
{
    Camera camera;
    // The arguments are start angle, end angle and duration: 0 to 1 in half a second, so a quarter
    // second gives 0.5.
    camera.BlendAngle(0.0f, 1.0f, 0.5f);
    EXPECT_TRUE(IsTrue(camera.IsAngleBlended()));
    camera.DoEventsX(0.25f);
    EXPECT_TRUE(IsTrue(camera.IsAngleBlended()));
    EXPECT_FLOAT_EQ(camera.GetAngle(), 0.5f);
    // This step uses up exactly the time left. The flag drops in the same step, and the angle is
    // compared exactly because it must be the end value itself.
    camera.DoEventsX(0.25f);
    EXPECT_FALSE(IsTrue(camera.IsAngleBlended()));
    EXPECT_EQ(camera.GetAngle(), 1.0f);
    camera.DoEventsX(1.0f);
    EXPECT_EQ(camera.GetAngle(), 1.0f);
    EXPECT_TRUE(testkit::VecNear(camera.Pos(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
}

TEST(Camera, NegativeAndZeroTimesStartNothing)
{
    struct Row {
        float time;
        bool angleBlended;  // a negative time left is never used up
    };
    // The vectors and the angle stay put for all three times; only the flag differs. After the
    // steps below it is still set for a negative time but clear for zero, so code that waits for
    // the flag to drop would wait on after a negative time.
    const Row rows[] = {{-1.0f, true}, {-0.001f, true}, {0.0f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        Camera camera;
        camera.Pos(MakeVector(1.0f, 2.0f, 3.0f));
        camera.BlendPosition(MakeVector(10.0f, 0.0f, 0.0f), row.time);
        camera.BlendDestination(MakeVector(0.0f, 10.0f, 0.0f), row.time);
        camera.BlendAngle(2.0f, 5.0f, row.time);
        EXPECT_EQ(camera.GetAngle(), 2.0f) << "the angle takes ActAngle at once";
        for (int i = 0; i < 3; ++i)
            camera.DoEventsX(1.0f);
        EXPECT_TRUE(testkit::VecNear(camera.Pos(), MakeVector(1.0f, 2.0f, 3.0f), 0.0f));
        EXPECT_TRUE(testkit::VecNear(camera.Dest(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
        EXPECT_EQ(camera.GetAngle(), 2.0f);
        EXPECT_EQ(IsTrue(camera.IsAngleBlended()), row.angleBlended);
        // Start and end are equal here, so only the flag is of interest: a blend with a positive
        // time, run to its end, clears what the negative one left behind.
        camera.BlendAngle(3.0f, 3.0f, 0.5f);
        camera.DoEventsX(0.5f);
        EXPECT_FALSE(IsTrue(camera.IsAngleBlended())) << "the next blend clears it";
    }
}

TEST(Camera, AZeroTimeStopsARunningBlend)
{
    Camera camera;
    camera.BlendDestination(MakeVector(0.0f, 10.0f, 0.0f), 2.0f);
    camera.BlendAngle(0.0f, 4.0f, 2.0f);
    camera.DoEventsX(1.0f);
    // Halfway through its blend the destination is at y = 5. A zero time freezes it there: it
    // neither jumps to the new target nor runs on to 10. The angle differs, as it takes the new
    // start value 1 at once and never moves towards 9.
    camera.BlendDestination(MakeVector(0.0f, 0.0f, 0.0f), 0.0f);
    camera.BlendAngle(1.0f, 9.0f, 0.0f);
    camera.DoEventsX(1.0f);
    EXPECT_TRUE(testkit::VecNear(camera.Dest(), MakeVector(0.0f, 5.0f, 0.0f), 0.0f));
    EXPECT_EQ(camera.GetAngle(), 1.0f);
    EXPECT_FALSE(IsTrue(camera.IsAngleBlended()));
}

TEST(Camera, ANewCameraIsUnchangedByDoEventsX)
{
    Camera camera;
    camera.DoEventsX(1.0f);
    // A negative step must not move an idle camera either.
    camera.DoEventsX(-1.0f);
    EXPECT_TRUE(testkit::VecNear(camera.Pos(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(camera.Dest(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
    EXPECT_EQ(camera.GetAngle(), 0.0f);
    EXPECT_FALSE(IsTrue(camera.IsAngleBlended()));
}

TEST(Camera, SetCameraReachesTheEngine)
{
    ScriptedEngine scripted;
    Camera camera;
    // The destination lies 10 units straight ahead along z, so in view space, where the camera is
    // the origin, it must come out as (0, 0, 10).
    camera.Pos(MakeVector(1.0f, 2.0f, 3.0f));
    camera.Dest(MakeVector(1.0f, 2.0f, 13.0f));
    camera.SetCamera();
    EXPECT_TRUE(testkit::VecNear(CurrentEngine->CameraPosition, MakeVector(1.0f, 2.0f, 3.0f), 0.0f));
    // Reading the matrix back from the device shows that the view itself was set, beyond the
    // position that the engine keeps.
    D3DMATRIX view {};
    ASSERT_TRUE(Device->GetTransform(D3DTS_VIEW, view));
    EXPECT_TRUE(testkit::VecNear(gfx::math::Vec3TransformCoord(MakeVector(1.0f, 2.0f, 13.0f), view),
                                 MakeVector(0.0f, 0.0f, 10.0f), 1e-4f));
}

}  // namespace
