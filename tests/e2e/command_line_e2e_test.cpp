// The real program's command line: --help and --version print on standard output and exit
// 0 without a display; anything else unknown, and an option's value that is none, exits 2
// with the error and the usage on standard error; --windowed rides in a window of the
// record's size on a larger screen, where the default rides full screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;

// Runs the built program as a child process and judges it from outside, by its exit status, its
// output and its windows. The first three tests go through RunWithoutDisplay, which starts it from
// a shell with DISPLAY removed and hands back a Finished. The last test starts a copy of the
// program with its city on a virtual screen, clicks the set-up dialog away, measures the ride's
// snapshot and window, and ends the ride with Return.
const std::string kProgram = (fs::path(KESTRANE_BINARY_DIR) / "kestrane").string();

// A status still at -1 means the shell reported nothing; no exit status has that value, so such a
// run cannot pass for 0 or 2.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// The program with these arguments and no display, to its end.
Finished RunWithoutDisplay(const std::string& arguments)
{
    TempDir dir;
    Finished run;
    // Both streams go to files, so the only text left for Shell to hand back is the exit status
    // that echo prints. The arguments go in unquoted and the shell splits them at blanks: "--help
    // --frobnicate" arrives as two.
    const std::string status = Shell("env -u DISPLAY " + kProgram + " " + arguments + " >" + (dir / "out").string() +
                                     " 2>" + (dir / "err").string() + "; echo $?");
    // stoi stops at a line end, so "2\n" would still give 2. A program killed by a signal shows as
    // 128 plus the signal's number, which fails the checks for 0 and 2 alike.
    run.status = status.empty() ? -1 : std::stoi(status);
    run.out = testkit::ReadText(dir / "out");
    run.err = testkit::ReadText(dir / "err");
    return run;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(CommandLine, HelpSaysWhatTheProgramIsItsKeysItsFilesAndThePortNote)
{
    const Finished run = RunWithoutDisplay("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The first two literals have no comma between them and form one entry, so the usage's line
    // break and the indent after it are checked too. The order of the entries in the help is not.
    const char* parts[] = {
        "Usage: kestrane [--windowed] [--no-dialog] [--station N|S|E|W] [--network]\n"
        "                [--addresses NORTH,SOUTH,EAST,WEST] [--size WIDTHxHEIGHT]\n",
        "ride through a city on a moped",
        "--windowed",
        "--no-dialog",
        "--station N|S|E|W",
        "--addresses N,S,E,W",
        "--size WIDTHxHEIGHT",
        "stations.conf is not\n",
        "--version",
        "up to 50 times a second",
        "Exit status:",
        "Return, keypad Enter",
        "Esc",
        "SIGTERM",
        "3d-city/ beside",
        "../share/kestrane/3d-city/",
        "$XDG_CONFIG_HOME/kestrane/",
        "config.dat",
        "zz.bmp",
        "UDP port 666",
        "sudo sysctl -w net.ipv4.ip_unprivileged_port_start=666",
    };
    for (const char* part : parts)
        EXPECT_TRUE(Has(run.out, part)) << "missing: " << part;
    // The newline closes the match: the path must end its line, with nothing after it.
    EXPECT_TRUE(Has(run.out, "sudo setcap cap_net_bind_service=+ep " + kProgram + "\n"))
        << "the setcap line names the program";
    const std::string data = (fs::path(KESTRANE_BINARY_DIR) / "3d-city").string();
    EXPECT_TRUE(Has(run.out, "This copy reads   " + data + "\n")) << "the help names this copy's data directory";
    EXPECT_TRUE(Has(run.out, data + "/config.dat\n")) << "and where its record goes";
    EXPECT_TRUE(Has(run.out, data + "/stations.conf\n")) << "and its station settings";
}

TEST(CommandLine, VersionPrintsTheProjectsVersion)
{
    const Finished run = RunWithoutDisplay("--version");
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so one extra line fails. The std::string is needed because two
    // character literals cannot be added.
    EXPECT_EQ(run.out, std::string("Kestrane ") + KESTRANE_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, AnythingUnknownExitsTwoWithTheErrorAndTheUsageOnStandardError)
{
    struct Case {
        const char* arguments;
        const char* error;
    };
    // Each row expects one complaint. In the address list the first three are good, so the error
    // must name the fourth, whose 300 is above 255.
    const Case cases[] = {
        {"--frobnicate", "kestrane: unknown option '--frobnicate'\n"},
        {"-x", "kestrane: unknown option '-x'\n"},
        {"--windowed=yes", "kestrane: unknown option '--windowed=yes'\n"},
        {"ride", "kestrane: unexpected argument 'ride'\n"},
        // An error is an error, also beside --help.
        {"--help --frobnicate", "kestrane: unknown option '--frobnicate'\n"},
        // Values that are none, with the dialog or without it.
        {"--no-dialog --station X", "kestrane: --station: 'X' is not a station (N, S, E or W)\n"},
        {"--addresses 10.0.0.1,10.0.0.2,10.0.0.3,192.168.0.300",
         "kestrane: --addresses: '192.168.0.300' is not an address (four numbers 0 to 255, as 192.168.0.1)\n"},
        {"--no-dialog --size 0x0",
         "kestrane: --size: '0x0' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)\n"},
        {"--size abc", "kestrane: --size: 'abc' is not a size (WIDTHxHEIGHT, as 1280x1024, each 1 to 16384)\n"},
        {"--station", "kestrane: option '--station' needs a value: N, S, E or W\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Finished run = RunWithoutDisplay(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Cutting standard error to the expected length makes the error come first, before the
        // usage. If the output is shorter, substr gives what there is and the comparison fails.
        EXPECT_EQ(run.err.substr(0, std::string(c.error).size()), c.error);
        EXPECT_TRUE(Has(run.err, "Usage: kestrane [--windowed] [--no-dialog]"));
    }
}

// On a screen larger than the shipped record's 1024 x 768, which is then no mode of it:
// full screen the ride takes the screen's own mode, windowed it keeps the record's size.
TEST(CommandLine, WindowedRidesInAWindowOfTheRecordsSizeAndTheDefaultFillsTheScreen)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool && command -v xwininfo").empty());
    const VirtualDisplay display("1280x1024x24");
    ASSERT_TRUE(display.Ready()) << "no X server with a window manager";
    const XDriver x(display.Name());

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int width, height;  // of the ride's window and its snapshot
        bool fullScreen;
    };
    const Case cases[] = {
        {"--windowed", {"--windowed"}, 1024, 768, false},
        {"the default", {}, 1280, 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case: a zz.bmp left by the windowed ride cannot be taken for
        // the default ride's snapshot.
        TempDir appDir, elsewhere;
        CopyProgramAndCity(appDir.Path());
        std::vector<std::string> argv {(appDir / "kestrane").string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // LP_NUM_THREADS limits the threads of Mesa's software renderer.
        Child program(argv, {{"DISPLAY", display.Name()}, {"LP_NUM_THREADS", "2"}}, elsewhere.Path());
        ASSERT_TRUE(program.Started());

        const std::string dialog = x.FindWindow("Param", 20s);
        ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
        // The centre of "Go", in pixels from the dialog's corner. Its left edge of 7920 twips is
        // 528 pixels and its width of 1575 is 105, so 528 + 52 = 580; down, 376 + 16 = 392.
        x.Run("xdotool mousemove --window " + dialog + " 580 392 click 1");
        Picture snapshot;
        ASSERT_TRUE(x.TakeSnapshot(appDir / "3d-city" / "zz.bmp", snapshot, 30s)) << "the ride did not start";
        EXPECT_EQ(snapshot.width, c.width);
        EXPECT_EQ(snapshot.height, c.height);

        const std::string ride = x.FindWindow("Kestrane", 5s);
        ASSERT_FALSE(ride.empty());
        // tr removes the blanks, so a line such as "  Width: 1024" is compared as "Width:1024".
        const std::string size = x.Run("xwininfo -id " + ride + " | grep -E '^ *(Width|Height):' | tr -d ' '");
        EXPECT_EQ(size, "Width:" + std::to_string(c.width) + "\nHeight:" + std::to_string(c.height));
        // The window manager keeps this property. It is checked both ways: the windowed ride must
        // not carry the full-screen state.
        const std::string state = x.Run("xprop -id " + ride + " _NET_WM_STATE");
        EXPECT_EQ(Has(state, "_NET_WM_STATE_FULLSCREEN"), c.fullScreen) << state;

        // Held, not tapped: the keyboard is read as a whole state once per frame, and a press that
        // falls between two reads would go unseen.
        x.HoldKey("Return", 300ms);
        EXPECT_EQ(program.WaitForExit(30s), 0);
    }
}
