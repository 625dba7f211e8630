// A ride through the real OpenGL renderer for the picture tests: a window (made as the
// program's main window is, or a plain one), the engine on it at a small size, a manual
// clock (50 frames per second of ride time, whatever the machine does) and scripted keys.
// RunGame rides the city found under the application directory given, and the finished
// picture of each frame asked for is read back from the device.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/input/scripted_input.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/renderer.h"
#include "platform/input/key_codes.h"
#include "platform/os/perf_counter.h"
#include "platform/window/main_window.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "stations/frmParam.h"
#include "ui/clsInput.h"

namespace ridetest {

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
    std::vector<int> framesTaken;  // frame numbers as RideState::FramesDrawn counts them, ascending
};

inline std::vector<std::uint8_t> ToRgba(const Picture& picture)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(picture.argb.size() * 4);
    for (std::uint32_t p : picture.argb)
        rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255});
    return rgba;
}

class RideSession {
public:
    // Fatal failures return early; the caller checks with ASSERT_NO_FATAL_FAILURE.
    void Open(int width, int height, bool deviceBackBuffer)
    {
        m_width = width;
        m_height = height;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_ResetAttributes();
        if (deviceBackBuffer)
            window::AskForDeviceBackBuffer();
        m_window = SDL_CreateWindow("kestrane ride pictures", 0, 0, width, height, SDL_WINDOW_OPENGL);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        ASSERT_TRUE(IsTrue(m_engine.Initialize(m_window)));
        const DisplayMode mode {width, height, D3DFMT_X8R8G8B8};
        ASSERT_TRUE(IsTrue(m_engine.SetRes(&mode, 0, kTrue16)));
        m_engine.UseCounter(m_counter);
        m_engine.UseEventPump([this] { m_counter.AdvanceSeconds(0.02); });
        ASSERT_NE(Device, nullptr);
        auto* renderer = dynamic_cast<gfx::gl::GlRenderer*>(&Device->GetRenderer());
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(renderer->DrawsIntoWindow(), deviceBackBuffer);
    }

    // Safe after an Open that failed part way.
    void Close()
    {
        mdlKes::Reset(mdlKes::ResetScope::Everything);
        m_engine.Cleanup();
        if (m_window)
            SDL_DestroyWindow(m_window);
        m_window = nullptr;
        SDL_GL_ResetAttributes();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The pictures of the frames the script asks for; the ride is ended after its last one.
    std::map<int, Picture> Ride(const RideScript& script, const std::filesystem::path& applicationDirectory)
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
        mdlKes::ApplicationDirectory = applicationDirectory;
        mdlKes::SettingsRecord = {};
        mdlKes::SettingsRecord.ScreenWidth = m_width;
        mdlKes::SettingsRecord.ScreenHeight = m_height;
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

private:
    SDL_Window* m_window = nullptr;
    cls3dEngine m_engine;
    os::ManualCounter m_counter;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace ridetest
