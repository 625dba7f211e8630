// A ride through the real OpenGL renderer for the picture tests: a window (made as the
// program's main window is, or a plain one), the engine on it at a small size, a manual
// clock (50 frames per second of ride time, whatever the machine does) and scripted keys.
// RunGame rides the city found under the application directory given, and the finished
// picture of each frame asked for is read back from the device. With RideInputs, the keys
// and the dialog any ride runs with, for the benchmarks too. Free of GoogleTest: what
// fails throws testkit::SetUpFailed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/gl/gl_window.h"
#include "kit/host/require.h"
#include "kit/input/scripted_input.h"
#include "kit/pictures/picture.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/renderer.h"
#include "platform/input/key_codes.h"
#include "platform/os/perf_counter.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "stations/frmParam.h"
#include "ui/clsInput.h"

namespace ridetest {

using testkit::Picture;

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

// What a ride reads its keys and its dialog from: a scripted keyboard and mouse behind the
// input, and the dialog's model, installed in mdlKes with the engine, the world's
// directory and a record of the screen's size (the caller fills in the rest of the
// record). The ride's module state is reset when it goes, before the engine it was made on.
class RideInputs {
public:
    RideInputs(cls3dEngine& engine, const std::filesystem::path& applicationDirectory, int width, int height)
    {
        input.UseDevices([this] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); });
        testkit::Require(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)), "the scripted input does not initialise");
        mdlKes::Engine = &engine;
        mdlKes::Input = &input;
        mdlKes::Param = &param;
        mdlKes::ApplicationDirectory = applicationDirectory;
        mdlKes::SettingsRecord = {};
        mdlKes::SettingsRecord.ScreenWidth = width;
        mdlKes::SettingsRecord.ScreenHeight = height;
    }
    ~RideInputs() { mdlKes::Reset(mdlKes::ResetScope::Everything); }
    RideInputs(const RideInputs&) = delete;
    RideInputs& operator=(const RideInputs&) = delete;

    // The ride ends after the frame it is in: its keyboard is lost and cannot be had again.
    void LoseKeyboard()
    {
        keyboard->LoseAcquisition();
        keyboard->RefuseAcquisition(true);
    }

    std::shared_ptr<testkit::ScriptedKeyboard> keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    std::shared_ptr<testkit::ScriptedMouse> mouse = std::make_shared<testkit::ScriptedMouse>();
    clsInput input;
    frmParam param;
};

// The engine on a window of its own, on a manual clock: what a ride through the real OpenGL
// renderer is drawn on.
class GlRideWindow {
public:
    void Open(const char* title, int width, int height, bool deviceBackBuffer)
    {
        m_width = width;
        m_height = height;
        m_window.Open(title, width, height, deviceBackBuffer);
        testkit::Require(IsTrue(m_engine.Initialize(m_window.Get())), "the engine does not initialise on the window");
        const DisplayMode mode {width, height, D3DFMT_X8R8G8B8};
        testkit::Require(IsTrue(m_engine.SetRes(&mode, 0, kTrue16)), "the engine does not set its windowed mode");
        m_engine.UseCounter(m_counter);
        m_engine.UseEventPump([this] { m_counter.AdvanceSeconds(0.02); });
        testkit::Require(Device != nullptr, "the engine has no device");
    }

    // Safe after an Open that failed part way.
    void Close()
    {
        mdlKes::Reset(mdlKes::ResetScope::Everything);
        m_engine.Cleanup();
        m_window.Close();
    }

protected:
    // Before the engine, which goes first.
    gfx::gltest::GlWindow m_window;
    cls3dEngine m_engine;
    os::ManualCounter m_counter;
    int m_width = 0;
    int m_height = 0;
};

class RideSession : public GlRideWindow {
public:
    void Open(int width, int height, bool deviceBackBuffer)
    {
        GlRideWindow::Open("kestrane ride pictures", width, height, deviceBackBuffer);
        auto* renderer = dynamic_cast<gfx::gl::GlRenderer*>(&Device->GetRenderer());
        testkit::Require(renderer != nullptr, "the device does not draw with OpenGL");
        testkit::Require(renderer->DrawsIntoWindow() == deviceBackBuffer,
                         deviceBackBuffer ? "the renderer does not draw into the window"
                                          : "the renderer draws into a window it was not asked to");
    }

    // The pictures of the frames the script asks for; the ride is ended after its last one.
    // A picture that could not be read back fails the ride once it is over (RunGame guards
    // what it calls, so nothing is thrown from inside it).
    std::map<int, Picture> Ride(const RideScript& script, const std::filesystem::path& applicationDirectory)
    {
        RideInputs inputs(m_engine, applicationDirectory, m_width, m_height);
        const int lastFrame = script.framesTaken.back();
        for (int frame = 0; frame <= lastFrame + 1; ++frame) {
            input::KeyboardState state {};
            const KeySpan* span = nullptr;
            for (const KeySpan& s : script.keys)
                span = s.fromFrame <= frame ? &s : span;
            if (span)
                for (std::uint8_t code : span->keys)
                    state[code] = input::kKeyDown;
            inputs.keyboard->QueueState(state);
        }
        mdlKes::SettingsRecord.ViewMode = script.viewMode;

        std::map<int, Picture> taken;
        std::string unread;
        RunGame([&](const ride::RideState& state, const ride::StatusOverlay&) {
            for (int wanted : script.framesTaken) {
                if (state.FramesDrawn != wanted)
                    continue;
                Picture& picture = taken[wanted];
                if (!Device || !Device->ReadBackBuffer(picture.argb, picture.width, picture.height))
                    unread += " " + std::to_string(wanted);
            }
            if (state.FramesDrawn >= lastFrame)
                inputs.LoseKeyboard();
        });
        testkit::Require(unread.empty(), std::string(script.name) + ": the pictures of frames" + unread +
                                             " do not read back from the device");
        return taken;
    }
};

}  // namespace ridetest
