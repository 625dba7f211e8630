// The program's command line: the options, what --help and --version print, and the error
// for anything else. The texts are made here and printed by main.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings/file_places.h"

namespace app {

struct CommandLine {
    enum class Action {
        Ride,     // the dialog, then the ride
        Help,     // print the help, exit 0
        Version,  // print the version, exit 0
        Error     // print the error and the usage on standard error, exit 2
    };
    Action action = Action::Ride;
    bool windowed = false;
    std::string error;  // what was wrong, for Action::Error
};

inline constexpr int kUsageErrorStatus = 2;

// The arguments after the program's name. Any unknown option or argument is an error, also
// beside --help; --help wins over --version.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
// What the program is, the options, the keys, its files, the end signals and the port note;
// `executable` is named in the setcap command (a placeholder when empty); `places` are
// this copy's, so that the user sees where their record and snapshot actually go.
std::string HelpText(const std::filesystem::path& executable, const FilePlaces& places);
std::string VersionText();
// The error line, the usage and where to find more.
std::string ErrorText(const CommandLine& command);
// Where the program reads and writes its files, in general and for these places.
std::string FileLocationsText(const FilePlaces& places);

}  // namespace app
