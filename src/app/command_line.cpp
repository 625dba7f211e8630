// The options and the texts of the command line. The version is the CMake project's.
#include "app/command_line.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/stations_file.h"

namespace app {

namespace {

// A value option's parse: false, with why, for a value it does not take.
using ValueParse = bool (*)(const std::string& value, CommandLine& command, std::string& why);

// One row of the table that ParseCommandLine searches for options that need a value. The flags
// without a value are compared there directly and have no row.
struct ValueOption {
    // Compared whole with the text before any "=", dashes included, so abbreviations do not match.
    const char* name;
    const char* values;  // what it takes, for the error on a missing value
    // Writes into the command only once the whole value has passed, and sets why only when it
    // returns false.
    ValueParse parse;
};

// Stores the letter found in kStationLetters at the matched index, not the user's text, so the
// settings hold only letters from that table.
bool ParseStation(const std::string& value, CommandLine& command, std::string& why)
{
    const std::optional<int> index = StationIndex(value);
    if (!index) {
        why = "'" + value + "' is not a station (N, S, E or W)";
        return false;
    }
    command.given.stations.station = kStationLetters[std::size_t(*index)];
    return true;
}

// Splits at the commas, then checks the count, then each part, and copies last: a value refused at
// any step leaves the addresses given earlier untouched. The order of the parts is the order of
// the station indices.
bool ParseAddresses(const std::string& value, CommandLine& command, std::string& why)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Empty parts are kept, so "a,b,,d" counts as four parts and its empty third is left for the
    // address check to judge.
    for (std::size_t comma; (comma = value.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(value.substr(from, comma - from));
    // The rest after the last comma, or the whole value when there is none: parts is never empty,
    // and an empty value is reported as having 1.
    parts.push_back(value.substr(from));
    if (parts.size() != std::size_t(kStationCount)) {
        why = "four addresses are needed, North,South,East,West; '" + value + "' has " + std::to_string(parts.size());
        return false;
    }
    for (const std::string& part : parts) {
        if (!IsStationAddress(part)) {
            why = "'" + part + "' is not an address (four numbers 0 to 255, as 192.168.0.1)";
            return false;
        }
    }
    // The count check above keeps i below kStationCount.
    for (std::size_t i = 0; i < parts.size(); ++i)
        command.given.stations.addresses[i] = parts[i];
    return true;
}

// Digits only, 1 to kLargestSide.
std::optional<std::int32_t> Side(std::string_view text)
{
    // As many digits as kLargestSide has. A larger limit with more digits needs this raised too.
    // Leading zeros count: "00800" is 800, but "000800" is refused.
    constexpr std::size_t kMostDigits = 5;
    if (text.empty() || text.size() > kMostDigits)
        return std::nullopt;
    // At most five digits reach the loop, so the largest sum is 99999 and cannot overflow before
    // the range check.
    std::int32_t side = 0;
    for (const char c : text) {
        // Signs, spaces and a second 'x' all end here, so "1280x1024x2" fails on its height,
        // "1024x2".
        if (c < '0' || c > '9')
            return std::nullopt;
        side = side * 10 + (c - '0');
    }
    // Zero passes the digit loop and is stopped here, as is 16385.
    if (side < 1 || side > kLargestSide)
        return std::nullopt;
    return side;
}

// Splits at the first lower-case 'x' and needs both sides to be valid; the size is set as a pair
// or not at all.
bool ParseSize(const std::string& value, CommandLine& command, std::string& why)
{
    const std::size_t x = value.find('x');
    // Without the npos test a lone "1280" would pass as 1280x1280: substr(0, npos) is the whole
    // text, and npos + 1 wraps to 0 for the height. Side's view of the temporary substring is good
    // until the end of this statement, and only a number is kept.
    const std::optional<std::int32_t> width = x == std::string::npos ? std::nullopt : Side(value.substr(0, x));
    const std::optional<std::int32_t> height = x == std::string::npos ? std::nullopt : Side(value.substr(x + 1));
    if (!width || !height) {
        why = "'" + value + "' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to " + std::to_string(kLargestSide) +
              ")";
        return false;
    }
    command.given.size = stations::ScreenSize {*width, *height};
    return true;
}

// A new row is parsed without a change to ParseCommandLine, but UsageText and HelpText spell the
// options out by hand and must be edited with it.
constexpr ValueOption kValueOptions[] = {
    {"--station", "N, S, E or W", ParseStation},
    {"--addresses", "four addresses, North,South,East,West", ParseAddresses},
    {"--size", "WIDTHxHEIGHT", ParseSize},
};

// Works on its own copy of the command, which keeps the options read before the error beside the
// message.
CommandLine Failed(CommandLine command, std::string error)
{
    command.action = CommandLine::Action::Error;
    command.error = std::move(error);
    return command;
}

}  // namespace

// Goes through the arguments once, left to right, and stops at the first error. Later values
// overwrite earlier ones, which is how the last of a repeated option counts.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine command;
    // Only noted during the loop: returning at once would hide a bad argument that comes after
    // --help.
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The flags must match the whole argument. "--windowed=1" matches none of them, finds no
        // row in the table either, and is reported as an unknown option.
        if (argument == "--help" || argument == "-h") {
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        if (argument == "--windowed") {
            command.windowed = true;
            continue;
        }
        if (argument == "--no-dialog") {
            command.noDialog = true;
            continue;
        }
        if (argument == "--network") {
            command.given.stations.network = true;
            continue;
        }
        // Only the first "=" splits, so a value may hold more of them. Without one, equals is npos
        // and the name is the whole argument.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : kValueOptions)
            if (name == candidate.name)
                option = &candidate;
        // The message quotes the whole argument, with any "=value". An empty argument does not
        // start with a dash and is called unexpected.
        if (option == nullptr)
            return Failed(command,
                          (argument.starts_with("-") ? "unknown option '" : "unexpected argument '") + argument + "'");
        // "--size=" gives an empty value and does not take the next argument. Without "=", the
        // next argument is the value even if it looks like an option, and ++i keeps the loop from
        // reading it again.
        std::string value;
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return Failed(command, std::string("option '") + option->name + "' needs a value: " + option->values);
        std::string why;
        // The option's name goes in front of the reason, as in "--size: '0x600' is not a size
        // ...".
        if (!option->parse(value, command, why))
            return Failed(command, std::string(option->name) + ": " + why);
    }
    // Reached only when every argument was accepted, so an error outranks both of these.
    if (help)
        command.action = CommandLine::Action::Help;
    else if (version)
        command.action = CommandLine::Action::Version;
    return command;
}

// Ends with a newline, which ErrorText and HelpText rely on when they append to it.
std::string UsageText()
{
    return "Usage: kestrane [--windowed] [--no-dialog] [--station N|S|E|W] [--network]\n"
           "                [--addresses NORTH,SOUTH,EAST,WEST] [--size WIDTHxHEIGHT]\n"
           "       kestrane --help | --version\n";
}

// The general rules are fixed text; only the paths at the end come from places. The spaces before
// the second and third written paths line them up under the first.
std::string FileLocationsText(const FilePlaces& places)
{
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
           "  The station settings stations.conf (station = N|S|E|W, network = on|off,\n"
           "  address.N, address.S, address.E, address.W = an IPv4 address; # starts a\n"
           "  comment) are written when Go is pressed, beside config.dat, and read from\n"
           "  where config.dat is read. Go updates its own lines and keeps all others.\n"
           "  This copy reads   " +
           places.data.string() +
           "\n"
           "  and writes        " +
           (places.record / "config.dat").string() + "\n" + "                    " +
           (places.record / "stations.conf").string() + "\n" + "                    " +
           (places.snapshot / "zz.bmp").string() + "\n";
}

// Builds on UsageText and FileLocationsText, so those parts read the same wherever they are
// printed. The options, keys and exit statuses are plain text here and must be kept in step with
// the code by hand.
std::string HelpText(const std::filesystem::path& executable, const FilePlaces& places)
{
    // The placeholder keeps the setcap line readable as a command when the path is not known.
    const std::string program = executable.empty() ? std::string("path/to/kestrane") : executable.string();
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
           "  --windowed             ride in a window of that size; the screen's mode stays\n"
           "  --no-dialog            no dialog: the ride starts at once with what\n"
           "                         stations.conf and config.dat hold and the options\n"
           "                         below (a kiosk station); stations.conf is not\n"
           "                         rewritten, config.dat is saved after the ride\n"
           "  --station N|S|E|W      this machine's station, as its Set button\n"
           "  --network              network rendering on (the rendu en réseau box)\n"
           "  --addresses N,S,E,W    the four stations' IPv4 addresses, North, South,\n"
           "                         East and West in that order\n"
           "  --size WIDTHxHEIGHT    the screen size, as 1280x1024\n"
           "  --help, -h             print this text and exit\n"
           "  --version              print the version and exit\n"
           "  --station, --network, --addresses and --size fill the dialog's boxes over\n"
           "  what stations.conf holds; in the dialog they can still be changed.\n"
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
           "  Held, Up and Down repeat their speed change, up to 50 times a second (once\n"
           "  a frame while there are fewer frames a second); the steering and looking\n"
           "  keys repeat the same way and share that pace with them.\n"
           "\n"
           "Ctrl+C, SIGTERM or SIGHUP end the program: in the dialog without a ride\n"
           "and without writing the record, during the ride as Return does. A second\n"
           "one ends it at once.\n"
           "\n"
           "Exit status: 0 after a ride or an end asked before it; 1 when the start-up\n"
           "fails (no data, no usable graphics card, no keyboard, no screen mode), with\n"
           "its message on standard error too; 2 for a wrong command line.\n"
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
    // The std::string comes first because + cannot join two string literals.
    return std::string("Kestrane ") + KESTRANE_VERSION + "\n";
}

// Meant for a command whose action is Error; for others the error is empty. The message carries no
// newline of its own, so it is added here.
std::string ErrorText(const CommandLine& command)
{
    return "kestrane: " + command.error + "\n" + UsageText() + "Try 'kestrane --help' for more.\n";
}

}  // namespace app
