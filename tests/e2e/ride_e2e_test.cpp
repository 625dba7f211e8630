// The real program under the X display: start it from its own copy of the application
// directory, press "Go" in the set-up dialog, ride with held keys, hold P for a snapshot,
// end the ride with Return, and read what it left in 3d-city/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindWindow(const std::string& name, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        // A prefix: the accented title does not match reliably as a whole.
        std::string id = Shell("xdotool search --name '^" + name + "' 2>/dev/null | head -n 1");
        if (!id.empty())
            return id;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

void HoldKey(const std::string& key, std::chrono::milliseconds duration)
{
    Shell("xdotool keydown " + key);
    std::this_thread::sleep_for(duration);
    Shell("xdotool keyup " + key);
    std::this_thread::sleep_for(150ms);
}

// The exit status of the child once it has ended, or -1 after the timeout (it is then killed).
int WaitForExit(pid_t child, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(100ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

float SavedSpeed(const fs::path& config)
{
    std::ifstream in(config, std::ios::binary);
    char record[46] = {};
    in.read(record, sizeof record);
    float speed = 0;
    std::memcpy(&speed, record + 24, 4);
    return speed;
}

}  // namespace

TEST(RideEndToEnd, SnapshotWhileRidingAndTheSpeedIsSavedAtTheEnd)
{
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
    ASSERT_FALSE(Shell("command -v xdotool").empty());

    // The program's own copy of the application directory, and a different current directory.
    TempDir appDir, elsewhere;
    fs::copy_file(fs::path(KESTRANE_BINARY_DIR) / "kestrane", appDir / "kestrane");
    fs::copy(fs::path(KESTRANE_BINARY_DIR) / "3d-city", appDir / "3d-city", fs::copy_options::recursive);
    const fs::path city = appDir / "3d-city";
    ASSERT_FALSE(fs::exists(city / "config.dat"));

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::chdir(elsewhere.Path().c_str()) != 0)
            ::_exit(126);
        const std::string program = (appDir / "kestrane").string();
        ::execl(program.c_str(), program.c_str(), nullptr);
        ::_exit(127);
    }

    // Whatever happens below, the program does not outlive the test.
    struct Reaper {
        pid_t child;
        ~Reaper()
        {
            if (::waitpid(child, nullptr, WNOHANG) == 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
    } reaper {child};

    const std::string dialog = FindWindow("Param", 20s);
    ASSERT_FALSE(dialog.empty()) << "the set-up dialog did not appear";
    // "Go" stands at 7920, 5640 twips, 1575 × 495: its centre in pixels.
    Shell("xdotool mousemove --window " + dialog + " 580 392 click 1");

    // One second on the engine timer, then the full-screen mode change and the world.
    std::this_thread::sleep_for(4s);
    HoldKey("Up", 1500ms);
    HoldKey("p", 700ms);
    HoldKey("Return", 300ms);

    const int status = WaitForExit(child, 30s);
    EXPECT_EQ(status, 0) << "the ride ends on Return and the program exits";

    Bmp snapshot;
    ASSERT_TRUE(ReadBmp(city / "zz.bmp", snapshot)) << "zz.bmp is a BMP file";
    EXPECT_EQ(snapshot.width, 1024);
    EXPECT_EQ(std::abs(snapshot.height), 768);
    EXPECT_EQ(snapshot.bitsPerPixel, 24);
    ASSERT_GE(snapshot.pixels.size(), size_t(1024) * 768 * 3);
    const bool oneColour = std::all_of(snapshot.pixels.begin(), snapshot.pixels.begin() + 1024 * 768 * 3,
                                       [&](std::uint8_t b) { return b == snapshot.pixels[0]; });
    EXPECT_FALSE(oneColour) << "the snapshot shows the city, not a flat colour";
    EXPECT_FALSE(fs::exists(city / "zz.bmp.tmp"));

    ASSERT_TRUE(fs::exists(city / "config.dat")) << "the record is saved after the ride";
    EXPECT_GT(SavedSpeed(city / "config.dat"), 10.0f) << "Up raised the speed from the shipped 10 m/s";
}
