// The ride as a whole, frame by frame on the null renderer with scripted keys and a manual
// clock: quitting, restarting, the repeat gate, camera placement, the status overlay,
// world loading from the map list, and the snapshot file.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "actors/station_mode.h"
#include "drawables/texture_table.h"
#include "kit/engine/scripted_engine.h"
#include "kit/host/temp_dir.h"
#include "kit/input/scripted_input.h"
#include "kit/pictures/bmp_fixture.h"
#include "kit/gtest/fixture.h"
#include "kit/ride/ride_rig.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/input/key_codes.h"
#include "platform/os/bmp_file.h"
#include "platform/os/perf_counter.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "ride/rider_controls.h"
#include "ride/status_overlay.h"
#include "ride/view_modes.h"
#include "ride/world_loading.h"
#include "stations/frmParam.h"
#include "ui/clsInput.h"

namespace {

using Keys = std::vector<std::uint8_t>;

// What a test looks at after each drawn frame.
struct FrameRecord {
    float speed = 0.0f;
    std::int32_t keyRepeatCount = 0;
    bool prompt = false;
    std::string statusLine;
    std::string memoryLine;
    D3DVECTOR camPos {};
    D3DVECTOR camDest {};
    D3DVECTOR cameraPos {};  // what the camera was given this frame
    D3DVECTOR riderPos {};
    D3DVECTOR riderDir {};
    D3DVECTOR riderDirV {};
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

bool AppearsWithin(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ExpectVector(const D3DVECTOR& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A whole ride: engine on the scripted adapter, scripted keyboard, a clock that moves a
// fixed step in every RenderStart, and an application directory of its own. A ride that
// the script does not end is stopped by losing the keyboard after `frameCap` frames.
class Ride : public testkit::RigTest<RideRig> {
protected:
    Ride() { mdlKes::Random.Seed(1.0f); }

    void Script(const std::vector<Keys>& script)
    {
        for (const Keys& keys : script) {
            input::KeyboardState state {};
            for (std::uint8_t code : keys)
                state[code] = input::kKeyDown;
            keyboard->QueueState(state);
        }
        keyboard->QueueKeys({});  // then nothing is held
    }

    void Run()
    {
        const ride::FrameObserver afterFrame = [this](const ride::RideState& state,
                                                      const ride::StatusOverlay& overlay) {
            FrameRecord r;
            r.speed = mdlKes::SettingsRecord.Speed;
            r.keyRepeatCount = state.KeyRepeatCount;
            r.prompt = IsTrue(state.QuitPrompt);
            r.statusLine = overlay.StatusLine();
            r.memoryLine = overlay.MemoryLine();
            r.camPos = state.CamPos;
            r.camDest = state.CamDest;
            r.cameraPos = state.ViewCamera.Pos();
            if (!mdlKes::Players.empty() && mdlKes::Players[0]) {
                r.riderPos = mdlKes::Players[0]->PosProp();
                r.riderDir = mdlKes::Players[0]->DirProp();
                r.riderDirV = mdlKes::Players[0]->DirPropV();
            }
            frames.push_back(r);
            if (onFrame)
                onFrame(int(frames.size()));
            if (int(frames.size()) >= frameCap)
                LoseKeyboard();
        };
        RunGame(afterFrame, endRequested);
    }

    // Ended through the teardown: the rider is gone.
    static bool TornDown() { return !mdlKes::Players.empty() && !mdlKes::Players[0]; }

    std::filesystem::path City() const { return dir.Path() / "3d-city"; }

    // A city with the two meshes and the given map list and texture files.
    void MakeCity(const std::string& mapList, const std::vector<std::string>& textures)
    {
        std::filesystem::create_directories(City());
        const std::filesystem::path quad = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x";
        std::filesystem::copy_file(quad, City() / "SKY1.x");
        std::filesystem::copy_file(quad, City() / "_ROCK_H.x");
        WriteText(City() / "MAPLST.TXT", mapList);
        const auto bmp = bmp_fixture::TrueColour(2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        for (const std::string& name : textures)
            std::ofstream(City() / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }

    int frameCap = 30;
    std::function<void(int)> onFrame;
    std::function<bool()> endRequested;  // none: no end is asked from outside
    std::vector<FrameRecord> frames;
};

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
        frames.clear();
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        Script(c.script);
        Run();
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
        frames.clear();
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        Script(c.script);
        int asked = 0;
        endRequested = [&] { return ++asked >= c.askedTrueAt; };
        Run();
        EXPECT_EQ(asked, c.askedTrueAt) << "asked once per frame until it said yes";
        EXPECT_EQ(int(frames.size()), c.framesDrawn);
        EXPECT_TRUE(TornDown());
    }
}

TEST_F(Ride, TeardownReleasesRiderRockAndTexturesButKeepsNamesAndSky)
{
    MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
    Script({{DIK_RETURN}, {}});
    Run();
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
    Run();
    EXPECT_EQ(frames.size(), 3u);
    ASSERT_FALSE(mdlKes::Players.empty());
    EXPECT_NE(mdlKes::Players[0], nullptr);
    EXPECT_NE(mdlKes::GridObjects[0][0], nullptr);
    EXPECT_NE(TextureTable.Textures[0], nullptr);
}

TEST_F(Ride, ARideWithoutInputReturnsAtTheFirstFrame)
{
    mdlKes::Input = nullptr;
    Run();
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(TornDown());
}

// ---- Restart -----------------------------------------------------------------------------

TEST_F(Ride, RestartKeepsSpeedCameraAndRepeatCountAndHidesThePrompt)
{
    mdlKes::SettingsRecord.Speed = 10.0f;
    Script({{}, {}, {}, {}, {DIK_ESCAPE}, {}, {DIK_R}, {DIK_R}, {DIK_R}, {}});
    frameCap = 8;
    Run();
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
    ExpectVector(after.cameraPos, before.camPos.x, before.camPos.y, before.camPos.z);
    // The rider is back at its start; the restarted timer makes the first step zero.
    EXPECT_GT(before.riderPos.y, 0.0f);
    ExpectVector(after.riderPos, 1118.0f, 0.0f, 10.0f);
}

// ---- Rider controls ----------------------------------------------------------------------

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
        frames.clear();
        mdlKes::SettingsRecord.Speed = 0.0f;
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        step = c.step;
        frameCap = c.frames;
        Script(std::vector<Keys>(std::size_t(c.frames), Keys {DIK_UP}));
        Run();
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
    Run();
    ASSERT_EQ(frames.size(), 7u);
    ExpectVector(frames[3].riderDir, 0.0f, 1.0f, 0.0f);
    EXPECT_LT(frames[3].riderDirV.x, 0.0f) << "Left turned the view";
    EXPECT_LT(frames[6].riderDir.x, 0.0f) << "F steers once Left is up";
}

TEST_F(Ride, SpaceStopsAfterUpActedInTheSameFrame)
{
    mdlKes::SettingsRecord.Speed = 5.0f;
    Script(std::vector<Keys>(10, Keys {DIK_UP, DIK_SPACE}));
    frameCap = 10;
    Run();
    bool upActed = false;
    for (const FrameRecord& f : frames) {
        EXPECT_EQ(f.speed, 0.0f);
        upActed = upActed || f.keyRepeatCount == 1;  // reset by Up, then counted once
    }
    EXPECT_TRUE(upActed);
}

TEST_F(Ride, RiderMotionOverflowIsDroppedAndTheRideGoesOn)
{
    mdlKes::SettingsRecord.Speed = 3e38f;
    step = 2.0;
    frameCap = 4;
    Script({});
    Run();
    ASSERT_EQ(frames.size(), 4u);
    ExpectVector(frames.back().riderPos, 1118.0f, 0.0f, 10.0f);
    EXPECT_NE(frames.back().statusLine.find(" km/h "), std::string::npos);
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

// ---- View modes --------------------------------------------------------------------------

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
        ExpectVector(pos, r.pos.x, r.pos.y, r.pos.z);
        ExpectVector(dest, r.dest.x, r.dest.y, r.dest.z);
    }
    // Mode 0 follows a tilted view 30 units up or down; the others keep their heights.
    D3DVECTOR pos {}, dest {};
    PlaceCamera(0, p, {0.0f, 0.6f, 0.8f}, pos, dest);
    ExpectVector(pos, 1118.0f, 10.0f - 24.0f, -0.6f);
    ExpectVector(dest, 1118.0f, 34.0f, 18.0f);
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
        frames.clear();
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        mdlKes::SettingsRecord.ViewMode = r.mode;
        frameCap = 3;
        Script({});
        Run();
        ASSERT_EQ(frames.size(), 3u);
        ExpectVector(frames[0].cameraPos, 0.0f, 0.0f, 0.0f);
        ExpectVector(frames[0].camPos, r.pos.x, r.pos.y, r.pos.z);
        ExpectVector(frames[0].camDest, r.dest.x, r.dest.y, r.dest.z);
        ExpectVector(frames[1].cameraPos, r.pos.x, r.pos.y, r.pos.z);
        ExpectVector(frames[2].camPos, r.pos.x, r.pos.y, r.pos.z);
    }
}

// ---- Status overlay ----------------------------------------------------------------------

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
        frames.clear();
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        mdlKes::SettingsRecord.Speed = r.speed;
        mdlKes::SettingsRecord.ViewMode = r.mode;
        frameCap = 60;
        Script({});
        Run();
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
    Run();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames.back().prompt);
}

// ---- World loading -----------------------------------------------------------------------

TEST(MapList, ItemsFollowListInputRules)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> items;
    } rows[] = {
        {"lines and commas", "3\r\na.bmp\nb.bmp,c.bmp\r\n", {"3", "a.bmp", "b.bmp", "c.bmp"}},
        {"leading blanks skipped, trailing dropped", "1\n  \ta.bmp  \n", {"1", "a.bmp"}},
        {"quotes removed, commas kept", "1,\"x,y.bmp\"\n\"q.bmp\" junk,z.bmp", {"1", "x,y.bmp", "q.bmp", "z.bmp"}},
        {"unterminated quote runs to the end", "1\n\"a.bmp\nb.bmp\n", {"1", "a.bmp\nb.bmp\n"}},
        {"empty line is an empty item", "1\n\nb.bmp", {"1", "", "b.bmp"}},
        {"bare CR separates", "1\ra.bmp\r", {"1", "a.bmp"}},
        {"empty text", "", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ride::ReadListItems(r.text), r.items) << r.name;
}

TEST(MapList, ColourKeyOnlyForTheExactNames)
{
    const struct {
        const char* name;
        D3DCOLOR key;
    } rows[] = {
        {"whiteb0.bmp", 0xFF0000},
        {"plum0.bmp", 0xFF0000},
        {"_afence.bmp", 0xFF0000},
        {"_a", 0xFF0000},
        {"WHITEB0.BMP", 0},
        {"_Afence.bmp", 0},
        {"road0.bmp", 0},
        {"_", 0},
        {"", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ride::MapColorKey(r.name), r.key) << r.name;
}

class World : public Ride {
protected:
    void Fill() { ride::FillTextureTable(dir.Path()); }
    static int NameCount()
    {
        int count = 0;
        for (const std::string& name : TextureTable.Names)
            count += name.empty() ? 0 : 1;
        return count;
    }
    static int TextureCount()
    {
        int count = 0;
        for (const auto& texture : TextureTable.Textures)
            count += texture ? 1 : 0;
        return count;
    }
};

TEST_F(World, OnlyTheFirstItemGivesAnEmptyTable)
{
    MakeCity("0\n", {});
    TextureTable.Names[3] = "left over";
    Fill();
    EXPECT_EQ(NameCount(), 0);
    EXPECT_EQ(TextureCount(), 0);
}

TEST_F(World, EighthNamePlumGoesToEntrySevenWithTheColourKey)
{
    MakeCity("8\nr0.bmp\nr1.bmp\nr2.bmp\nr3.bmp\nr4.bmp\nr5.bmp\nr6.bmp\nplum0.bmp\n", {"r0.bmp", "plum0.bmp"});
    Fill();
    EXPECT_EQ(TextureTable.Names[7], "plum0.bmp");
    ASSERT_NE(TextureTable.Textures[7], nullptr);
    EXPECT_EQ(TextureTable.Textures[7]->Format(), D3DFMT_A1R5G5B5);
    ASSERT_NE(TextureTable.Textures[0], nullptr);
    EXPECT_EQ(TextureTable.Textures[0]->Format(), D3DFMT_R5G6B5);
    EXPECT_EQ(TextureTable.Textures[1], nullptr) << "no such file";
    EXPECT_EQ(TextureTable.Names[1], "r1.bmp");
}

TEST_F(World, NamesAreMatchedWithoutRegardToCaseAndLoadedOncePerEntry)
{
    MakeCity("2\nRoad0.BMP\n\"road0.bmp\"\n", {"road0.bmp"});
    std::filesystem::rename(City() / "MAPLST.TXT", City() / "maplst.txt");
    Fill();
    EXPECT_EQ(TextureTable.Names[0], "Road0.BMP");
    EXPECT_EQ(TextureTable.Names[1], "road0.bmp");
    ASSERT_NE(TextureTable.Textures[0], nullptr);
    ASSERT_NE(TextureTable.Textures[1], nullptr);
    EXPECT_NE(TextureTable.Textures[0].get(), TextureTable.Textures[1].get());
}

TEST_F(World, NamesAfterThe1025thAreIgnored)
{
    std::string list = "1100\n";
    for (int i = 0; i < 1100; ++i)
        list += "t" + std::to_string(i) + ".bmp\n";
    MakeCity(list, {"t1024.bmp", "t1025.bmp"});
    Fill();
    EXPECT_EQ(NameCount(), kTextureTableSize);
    EXPECT_EQ(TextureTable.Names[1024], "t1024.bmp");
    EXPECT_EQ(TextureCount(), 1);
}

TEST_F(World, BrokenListsGiveWhatTheyHoldAndNeverStopTheRide)
{
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 256);
    const struct {
        const char* name;
        std::string list;
        int names;
    } rows[] = {
        {"unterminated quote", "2\nroad0.bmp\n\"a,b\nc", 2},
        {"first item not a number", "many,road0.bmp", 1},
        {"binary", binary, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(City());
        MakeCity(r.list, {"road0.bmp"});
        Fill();
        if (r.names >= 0) {
            EXPECT_EQ(NameCount(), r.names);
        }
        EXPECT_LE(NameCount(), kTextureTableSize);
    }
    EXPECT_NE(TextureTable.Names[0], "");
}

// The textures load on worker threads: each entry must still get its own name's picture,
// failures included, in a list long enough to keep every thread busy.
TEST_F(World, TexturesLoadedOnWorkerThreadsLandInTheirOwnEntries)
{
    constexpr int kNames = 64;
    std::string list = std::to_string(kNames) + "\n";
    for (int i = 0; i < kNames; ++i)
        list += (i % 9 == 4 ? "_a" : "t") + std::to_string(i) + ".bmp\n";
    list += "t3.bmp\n";  // listed twice: entry 64 loads it again
    MakeCity(list, {});
    // Entry i's picture is i % 8 + 1 wide and i / 8 + 1 high; every fifth file is missing
    // and every seventh does not decode.
    auto fileOf = [](int i) { return (i % 9 == 4 ? "_a" : "t") + std::to_string(i) + ".bmp"; };
    for (int i = 0; i < kNames; ++i) {
        if (i % 5 == 0)
            continue;
        if (i % 7 == 0) {
            WriteText(City() / fileOf(i), "BM not a picture");
            continue;
        }
        const std::uint32_t w = std::uint32_t(i % 8 + 1), h = std::uint32_t(i / 8 + 1);
        const auto bmp = bmp_fixture::TrueColour(w, h, 24, std::vector<std::uint32_t>(w * h, 0x102030));
        std::ofstream(City() / fileOf(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }

    {
        ride::TextureTableLoad load(dir.Path());
        // The names are there at once: the meshes look them up while the textures load.
        EXPECT_EQ(NameCount(), kNames + 1);
        EXPECT_EQ(TextureTable.Names[kNames], "t3.bmp");
    }  // the end of the load waits for its threads

    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TextureTable.Names[std::size_t(i)], fileOf(i));
        const auto& texture = TextureTable.Textures[std::size_t(i)];
        if (i % 5 == 0 || i % 7 == 0) {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->Width(0), std::uint32_t(i % 8 + 1));
        EXPECT_EQ(texture->Height(0), std::uint32_t(i / 8 + 1));
        EXPECT_EQ(texture->Format(), i % 9 == 4 ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5);
    }
    ASSERT_NE(TextureTable.Textures[kNames], nullptr);
    EXPECT_EQ(TextureTable.Textures[kNames]->Width(0), 4u);
    EXPECT_NE(TextureTable.Textures[kNames].get(), TextureTable.Textures[3].get());
}

TEST_F(World, TextureThatFailsToDecodeKeepsItsName)
{
    MakeCity("1\nbad.bmp\n", {});
    WriteText(City() / "bad.bmp", "BM not a picture");
    Fill();
    EXPECT_EQ(TextureTable.Names[0], "bad.bmp");
    EXPECT_EQ(TextureTable.Textures[0], nullptr);
}

TEST_F(World, MissingDataStillGivesARide)
{
    const struct {
        const char* name;
        const char* removed;  // from a full city; none: no 3d-city at all
        bool skyLoaded, rockLoaded;
    } rows[] = {
        {"no 3d-city", nullptr, false, false},     {"empty 3d-city", "*", false, false},
        {"no map list", "MAPLST.TXT", true, true}, {"no sky", "SKY1.x", false, true},
        {"no rock", "_ROCK_H.x", true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(City());
        frames.clear();
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        if (r.removed) {
            MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
            if (std::string(r.removed) == "*") {
                std::filesystem::remove_all(City());
                std::filesystem::create_directories(City());
            } else {
                std::filesystem::remove(City() / r.removed);
            }
        }
        frameCap = 3;
        Script({});
        Run();
        EXPECT_EQ(frames.size(), 3u);
        ASSERT_NE(mdlKes::SceneObjects.at(0), nullptr);
        ASSERT_NE(mdlKes::GridObjects[0][0], nullptr);
        EXPECT_EQ(mdlKes::SceneObjects[0]->Mesh()->HasMesh(), r.skyLoaded);
        EXPECT_EQ(mdlKes::GridObjects[0][0]->Mesh()->HasMesh(), r.rockLoaded);
    }
}

TEST_F(World, MeshesAndLightsArePlacedAsTheWorldSays)
{
    MakeCity("1\nroad0.bmp\n", {"road0.bmp"});
    frameCap = 1;
    Script({});
    Run();
    ASSERT_NE(mdlKes::SceneObjects.at(0), nullptr);
    ExpectVector(mdlKes::SceneObjects[0]->PosProp(), 0.0f, 10000.0f, -1000.0f);
    ExpectVector(mdlKes::GridObjects[0][0]->PosProp(), 250.0f, -200.0f, -200.0f);
    ExpectVector(mdlKes::SceneObjects[0]->Mesh()->Position(), 0.0f, -1000.0f, 10000.0f);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        D3DLIGHT8 light {};
        ASSERT_TRUE(Device->GetLight(std::uint32_t(i), light));
        bool enabled = false;
        ASSERT_TRUE(Device->GetLightEnable(std::uint32_t(i), enabled));
        EXPECT_TRUE(enabled);
        EXPECT_EQ(light.Type, D3DLIGHT_POINT);
        ExpectVector(light.Position, i == 0 ? 1200000.0f : -1200000.0f, 3000.0f, 1200000.0f);
        EXPECT_FLOAT_EQ(light.Diffuse.r, 196.0f);
        EXPECT_FLOAT_EQ(light.Range, 1900000.0f);
        EXPECT_EQ(light.Attenuation1, float(0.15 / 600.0));
    }
}

// ---- Snapshot ----------------------------------------------------------------------------

TEST_F(Ride, HeldPWritesTheScreenAsA24BitBmpInEveryFrame)
{
    std::filesystem::create_directories(City());
    const std::filesystem::path snapshot = City() / "zz.bmp";
    std::vector<bool> written;
    // The file is written on the writer's thread: a held frame's picture is there soon
    // after that frame, and nothing follows once P is let go.
    onFrame = [&](int n) {
        const bool held = n == 2 || n == 3;
        written.push_back(held ? AppearsWithin(snapshot, std::chrono::seconds(10)) : std::filesystem::exists(snapshot));
        std::filesystem::remove(snapshot);
    };
    Script({{}, {DIK_P}, {DIK_P}, {}});
    frameCap = 4;
    Run();
    EXPECT_EQ(written, (std::vector<bool> {false, true, true, false}));
    EXPECT_FALSE(std::filesystem::exists(snapshot)) << "no picture is written after the held frames'";

    onFrame = nullptr;
    frames.clear();
    keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
    // With records kept, the null renderer's draws leave each pixel naming its place: red
    // the column's low byte, green the row's low byte, blue the column's high bits over the
    // row's. The overlay's draw covers the whole screen.
    scripted.Renderer().keepRecords = true;
    Script({{DIK_P}});
    frameCap = 1;
    Run();
    const std::vector<std::uint8_t> bmp = ReadBytes(snapshot);
    ASSERT_EQ(bmp.size(), 54u + 1024u * 3u * 768u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 18), 1024u);
    EXPECT_EQ(Le32(bmp, 22), 768u);
    EXPECT_EQ(bmp[28], 24);

    // The file holds the bottom screen row first, each pixel as blue, green, red.
    const auto pixel = [&](int x, int y) { return bmp.data() + 54 + std::size_t(767 - y) * 3072 + std::size_t(x) * 3; };
    struct Row {
        int x, y;
        std::uint8_t blue, green, red;
    };
    const Row rows[] = {
        // The screen's corners: the top row is the file's last, the bottom row its first.
        {0, 0, 0x00, 0x00, 0x00},
        {1023, 0, 0x30, 0x00, 0xFF},
        {0, 767, 0x02, 0xFF, 0x00},
        {1023, 767, 0x32, 0xFF, 0xFF},
        // Column 300 = 0x12C, row 500 = 0x1F4: every channel different.
        {300, 500, 0x11, 0xF4, 0x2C},
    };
    for (const Row& row : rows) {
        const std::uint8_t* p = pixel(row.x, row.y);
        EXPECT_EQ((std::vector<int> {p[0], p[1], p[2]}), (std::vector<int> {row.blue, row.green, row.red}))
            << "screen pixel " << row.x << ", " << row.y;
    }
    // Every pixel, read back into the place its colour names.
    int misplaced = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const std::uint8_t* p = pixel(x, y);
            misplaced += ((p[0] >> 4) << 8 | p[2]) != x || ((p[0] & 0xF) << 8 | p[1]) != y ? 1 : 0;
        }
    }
    EXPECT_EQ(misplaced, 0);
    for (const auto& entry : std::filesystem::directory_iterator(City()))
        EXPECT_EQ(entry.path().filename(), "zz.bmp") << "no temporary file is left";
}

TEST(BmpFile, WritesRowsBottomUpPaddedToFourBytes)
{
    TempDir dir;
    // 1 x 2: red on top, blue below; each row 3 bytes and one of padding.
    ASSERT_TRUE(os::WriteBmp24(dir / "p.bmp", {0xFFFF0000, 0x000000FF}, 1, 2));
    const std::vector<std::uint8_t> bmp = dir.Read("p.bmp");
    ASSERT_EQ(bmp.size(), 54u + 8u);
    EXPECT_EQ(Le32(bmp, 34), 8u);
    const std::vector<std::uint8_t> rows(bmp.begin() + 54, bmp.end());
    EXPECT_EQ(rows, (std::vector<std::uint8_t> {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));

    // Replaces an existing file; refuses sizes that do not match and missing directories.
    ASSERT_TRUE(os::WriteBmp24(dir / "p.bmp", {0xFFFFFFFF}, 1, 1));
    EXPECT_EQ(dir.Read("p.bmp").size(), 54u + 4u);
    EXPECT_FALSE(os::WriteBmp24(dir / "p.bmp", {0, 0, 0}, 2, 2));
    EXPECT_FALSE(os::WriteBmp24(dir / "p.bmp", {}, 0, 0));
    EXPECT_FALSE(os::WriteBmp24(dir / "missing" / "p.bmp", {0}, 1, 1));
    EXPECT_EQ(dir.Read("p.bmp").size(), 54u + 4u) << "a failed write leaves the old file";
}

}  // namespace
