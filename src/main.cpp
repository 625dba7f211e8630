// Kestrane: a ride through a city on a moped. The command line is read first; the end
// signals are blocked before any window, and so before any thread, exists.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frmMain.h"
#include "platform/os/app_directory.h"
#include "platform/os/end_signals.h"
#include "platform/os/executable_path.h"

int main(int argc, char** argv)
{
    const app::CommandLine command = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
    case app::CommandLine::Action::Help:
        std::fputs(app::HelpText(os::ExecutablePath(), FindFilePlaces(os::ApplicationDirectory())).c_str(), stdout);
        return 0;
    case app::CommandLine::Action::Version:
        std::fputs(app::VersionText().c_str(), stdout);
        return 0;
    case app::CommandLine::Action::Error:
        std::fputs(app::ErrorText(command).c_str(), stderr);
        return app::kUsageErrorStatus;
    case app::CommandLine::Action::Ride:
        break;
    }

    os::EndSignals endSignals;
    frmMain mainWindow;
    mainWindow.Form_Load(
        {command.windowed, [&endSignals] { return endSignals.EndRequested(); }, command.noDialog, command.given});
}
