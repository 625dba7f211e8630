// The program's command line: the options, what --help and --version print, and the error
// for anything else. The texts are made here and printed by main.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings/file_places.h"
#include "stations/dialog_settings.h"

namespace app {

struct CommandLine {
    enum class Action {
        Ride,     // the dialog (unless noDialog), then the ride
        Help,     // print the help, exit 0
        Version,  // print the version, exit 0
        Error     // print the error and the usage on standard error, exit 2
    };
    Action action = Action::Ride;
    bool windowed = false;
    bool noDialog = false;
    // --station, --network, --addresses and --size: into the dialog's controls, over
    // what stations.conf says.
    stations::DialogSettings given;
    std::string error;  // what was wrong, for Action::Error
};

inline constexpr int kUsageErrorStatus = 2;
// --size takes each side from 1 to this.
inline constexpr int kLargestSide = 16384;

// The arguments after the program's name. A value follows its option as the next argument
// or after "=" (--station S, --station=S); the last of a repeated option counts. Any
// unknown option or argument, a missing value or a bad one is an error, also beside
// --help; --help wins over --version.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
// What the program is, the options, the keys, its files, the end signals, the exit status
// and the port note; `executable` is named in the setcap command (a placeholder when
// empty); `places` are this copy's, so that the user sees where their files actually go.
std::string HelpText(const std::filesystem::path& executable, const FilePlaces& places);
std::string VersionText();
// The error line, the usage and where to find more.
std::string ErrorText(const CommandLine& command);
// Where the program reads and writes its files, in general and for these places.
std::string FileLocationsText(const FilePlaces& places);

}  // namespace app
