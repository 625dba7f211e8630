// The start-up: reads the settings record, runs the set-up dialog, creates the engine and
// the input object, sets up display and input (InitDisplay), runs the ride and saves the
// record. Every outside service it uses can be replaced, so that tests can run it whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/cls3dEngine.h"
#include "platform/gfx/device/adapter_types.h"
#include "stations/dialog_settings.h"
#include "ui/clsInput.h"

class frmParam;

namespace os {
class PerformanceCounter;
class StartupClock;
}  // namespace os

inline constexpr const char* kStartupTitle = "Kestrane";
inline constexpr const char* kNoDataText = "Couldn't load 3D data. Kestrane will exit now.";
inline constexpr const char* kNoAdapterText = "Couldn't find an usable 3d graphics card. Kestrane will exit now.";
inline constexpr const char* kNoKeyboardText = "Couldn't get access to the keyboard. Kestrane will exit now.";
inline constexpr const char* kNoModeText = "Couldn't change the screen resolution. Kestrane will exit now.";

// InitDisplay's results.
inline constexpr std::int32_t kDisplayNoAdapter = 0;
inline constexpr std::int32_t kDisplayNoInput = 1;
inline constexpr std::int32_t kDisplayNoMode = 2;
inline constexpr std::int32_t kDisplayReady = 3;

// How a start-up ended.
enum class StartupResult {
    Rode,    // the ride ran; the record was saved after it
    Ended,   // an end asked from outside before the ride: no ride, nothing written
    Failed,  // it could not go on: no data, no adapter, no input, no mode, an unreadable record
};

// The process's status after a start-up that failed.
inline constexpr int kStartupFailedStatus = 1;

// The services of the start-up; each default is the machine's own.
struct StartupServices {
    using MessageFn = std::function<void(const std::string& title, const std::string& text)>;
    using LineFn = std::function<void(const std::string& line)>;

    // The main window: the device window and the input devices' window.
    gfx::WindowHandle window = nullptr;
    cls3dEngine::AdapterSourceFactory adapterSource;  // the machine's adapters
    clsInput::DirectInputFactory inputDevices;        // the machine's keyboard and mouse
    const os::PerformanceCounter* counter = nullptr;  // none: the machine's clock
    std::function<void(frmParam&)> runDialog;         // shows the loaded dialog modally
    MessageFn showMessage;                            // the critical-error message box
    LineFn tell;                                      // one line on standard error; none: stderr
    std::function<void(os::StartupClock&)> runGame;   // the ride; the clock runs from "Go"
    // What the ride can begin during the one-second wait, before the display is set up
    // (its world's mesh files read); none: the ride does it all itself.
    std::function<void()> beforeDisplay;
    std::function<void()> eventPump;  // the engine's window-event pump
    // Whether an end of the program was asked from outside (a signal); none: never. Asked
    // in the dialog, the program ends without a ride and without writing the record.
    std::function<bool()> endRequested;
    bool windowed = false;  // the ride in a window of the record's size, not a full-screen mode
    // The dialog is loaded and filled but never shown: the ride follows as after "Go",
    // which is not pressed, so stations.conf is not written.
    bool noDialog = false;
    stations::DialogSettings given;  // from the command line, over what stations.conf says

    // The machine's services, with the main window given; the dialog and the ride end when
    // `endRequested` says so.
    static StartupServices Default(gfx::WindowHandle mainWindow, std::function<bool()> endRequested = {});
};

// The record, stations.conf (its problems told), the dialog filled from both and the
// command line, then shown unless noDialog; "Go" writes stations.conf. Then the devices, the
// ride and the record saved.
StartupResult StartApplication(const StartupServices& services);

// Sets up the display and the input devices on `mainWindow` for the requested mode and
// writes the mode used into the settings record; one of the kDisplay results. Windowed, the
// requested size needs only to fit on the display, not to be one of its modes. A request
// that falls back to the first mode is told in one line through `tell` (none: stderr).
std::int32_t InitDisplay(std::int32_t w, std::int32_t h, std::int32_t& format, std::int32_t aa,
                         gfx::WindowHandle mainWindow, bool windowed = false, const StartupServices::LineFn& tell = {});
