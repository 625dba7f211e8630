// Four real programs, one per station, each on its own virtual X display and from its own
// copy of the application directory, linked through the loopback addresses 127.0.0.1..4.
// North renders for the network; the four snapshots must show four different views.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "stations/frmParam_view.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr std::size_t kPixelBytes = std::size_t(kWidth) * kHeight * 3;

// A child process that does not outlive the test: killed and reaped unless it has ended.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
          const fs::path& workDir = {})
    {
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }

    // The exit status once the child has ended, or -1 after the timeout (it is then killed).
    int WaitForExit(std::chrono::seconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        Stop();
        return -1;
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        // Asked first, so an X server removes its socket and lock file on the way out.
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 30; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = 0;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

// A virtual screen with a window manager, so that windows get the focus as on a desk.
class VirtualDisplay {
public:
    explicit VirtualDisplay(int number)
        : m_name(":" + std::to_string(number)),
          m_server({"Xvfb", m_name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {})
    {
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 100 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(100ms);
        if (!fs::exists(socket))
            return;
        m_manager = std::make_unique<Child>(std::vector<std::string> {"openbox"},
                                            std::vector<std::pair<std::string, std::string>> {{"DISPLAY", m_name}});
        for (int i = 0; i < 50; ++i) {
            if (Run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos) {
                m_ready = true;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    bool Ready() const { return m_ready; }
    const std::string& Name() const { return m_name; }

    // A command with this display as its DISPLAY.
    std::string Run(const std::string& command) const { return Shell("DISPLAY=" + m_name + " " + command); }

    std::string FindWindow(const std::string& name, std::chrono::seconds timeout) const
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            // A prefix: the accented title does not match reliably as a whole.
            std::string id = Run("xdotool search --onlyvisible --name '^" + name + "' 2>/dev/null | head -n 1");
            if (!id.empty())
                return id;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    void HoldKey(const std::string& key, std::chrono::milliseconds duration) const
    {
        Run("xdotool keydown " + key);
        std::this_thread::sleep_for(duration);
        Run("xdotool keyup " + key);
        std::this_thread::sleep_for(150ms);
    }

    // Clicks at a window-relative pixel, after letting a frame see the pointer there.
    void ClickAt(const std::string& id, int x, int y) const
    {
        Run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(200ms);
        Run("xdotool click 1");
        std::this_thread::sleep_for(200ms);
    }

private:
    std::string m_name;
    Child m_server;
    std::unique_ptr<Child> m_manager;
    bool m_ready = false;
};

// Display numbers with no server behind them, from `first` upwards.
std::vector<int> FreeDisplays(int first, int count)
{
    std::vector<int> numbers;
    for (int n = first; n < first + 100 && int(numbers.size()) < count; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            numbers.push_back(n);
    }
    return numbers;
}

// The dialog's places are in twips; those inside the network frame are relative to it.
const window::Place kFrame = stations::TwipsPlace(360, 2760, 6255, 3615);

window::Place InFrame(window::Place p)
{
    return {kFrame.left + p.left, kFrame.top + p.top, p.width, p.height};
}

struct Station {
    std::string letter;
    window::Place addressBox;  // relative to the frame, as the view places it
    window::Place option;      // relative to the frame
    bool captionLeft;
};

const Station kStations[] = {
    {"N", stations::TwipsPlace(2760, 480, 1060, 300), stations::TwipsPlace(2760, 860, 550, 195), true},
    {"S", stations::TwipsPlace(2760, 2760, 1060, 300), stations::TwipsPlace(2760, 2500, 550, 195), true},
    {"E", stations::TwipsPlace(4320, 1680, 1060, 300), stations::TwipsPlace(3600, 1800, 550, 195), true},
    {"W", stations::TwipsPlace(960, 1680, 1060, 300), stations::TwipsPlace(2160, 1800, 550, 195), false},
};

// The option's circle, the only part that takes a click when the caption stands to its left.
// The default font is 13 pixels and the circle is as high as the font.
std::pair<int, int> OptionCircleCentre(const Station& s)
{
    constexpr int kCircle = 13;
    const window::Place p = InFrame(s.option);
    const int top = p.top + std::max(0, (p.height - kCircle) / 2);
    const int left = s.captionLeft ? p.left + std::max(0, p.width - kCircle) : p.left;
    return {left + kCircle / 2, top + kCircle / 2};
}

void TypeInto(const VirtualDisplay& display, const std::string& id, window::Place box, const std::string& text)
{
    display.ClickAt(id, box.left + box.width / 2, box.top + box.height / 2);
    // Held, not tapped: the widgets read key states once per frame.
    display.Run("xdotool keydown ctrl keydown a");
    std::this_thread::sleep_for(200ms);
    display.Run("xdotool keyup a keyup ctrl");
    display.Run("xdotool type --delay 60 " + text);
    std::this_thread::sleep_for(200ms);
}

// Loopback addresses in every box first; only then the station, the network tick and "Go".
void SetUpStation(const VirtualDisplay& display, const std::string& id, int index, bool networkRendering)
{
    display.Run("xdotool windowactivate --sync " + id);
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 4; ++i)
        TypeInto(display, id, InFrame(kStations[i].addressBox), "127.0.0." + std::to_string(i + 1));
    const auto [optionX, optionY] = OptionCircleCentre(kStations[index]);
    display.ClickAt(id, optionX, optionY);
    if (networkRendering) {
        const window::Place check = stations::TwipsPlace(360, 2400, 1455, 315);
        display.ClickAt(id, check.left + 8, check.top + check.height / 2);
    }
    const window::Place go = stations::TwipsPlace(7920, 5640, 1575, 495);
    display.ClickAt(id, go.left + go.width / 2, go.top + go.height / 2);
}

// Mean absolute difference of the colour bytes of two full snapshots.
double MeanDifference(const Bmp& a, const Bmp& b)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kPixelBytes; ++i)
        sum += std::uint64_t(std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return double(sum) / double(kPixelBytes);
}

}  // namespace

TEST(FourStations, NorthLeadsTheRideAndEachStationShowsItsOwnSide)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool").empty());
    const std::vector<int> numbers = FreeDisplays(120, 4);
    ASSERT_EQ(numbers.size(), 4u);

    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    for (int n : numbers) {
        displays.push_back(std::make_unique<VirtualDisplay>(n));
        ASSERT_TRUE(displays.back()->Ready()) << "no X server with a window manager on :" << n;
    }

    std::vector<std::unique_ptr<TempDir>> appDirs;
    TempDir elsewhere;
    for (int i = 0; i < 4; ++i) {
        appDirs.push_back(std::make_unique<TempDir>());
        const TempDir& dir = *appDirs.back();
        fs::copy_file(fs::path(KESTRANE_BINARY_DIR) / "kestrane", dir / "kestrane");
        fs::copy(fs::path(KESTRANE_BINARY_DIR) / "3d-city", dir / "3d-city", fs::copy_options::recursive);
    }

    // Declared after the displays, so the programs end before their X servers do.
    std::vector<std::unique_ptr<Child>> programs;
    for (int i = 0; i < 4; ++i) {
        const std::string program = (*appDirs[i] / "kestrane").string();
        programs.push_back(std::make_unique<Child>(std::vector<std::string> {program},
                                                   std::vector<std::pair<std::string, std::string>> {
                                                       {"DISPLAY", displays[i]->Name()}, {"LP_NUM_THREADS", "1"}},
                                                   elsewhere.Path()));
        ASSERT_TRUE(programs.back()->Started());
    }

    // South, East and West first, so they listen when North starts sending.
    for (int i : {1, 2, 3, 0}) {
        const std::string dialog = displays[i]->FindWindow("Param", 20s);
        ASSERT_FALSE(dialog.empty()) << "no set-up dialog for station " << kStations[i].letter;
        SetUpStation(*displays[i], dialog, i, i == 0);
    }

    std::this_thread::sleep_for(5s);
    for (int i = 0; i < 4; ++i)
        displays[i]->HoldKey("p", 700ms);
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 4; ++i)
        displays[i]->HoldKey("Return", 300ms);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(programs[i]->WaitForExit(20s), 0) << "station " << kStations[i].letter << " ends on Return";

    std::vector<Bmp> snapshots(4);
    for (int i = 0; i < 4; ++i) {
        const std::string letter = kStations[i].letter;
        ASSERT_TRUE(ReadBmp(*appDirs[i] / "3d-city" / "zz.bmp", snapshots[i])) << "no snapshot from " << letter;
        EXPECT_EQ(snapshots[i].width, kWidth) << letter;
        EXPECT_EQ(std::abs(snapshots[i].height), kHeight) << letter;
        EXPECT_EQ(snapshots[i].bitsPerPixel, 24) << letter;
        ASSERT_GE(snapshots[i].pixels.size(), kPixelBytes) << letter;
    }
    // Four sides of the same street: no two views alike.
    constexpr double kMinDifference = 4.0;
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b)
            EXPECT_GT(MeanDifference(snapshots[a], snapshots[b]), kMinDifference)
                << kStations[a].letter << " and " << kStations[b].letter << " show the same view";
    }
}
