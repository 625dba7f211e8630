// The ride's picture through the real OpenGL renderer: the shipped city along a fixed key
// script (up the start street, then a turn) in view mode 1, and a few frames from the eye
// line and from above, compared pixel for pixel with pictures taken from the tree before
// any work on the frame rate. Whatever makes a frame cheaper has to leave these equal.
//
// The first frame is left out: it shows only the overlay, the world is not drawn yet.
// The pictures are 320 x 240 so that the references stay small; the ride draws the same
// scene at any size. A picture that differs is left in the build tree
// (test-pictures/ride/) beside a map of the pixels that moved. KESTRANE_WRITE_RIDE_PICTURES=1
// writes the references anew (only ever from a tree whose picture is known to be right).
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/scripted_input.h"
#include "platform/gfx/device/device.h"
#include "platform/input/key_codes.h"
#include "platform/os/perf_counter.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "stations/frmParam.h"
#include "ui/clsInput.h"

#include "support/png_file.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The overlay's second line shows the machine's free memory: its place is left out.
constexpr int kMemoryLineTop = 20;
constexpr int kMemoryLineBottom = 40;

const std::filesystem::path kReferenceDirectory =
    std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests" / "fixtures" / "ride_pictures";
const std::filesystem::path kLeftDirectory = std::filesystem::path(KESTRANE_BINARY_DIR) / "test-pictures" / "ride";

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // top row first
};

// Keys held from a frame on, until the next entry.
struct KeySpan {
    int fromFrame;
    std::vector<std::uint8_t> keys;
};

struct RideScript {
    const char* name;
    std::int32_t viewMode;
    std::vector<KeySpan> keys;
    std::vector<int> framesTaken;  // frame numbers as RideState::FramesDrawn counts them
};

std::vector<std::uint8_t> ToRgba(const Picture& picture)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(picture.argb.size() * 4);
    for (std::uint32_t p : picture.argb)
        rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255});
    return rgba;
}

std::optional<Picture> ReadPng(const std::filesystem::path& path)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!rgba)
        return std::nullopt;
    Picture picture {width, height, {}};
    picture.argb.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        const stbi_uc* p = rgba + 4 * i;
        picture.argb[i] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    return picture;
}

// Rides the shipped city on a manual clock (50 frames per second of ride time, whatever the
// machine does) and reads the finished picture of each frame asked for.
class RidePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_window = SDL_CreateWindow("kestrane ride pictures", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        ASSERT_TRUE(IsTrue(m_engine.Initialize(m_window)));
        const DisplayMode mode {kWidth, kHeight, D3DFMT_X8R8G8B8};
        ASSERT_TRUE(IsTrue(m_engine.SetRes(&mode, 0, kTrue16)));
        m_engine.UseCounter(m_counter);
        m_engine.UseEventPump([this] { m_counter.AdvanceSeconds(0.02); });
    }

    void TearDown() override
    {
        mdlKes::Reset(mdlKes::ResetScope::Everything);
        m_engine.Cleanup();
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    std::map<int, Picture> Ride(const RideScript& script)
    {
        auto keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        auto mouse = std::make_shared<testkit::ScriptedMouse>();
        clsInput input;
        input.UseDevices([&] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); });
        EXPECT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        const int lastFrame = script.framesTaken.back();
        for (int frame = 0; frame <= lastFrame + 1; ++frame) {
            input::KeyboardState state {};
            const KeySpan* span = nullptr;
            for (const KeySpan& s : script.keys)
                span = s.fromFrame <= frame ? &s : span;
            if (span)
                for (std::uint8_t code : span->keys)
                    state[code] = input::kKeyDown;
            keyboard->QueueState(state);
        }
        frmParam param;
        mdlKes::Engine = &m_engine;
        mdlKes::Input = &input;
        mdlKes::Param = &param;
        mdlKes::ApplicationDirectory = KESTRANE_BINARY_DIR;
        mdlKes::SettingsRecord = {};
        mdlKes::SettingsRecord.ScreenWidth = kWidth;
        mdlKes::SettingsRecord.ScreenHeight = kHeight;
        mdlKes::SettingsRecord.ViewMode = script.viewMode;

        std::map<int, Picture> taken;
        RunGame([&](const ride::RideState& state, const ride::StatusOverlay&) {
            for (int wanted : script.framesTaken) {
                if (state.FramesDrawn != wanted)
                    continue;
                Picture& picture = taken[wanted];
                EXPECT_TRUE(Device && Device->ReadBackBuffer(picture.argb, picture.width, picture.height));
            }
            if (state.FramesDrawn >= lastFrame) {
                keyboard->LoseAcquisition();
                keyboard->RefuseAcquisition(true);
            }
        });
        mdlKes::Reset(mdlKes::ResetScope::Everything);
        return taken;
    }

    // Pixel-equal, or the picture and a map of its moved pixels (white) are left for a person.
    void ExpectAsReference(const std::string& name, const Picture& picture)
    {
        const std::filesystem::path reference = kReferenceDirectory / (name + ".png");
        if (const char* write = std::getenv("KESTRANE_WRITE_RIDE_PICTURES"); write && std::string(write) == "1") {
            ASSERT_TRUE(WritePng(reference, picture.width, picture.height, ToRgba(picture)));
            return;
        }
        const std::optional<Picture> expected = ReadPng(reference);
        ASSERT_TRUE(expected) << "no reference picture " << reference;
        ASSERT_EQ(picture.width, expected->width);
        ASSERT_EQ(picture.height, expected->height);
        Picture moved = picture;
        std::size_t differing = 0;
        int firstX = -1, firstY = -1;
        for (std::size_t i = 0; i < picture.argb.size(); ++i) {
            const int y = int(i / std::size_t(picture.width));
            const bool compared = y < kMemoryLineTop || y >= kMemoryLineBottom;
            const bool same = !compared || picture.argb[i] == expected->argb[i];
            moved.argb[i] = same ? 0xFF000000u : 0xFFFFFFFFu;
            if (!same && differing++ == 0) {
                firstX = int(i % std::size_t(picture.width));
                firstY = y;
            }
        }
        if (differing == 0)
            return;
        WritePng(kLeftDirectory / (name + ".png"), picture.width, picture.height, ToRgba(picture));
        WritePng(kLeftDirectory / (name + "-moved.png"), moved.width, moved.height, ToRgba(moved));
        ADD_FAILURE() << name << ": " << differing << " of " << picture.argb.size()
                      << " pixels differ from the reference, the first at (" << firstX << ", " << firstY
                      << "); the picture and its moved pixels are in " << kLeftDirectory;
    }

    void CheckSeries(const RideScript& script)
    {
        const std::map<int, Picture> taken = Ride(script);
        ASSERT_EQ(taken.size(), script.framesTaken.size()) << "the ride ended before its last picture";
        for (const auto& [frame, picture] : taken) {
            ASSERT_EQ(picture.width, kWidth);
            ASSERT_EQ(picture.height, kHeight);
            ExpectAsReference(std::string(script.name) + "-" + std::to_string(frame), picture);
        }
    }

    SDL_Window* m_window = nullptr;
    cls3dEngine m_engine;
    os::ManualCounter m_counter;
};

// Up the start street gathering speed, looking about, then a turn to the left.
TEST_F(RidePictureTest, ViewModeOneAlongTheStartStreetAndATurnIsAsBefore)
{
    CheckSeries({"mode1",
                 1,
                 {{0, {DIK_UP}}, {40, {}}, {90, {DIK_PRIOR}}, {100, {DIK_NEXT}}, {120, {DIK_F}}, {135, {}}},
                 {30, 60, 90, 110, 125, 140, 170}});
}

// The eye line sees the farthest; from above the picture is mostly ground and roofs.
TEST_F(RidePictureTest, EyeLineAndViewFromAboveAreAsBefore)
{
    CheckSeries({"mode0", 0, {{0, {DIK_UP}}, {30, {DIK_H}}, {50, {}}}, {20, 60}});
    CheckSeries({"mode3", 3, {{0, {DIK_UP}}, {30, {}}}, {40}});
}

}  // namespace
