// frmMain: the program's main window. Its load handler shows it, lets it paint, runs the
// start-up and ends the process. Its window later becomes the device window: full screen,
// or a window of the ride's size.
#pragma once

#include <functional>

#include "platform/window/main_window.h"
#include "stations/dialog_settings.h"

class frmMain {
public:
    static constexpr int kWidth = 312;  // 4680 x 2205 twips
    static constexpr int kHeight = 147;
    static constexpr int kNoWindowStatus = 1;  // the process's status when no window could be made

    // What the command line and the process give the start-up.
    struct Options {
        bool windowed = false;               // the ride in a window, not a full-screen mode
        std::function<bool()> endRequested;  // an end asked from outside (a signal)
        bool noDialog = false;               // the ride without showing the set-up dialog
        stations::DialogSettings given;      // into the dialog's controls, over stations.conf
    };

    frmMain();

    // Never returns: the process ends when the start-up is over, with status 1 when it
    // failed.
    [[noreturn]] void Form_Load(const Options& options);

    SDL_Window* Handle() const { return m_window.Handle(); }

private:
    window::MainWindow m_window;
};
