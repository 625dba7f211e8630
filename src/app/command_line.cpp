// The options and the texts of the command line. The version is the CMake project's.
#include "app/command_line.h"

namespace app {

// Collects the flags in one pass and picks the action only after the loop, so the order of the
// options doesn't matter: both "--version --help" and "--help --version" give Help. Repeating an
// option changes nothing, and an empty list leaves the defaults, a full-screen ride.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine command;
    bool help = false;
    bool version = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--windowed") {
            // Goes straight into the result, since it accompanies the ride and doesn't replace it;
            // beside --help it is still recorded, but the action becomes Help.
            command.windowed = true;
        } else {
            // Returns at the first bad argument, before the flags are looked at, so an error beats
            // --help and only that argument is named. For {"--help", "--fast"} the action is Error
            // and the text is "unknown option '--fast'". An argument without a leading dash, even
            // an empty one, is called unexpected instead.
            command.action = CommandLine::Action::Error;
            command.error = (argument.starts_with("-") ? "unknown option '" : "unexpected argument '") + argument + "'";
            return command;
        }
    }
    if (help)
        command.action = CommandLine::Action::Help;
    else if (version)
        command.action = CommandLine::Action::Version;
    return command;
}

// Shared by HelpText and ErrorText. Both append directly after it, so the newline at its end must
// stay.
std::string UsageText()
{
    return "Usage: kestrane [--windowed]\n"
           "       kestrane --help | --version\n";
}

std::string FileLocationsText(const FilePlaces& places)
{
    // The literals up to the first plus sign are joined by the compiler; from there on std::string
    // does the joining, which needs a string operand in the first addition. The data directory is
    // printed as it is, while record and snapshot are directories that get their file name
    // appended here, so the two written paths may differ.
    return "Files:\n"
           "  The city (MAPLST.TXT, the textures, SKY1.x, _ROCK_H.x) and the shipped\n"
           "  settings default.dat are read from the data directory: 3d-city/ beside\n"
           "  the executable, or else ../share/kestrane/3d-city/ from the executable's\n"
           "  directory (an installed copy).\n"
           "  The settings record config.dat (screen size, speed, view) is written\n"
           "  after each ride, and the snapshot zz.bmp while P is held, into the data\n"
           "  directory when it can be written there; otherwise into\n"
           "  $XDG_CONFIG_HOME/kestrane/ (~/.config/kestrane/ when XDG_CONFIG_HOME is\n"
           "  not set), where config.dat is then looked for first. Without a\n"
           "  config.dat the first ride starts from default.dat.\n"
           "  This copy reads   " +
           places.data.string() +
           "\n"
           "  and writes        " +
           (places.record / "config.dat").string() + "\n" + "                    " +
           (places.snapshot / "zz.bmp").string() + "\n";
}

std::string HelpText(const std::filesystem::path& executable, const FilePlaces& places)
{
    // The setcap line needs some file to name, so an empty path is replaced before the text is put
    // together.
    const std::string program = executable.empty() ? std::string("path/to/kestrane") : executable.string();
    // The key list and the port number are plain text, not taken from the code that handles them,
    // so a change there has to be repeated here by hand.
    return "Kestrane: a real-time 3D ride through a city on a moped.\n"
           "\n" +
           UsageText() +
           "\n"
           "A set-up dialog comes first: the screen size, network rendering and this\n"
           "machine's station (North, South, East or West) for a ride shown on up to\n"
           "four machines. Go (or closing the dialog) starts the ride, full screen in\n"
           "that size.\n"
           "\n"
           "Options:\n"
           "  --windowed   ride in a window of that size; the screen's mode stays\n"
           "  --help, -h   print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Keys during the ride:\n"
           "  Up, Down               speed up, slow down (by 1 m/s)\n"
           "  Space                  stop\n"
           "  F, H                   steer left, right\n"
           "  T, B                   ride upwards, downwards\n"
           "  Left, Right            look left, right\n"
           "  Page Up, Page Down     look up, down\n"
           "  R                      restart the ride\n"
           "  P                      snapshot of the screen into zz.bmp, while held\n"
           "  Esc                    show or hide the quit prompt\n"
           "  Return, keypad Enter   end the ride; the record is saved\n"
           "\n"
           "Ctrl+C, SIGTERM or SIGHUP end the program: in the dialog without a ride\n"
           "and without writing the record, during the ride as Return does. A second\n"
           "one ends it at once.\n"
           "\n" +
           FileLocationsText(places) +
           "\n"
           "Network:\n"
           "  The stations talk on UDP port 666, a privileged port. A user other than\n"
           "  root may bind it after one of\n"
           "    sudo sysctl -w net.ipv4.ip_unprivileged_port_start=666\n"
           "    sudo setcap cap_net_bind_service=+ep " +
           program +
           "\n"
           "  A station that may not bind it says so on standard error; it can still\n"
           "  send.\n";
}

std::string VersionText()
{
    // The std::string has to come first: two character pointers can't be added.
    return std::string("Kestrane ") + KESTRANE_VERSION + "\n";
}

std::string ErrorText(const CommandLine& command)
{
    // The message from ParseCommandLine has no newline of its own, so it is added here. It is
    // filled only for Action::Error; with another action the first line would end after the colon.
    return "kestrane: " + command.error + "\n" + UsageText() + "Try 'kestrane --help' for more.\n";
}

}  // namespace app
