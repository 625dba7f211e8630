// The main window, which shows the moped picture on its grey, and its load handler.
#include "app/frmMain.h"

#include <cstdio>
#include <cstdlib>

#include "app/StartApplication.h"
#include "art/moped_picture.h"
#include "platform/window/events.h"
#include "platform/window/main_window.h"

// The window's grey is the one the moped is drawn on.
frmMain::frmMain() : m_window("Kestrane", kWidth, kHeight, art::kMopedGround, art::MopedPicture()) { }

void frmMain::Form_Load(const Options& options)
{
    // No window, most often for want of a display: nothing could ever be shown, so say why.
    if (m_window.Handle() == nullptr) {
        std::fprintf(stderr, "kestrane: %s\n", m_window.Failure().c_str());
        std::fflush(nullptr);
        window::EndVideo();
        std::_Exit(kNoWindowStatus);
    }
    m_window.Show();
    window::DoEvents();
    // A windowed ride's window closes as the desktop's others do, and the ride ends as at Return.
    std::function<bool()> endRequested = options.endRequested;
    if (options.windowed)
        endRequested = [this, signals = options.endRequested] {
            return (signals && signals()) || m_window.CloseRequested();
        };
    StartupServices services = StartupServices::Default(m_window.Handle(), endRequested);
    services.windowed = options.windowed;
    services.noDialog = options.noDialog;
    services.given = options.given;
    const StartupResult result = StartApplication(services);
    // The end: no handler and no clean-up runs any more, but the desktop's mode comes back.
    std::fflush(nullptr);
    window::EndVideo();
    std::_Exit(result == StartupResult::Failed ? kStartupFailedStatus : 0);
}
