// The ride's overlay: the status line over a ride (empty for the first half second), the
// memory and status lines formatted on their own, and a quit prompt that cannot be placed.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "kit/engine/scripted_engine.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "kit/ride/recorded_ride.h"
#include "platform/input/key_codes.h"
#include "platform/os/number_text.h"
#include "ride/mdlKes.h"
#include "ride/status_overlay.h"

namespace {

// One fixture class for the suite, whichever file its tests are in.
using Ride = testkit::RigTest<RecordedRide>;

TEST_F(Ride, StatusLineIsEmptyForHalfASecondThenShowsRateRiderSpeedAndMode)
{
    struct Row {
        float speed;
        std::int32_t mode;
        const char* pattern;  // what follows the position's x
    };
    const Row rows[] = {
        {0.0f, 1, "  0  10 speed 0\\.0 km/h 1 3000 0"},
        {12.5f, 4, "  [0-9.]+  10 speed 45\\.0 km/h 4 3000 0"},
        {-1.0f, 1, "  -[0-9.]+  10 speed -3\\.6 km/h 1 3000 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        ASSERT_TRUE(FreshRide());
        mdlKes::SettingsRecord.Speed = r.speed;
        mdlKes::SettingsRecord.ViewMode = r.mode;
        frameCap = 60;
        Script({});
        RideAlong();
        ASSERT_EQ(frames.size(), 60u);
        // The first frame's time is 0: frame n ends 0.01 * (n - 1) seconds in.
        for (int n = 1; n <= 50; ++n)
            EXPECT_EQ(frames[std::size_t(n - 1)].statusLine, "") << "frame " << n;
        EXPECT_TRUE(frames[0].memoryLine.starts_with("free memory remaining "));
        EXPECT_TRUE(frames[0].memoryLine.ends_with(" Mb"));
        const std::string line = frames.back().statusLine;
        EXPECT_TRUE(
            std::regex_match(line, std::regex(std::string("(99\\.9[0-9]|100\\.[0-9]{2}) fps  1118") + r.pattern)))
            << line;
    }
}

class Overlay : public ::testing::Test {
protected:
    ScriptedEngine scripted;
    ride::StatusOverlay overlay {os::NumberText(".", ",")};
};

TEST_F(Overlay, MemoryLineShowsWholeMegabytesGroupedAndNothingBelowHalfOne)
{
    const struct {
        std::int64_t bytes;
        const char* line;
    } rows[] = {
        {0, "free memory remaining  Mb"},
        {524287, "free memory remaining  Mb"},
        {524288, "free memory remaining 1 Mb"},  // half rounds away from zero
        {std::int64_t(3) << 30, "free memory remaining 3,072 Mb"},
        {std::int64_t(1) << 40, "free memory remaining 1,048,576 Mb"},  // beyond 32 bits
        {std::int64_t(3) << 30, "free memory remaining 3,072 Mb"},
    };
    for (const auto& r : rows) {
        overlay.FormatMemoryLine(r.bytes);
        EXPECT_EQ(overlay.MemoryLine(), r.line) << r.bytes;
    }
}

TEST_F(Overlay, StatusLineRunsTheFiguresTogetherInTheLocaleFormat)
{
    ride::StatusFigures figures;
    figures.frameCount = 30;
    figures.frameTimeSum = 0.5f;
    figures.position = {1118.0f, 250.5f, 10.0f};
    figures.speed = 10.0f;
    figures.viewMode = 1;
    overlay.RebuildStatusLine(figures);
    EXPECT_EQ(overlay.StatusLine(), "60.00 fps  1118  250.5  10 speed 36.0 km/h 1 3000 0.15");
    figures.firstFrameOver = true;
    ride::StatusOverlay comma {os::NumberText(",", ".")};
    comma.RebuildStatusLine(figures);
    EXPECT_EQ(comma.StatusLine(), "60,00 fps  1118  250,5  10 speed 36,0 km/h 1 3000 0");
}

// Rebuilt twice a second while the ride runs: in the line's own storage, never a new one,
// even for the widest figures and separators of several bytes.
TEST_F(Overlay, StatusLineIsRebuiltInItsOwnStorage)
{
    ride::StatusOverlay wide {os::NumberText("\u066B", "\u066C")};
    ride::StatusFigures figures;
    figures.frameCount = 30;
    figures.frameTimeSum = 0.5f;
    wide.RebuildStatusLine(figures);
    const char* storage = wide.StatusLine().data();
    figures.frameCount = INT32_MAX;
    figures.frameTimeSum = -0.00001f;  // the sum's guard cancelled: a frame rate of ~1e15
    figures.position = {-FLT_MAX, -FLT_MIN, -1.234567e-20f};
    figures.speed = -FLT_MAX;
    figures.viewMode = INT32_MIN;
    wide.RebuildStatusLine(figures);
    EXPECT_EQ(wide.StatusLine().data(), storage);
    EXPECT_NE(wide.StatusLine().find(" fps  -3\u066B402823E+38  -1\u066B175494E-38  -1\u066B234567E-20 speed -"),
              std::string::npos)
        << wide.StatusLine();
    EXPECT_NE(wide.StatusLine().find(" km/h -2147483648 3000 0\u066B15"), std::string::npos) << wide.StatusLine();
    figures = {};
    wide.RebuildStatusLine(figures);
    EXPECT_EQ(wide.StatusLine().data(), storage);
    EXPECT_EQ(wide.StatusLine(), "0\u066B00 fps  0  0  0 speed 0\u066B0 km/h 0 3000 0\u066B15");
}

TEST_F(Ride, PromptPlacementOverflowIsSkippedAndTheRideGoesOn)
{
    mdlKes::SettingsRecord.ScreenHeight = INT32_MIN;
    frameCap = 4;
    Script({{DIK_ESCAPE}, {}});
    RideAlong();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames.back().prompt);
}

}  // namespace
