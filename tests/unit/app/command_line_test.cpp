// The command line as the parser reads it: every option in each of its good forms and what
// it sets, every bad form and its error, and the usage and help that name them.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = app::CommandLine::Action;

// What a good command line sets; a row gives every field in this order.
struct Expected {
    bool windowed = false;
    bool noDialog = false;
    // Empty means the option was not given, which is different from any value it could set. The
    // caller can then leave the setting from stations.conf alone.
    std::optional<char> station;
    std::optional<bool> network;
    std::vector<std::string> addresses;  // empty: none given
    // Width first, then height, as in the option's own WIDTHxHEIGHT.
    std::optional<std::pair<int, int>> size;
};

// One row of the table of accepted command lines: the words as the parser receives them, without
// the program's name, then the action and the settings that must result.
struct GoodCase {
    std::vector<std::string> arguments;
    Action action;
    Expected expected;
};

// Names a row in a failure report. {"--station", "S"} becomes '--station S', and an empty list
// becomes '', so the quotes keep the row without arguments visible.
std::string Joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    return "'" + text + "'";
}

// Every field is compared for every row, so a row also proves that its option leaves the other
// settings alone.
TEST(CommandLineParse, EachOptionInEachOfItsFormsSetsWhatItSays)
{
    // In the order North, South, East, West, which is also the order of the parsed array.
    const std::vector<std::string> four = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    // The size rows touch both ends of the range, 1 and 16384, and 00768 is read as the decimal
    // 768 despite its zeros. In the last rows --help and --version decide only the action: the
    // options beside them are still parsed and their values kept.
    const GoodCase cases[] = {
        {{}, Action::Ride, {false, false, {}, {}, {}, {}}},
        {{"--windowed"}, Action::Ride, {true, false, {}, {}, {}, {}}},
        {{"--no-dialog"}, Action::Ride, {false, true, {}, {}, {}, {}}},
        {{"--network"}, Action::Ride, {false, false, {}, true, {}, {}}},
        // A value as the next argument or after "=", a station in either case.
        {{"--station", "S"}, Action::Ride, {false, false, 'S', {}, {}, {}}},
        {{"--station=e"}, Action::Ride, {false, false, 'E', {}, {}, {}}},
        {{"--station", "w"}, Action::Ride, {false, false, 'W', {}, {}, {}}},
        {{"--addresses", "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4"}, Action::Ride, {false, false, {}, {}, four, {}}},
        {{"--addresses=10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4"}, Action::Ride, {false, false, {}, {}, four, {}}},
        {{"--size", "1280x1024"}, Action::Ride, {false, false, {}, {}, {}, std::pair(1280, 1024)}},
        {{"--size=1x1"}, Action::Ride, {false, false, {}, {}, {}, std::pair(1, 1)}},
        {{"--size", "16384x00768"}, Action::Ride, {false, false, {}, {}, {}, std::pair(16384, 768)}},
        // The last of a repeated option counts.
        {{"--station", "N", "--station", "E"}, Action::Ride, {false, false, 'E', {}, {}, {}}},
        // All of them together, in any order; --windowed combines with everything.
        {{"--size", "800x600", "--network", "--no-dialog", "--windowed", "--station", "S", "--addresses",
          "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4"},
         Action::Ride,
         {true, true, 'S', true, four, std::pair(800, 600)}},
        // --help wins over --version, both over a ride.
        {{"--no-dialog", "--help"}, Action::Help, {false, true, {}, {}, {}, {}}},
        {{"--version", "-h"}, Action::Help, {false, false, {}, {}, {}, {}}},
        {{"--station", "S", "--version"}, Action::Version, {false, false, 'S', {}, {}, {}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const app::CommandLine command = app::ParseCommandLine(c.arguments);
        // The parser's error text is added to the report, so a row that was refused by mistake
        // says why.
        EXPECT_EQ(command.action, c.action) << command.error;
        EXPECT_EQ(command.windowed, c.expected.windowed);
        EXPECT_EQ(command.noDialog, c.expected.noDialog);
        EXPECT_EQ(command.given.stations.station, c.expected.station);
        EXPECT_EQ(command.given.stations.network, c.expected.network);
        for (std::size_t i = 0; i < command.given.stations.addresses.size(); ++i) {
            // A row lists either no addresses or all four. The list is indexed only when it is not
            // empty, and an empty one demands that each parsed address is unset.
            const std::optional<std::string> expected =
                c.expected.addresses.empty() ? std::nullopt : std::optional(c.expected.addresses[i]);
            EXPECT_EQ(command.given.stations.addresses[i], expected) << "address " << i;
        }
        // Stops the test unless both sizes are present or both absent, so the expected size can be
        // read inside the branch below without a check of its own.
        ASSERT_EQ(command.given.size.has_value(), c.expected.size.has_value());
        if (command.given.size) {
            EXPECT_EQ(command.given.size->width, c.expected.size->first);
            EXPECT_EQ(command.given.size->height, c.expected.size->second);
        }
    }
}

// Each row must give the Error action and its exact message, so a change of wording in the parser
// has to be made here as well.
TEST(CommandLineParse, EveryBadFormIsAUsageErrorThatSaysWhatWasWrong)
{
    const struct {
        std::vector<std::string> arguments;
        // The message without the program's name, which ErrorText() puts in front.
        const char* error;
    } cases[] = {
        // Unknown words, as before.
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"ride"}, "unexpected argument 'ride'"},
        {{"--windowed=yes"}, "unknown option '--windowed=yes'"},
        {{"--network=on"}, "unknown option '--network=on'"},
        {{"--nodialog"}, "unknown option '--nodialog'"},
        // Stations.
        {{"--station", "X"}, "--station: 'X' is not a station (N, S, E or W)"},
        {{"--station", "South"}, "--station: 'South' is not a station (N, S, E or W)"},
        {{"--station="}, "--station: '' is not a station (N, S, E or W)"},
        {{"--station", "--network"}, "--station: '--network' is not a station (N, S, E or W)"},
        {{"--station"}, "option '--station' needs a value: N, S, E or W"},
        // Addresses: four, each a dotted quad.
        {{"--addresses", "10.0.0.1"},
         "--addresses: four addresses are needed, North,South,East,West; '10.0.0.1' has 1"},
        {{"--addresses", "1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5"},
         "--addresses: four addresses are needed, North,South,East,West; '1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5' "
         "has 5"},
        {{"--addresses", "10.0.0.1,10.0.0.2,10.0.0.3,192.168.0.300"},
         "--addresses: '192.168.0.300' is not an address (four numbers 0 to 255, as 192.168.0.1)"},
        {{"--addresses", "10.0.0.1,,10.0.0.3,10.0.0.4"},
         "--addresses: '' is not an address (four numbers 0 to 255, as 192.168.0.1)"},
        {{"--addresses", "10.0.0.1, 10.0.0.2,10.0.0.3,10.0.0.4"},
         "--addresses: ' 10.0.0.2' is not an address (four numbers 0 to 255, as 192.168.0.1)"},
        {{"--addresses"}, "option '--addresses' needs a value: four addresses, North,South,East,West"},
        // Sizes: WIDTHxHEIGHT, each 1 to 16384.
        {{"--size", "0x0"}, "--size: '0x0' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "abc"}, "--size: 'abc' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "1280"}, "--size: '1280' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "1280x"}, "--size: '1280x' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "x1024"}, "--size: 'x1024' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "1280X1024"}, "--size: '1280X1024' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "-640x480"}, "--size: '-640x480' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "640x480x2"}, "--size: '640x480x2' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "16385x768"}, "--size: '16385x768' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size", "99999999999x1"},
         "--size: '99999999999x1' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)"},
        {{"--size"}, "option '--size' needs a value: WIDTHxHEIGHT"},
        // An error is an error, also beside --help.
        {{"--help", "--station", "X"}, "--station: 'X' is not a station (N, S, E or W)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        const app::CommandLine command = app::ParseCommandLine(c.arguments);
        EXPECT_EQ(command.action, Action::Error);
        EXPECT_EQ(command.error, c.error);
        // What the user sees is built from four parts: the name and the error on one line, the
        // whole usage, then the hint about --help. The usage must end with a line break for the
        // hint to start on its own line.
        EXPECT_EQ(app::ErrorText(command),
                  "kestrane: " + std::string(c.error) + "\n" + app::UsageText() + "Try 'kestrane --help' for more.\n");
    }
}

TEST(CommandLineTexts, TheUsageAndTheHelpNameEveryOptionAndHowHeldKeysRepeat)
{
    const std::string usage = app::UsageText();
    // Three different short paths are passed so that the help shows which one it used: both
    // stations.conf and config.dat are expected under the second, /r.
    const std::string help = app::HelpText("/opt/kestrane/bin/kestrane", FilePlaces {"/d", "/r", "/s"});
    // The usage spells the addresses out as NORTH,SOUTH,EAST,WEST, while the help list below
    // shortens them to N,S,E,W, so the two searches need different words.
    for (const char* option : {"--windowed", "--no-dialog", "--station N|S|E|W", "--network",
                               "--addresses NORTH,SOUTH,EAST,WEST", "--size WIDTHxHEIGHT", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // Some of these parts contain a line break, such as the one between "start-up" and "fails", so
    // wrapping the help text differently breaks this test even if no word changes. The spaces
    // around the option names tie them to the indented list, not to a mention elsewhere in the
    // text.
    for (const char* part : {"  --no-dialog ", "  --station N|S|E|W ", "  --network ", "  --addresses N,S,E,W ",
                             "  --size WIDTHxHEIGHT ", "stations.conf is not\n", "up to 50 times a second",
                             "/r/stations.conf\n", "/r/config.dat\n", "Exit status: 0", "1 when the start-up\nfails"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
