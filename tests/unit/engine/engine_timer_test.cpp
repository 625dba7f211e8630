// The engine's timer on a counter the test winds on: the absolute and relative readings,
// a restart, a counter that does not run, and the resolution of a long ride.
#include <cmath>
#include <gtest/gtest.h>

#include "engine/cls3dEngine.h"

namespace {

struct TimerFixture : ::testing::Test {
    TimerFixture() { engine.UseCounter(counter); }
    os::ManualCounter counter {1'000'000, 123'456'789};
    cls3dEngine engine;
};

}  // namespace

TEST_F(TimerFixture, FirstRelativeReadingSpansBackToStart)
{
    engine.StartTimer();
    counter.AdvanceSeconds(0.25);
    float absolute = engine.GetAbsTimeDiff();
    EXPECT_EQ(engine.GetRelTimeDiff(), absolute);
    EXPECT_FLOAT_EQ(absolute, 0.25f);
}

TEST_F(TimerFixture, AbsoluteReadingDoesNotDisturbRelative)
{
    engine.StartTimer();
    counter.AdvanceSeconds(1.0);
    engine.GetRelTimeDiff();
    counter.AdvanceSeconds(0.5);
    EXPECT_FLOAT_EQ(engine.GetAbsTimeDiff(), 1.5f);
    counter.AdvanceSeconds(0.25);
    EXPECT_FLOAT_EQ(engine.GetRelTimeDiff(), 0.75f);
}

// Started at a moment gone by, the timer reads as if StartTimer had been called then; a
// moment not gone by (none, or one to come) starts it now.
TEST_F(TimerFixture, StartedSinceAMomentGoneBy)
{
    const struct {
        double secondsAgo;
        float readsAfterAQuarter;
    } cases[] = {{0.4, 0.65f}, {0.0, 0.25f}, {-2.0, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        engine.StartTimerSince(c.secondsAgo);
        counter.AdvanceSeconds(0.25);
        EXPECT_FLOAT_EQ(engine.GetAbsTimeDiff(), c.readsAfterAQuarter);
        EXPECT_FLOAT_EQ(engine.GetRelTimeDiff(), c.readsAfterAQuarter) << "the first relative reading spans it too";
    }
}

TEST_F(TimerFixture, ImmediateRelativeReadingsAreZeroOrMore)
{
    engine.StartTimer();
    counter.AdvanceSeconds(3.0);
    engine.GetRelTimeDiff();
    EXPECT_EQ(engine.GetRelTimeDiff(), 0.0f);
}

TEST_F(TimerFixture, RestartBeginsAgainFromZero)
{
    engine.StartTimer();
    counter.AdvanceSeconds(10.0);
    engine.GetRelTimeDiff();
    engine.StartTimer();
    EXPECT_EQ(engine.LastTime, 0.0f);
    counter.AdvanceSeconds(0.5);
    EXPECT_FLOAT_EQ(engine.GetRelTimeDiff(), 0.5f);
}

// A single-precision time of 16384 s has a step of 1/512 s: a frame of 1 ms reads
// as 0 or as 1/512 s, never as 1 ms.
TEST_F(TimerFixture, ResolutionCoarsensAfterFourAndAHalfHours)
{
    engine.StartTimer();
    counter.AdvanceSeconds(16384.0);
    engine.GetRelTimeDiff();
    float sum = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        counter.AdvanceSeconds(0.001);
        float dt = engine.GetRelTimeDiff();
        EXPECT_TRUE(dt == 0.0f || dt == 1.0f / 512.0f) << dt;
        sum += dt;
    }
    EXPECT_NEAR(sum, 0.1f, 1.0f / 512.0f);
}

TEST(Timer, ZeroFrequencyOrNoStartReadsZero)
{
    struct ZeroCounter final : os::PerformanceCounter {
        std::int64_t Frequency() const override { return 0; }
        std::int64_t Now() const override { return 42; }
    } zero;
    cls3dEngine engine;
    EXPECT_EQ(engine.GetAbsTimeDiff(), 0.0f) << "before StartTimer";
    engine.UseCounter(zero);
    engine.StartTimer();
    EXPECT_EQ(engine.GetAbsTimeDiff(), 0.0f);
    EXPECT_EQ(engine.GetRelTimeDiff(), 0.0f);
}

TEST(Timer, SystemCounterMovesForward)
{
    cls3dEngine engine;
    engine.StartTimer();
    float first = engine.GetAbsTimeDiff();
    while (engine.GetAbsTimeDiff() <= first) { }
    EXPECT_GT(engine.GetAbsTimeDiff(), first);
    EXPECT_LT(engine.GetAbsTimeDiff(), 5.0f);
}
