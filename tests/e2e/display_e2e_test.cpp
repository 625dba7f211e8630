// The real program where no display can be opened: no DISPLAY at all, one that names no X
// server, one whose server cannot be reached. Each ends within a second with status 1 and
// one line naming what it tried; a video driver the user names is the one tried.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/net/loopback.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = (fs::path(KESTRANE_BINARY_DIR) / "kestrane").string();

struct Ending {
    int status = -1;
    std::chrono::milliseconds took {};
    std::string err;
};

// The program with none of the display variables but `set`, to its end (or stopped after
// five seconds: status -1).
Ending RunWith(const Child::Environment& set)
{
    TempDir dir;
    const fs::path err = dir / "err";
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    for (const auto& [name, value] : set)
        argv.push_back(name + "=" + value);
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", kProgram, err.string()});
    const auto start = std::chrono::steady_clock::now();
    Child program(argv, {}, dir.Path());
    Ending ending;
    ending.status = program.WaitForExit(5s);
    ending.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ending.err = testkit::ReadText(err);
    return ending;
}

// An X display number with no server, neither its socket file nor its abstract socket: far
// above the numbers -displayfd hands out, so that no other run takes it meanwhile.
std::string FreeDisplayNumber()
{
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> number(40000, 60000);
    std::ifstream in("/proc/net/unix");
    const std::string sockets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (;;) {
        const std::string n = std::to_string(number(random));
        const std::string socket = "/tmp/.X11-unix/X" + n;
        if (!fs::exists(socket) && sockets.find(socket + "\n") == std::string::npos)
            return n;
    }
}

struct NoDisplayCase {
    const char* name;
    Child::Environment set;
    std::string line;
};

}  // namespace

TEST(NoDisplay, EndsWithinASecondWithStatusOneAndOneLineNamingTheDisplay)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    const std::string absent = ":" + FreeDisplayNumber();
    // Over TCP to an address of the test's own, where nothing listens: refused at once.
    const std::string unreachable = subnet.Host(1) + ":0";
    const NoDisplayCase cases[] = {
        {"no DISPLAY", {}, "kestrane: cannot open a display: DISPLAY is not set\n"},
        {"no X server there", {{"DISPLAY", absent}}, "kestrane: cannot open the display \"" + absent + "\"\n"},
        {"a server that cannot be reached",
         {{"DISPLAY", unreachable}},
         "kestrane: cannot open the display \"" + unreachable + "\"\n"},
        // The driver the user names is tried, and named with SDL's reason.
        {"a driver that does not exist",
         {{"DISPLAY", absent}, {"SDL_VIDEODRIVER", "nosuchdriver"}},
         "kestrane: cannot open a display with the video driver \"nosuchdriver\": nosuchdriver not available\n"},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending ending = RunWith(c.set);
        EXPECT_EQ(ending.status, 1);
        EXPECT_LT(ending.took, 1000ms);
        EXPECT_EQ(ending.err, c.line) << "exactly this one line, and no other (libwayland's among them)";
    }
}

// SDL's offscreen driver shows nothing, so it is never a fall-back; asked for by name, it
// is the user's choice, and the program runs on it (until it is told to end).
TEST(NoDisplay, AnOffscreenDriverTheUserNamesIsTaken)
{
    TempDir dir;
    Child program({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen", "/bin/sh", "-c",
                   "exec \"$0\" 2>\"$1\"", kProgram, (dir / "err").string()},
                  {}, dir.Path());
    ASSERT_TRUE(program.Started());
    // Longer than any of the endings above takes.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(program.Running()) << "it said: " << testkit::ReadText(dir / "err");
    EXPECT_EQ(testkit::ReadText(dir / "err").find("cannot open"), std::string::npos);
    program.Stop();
}
