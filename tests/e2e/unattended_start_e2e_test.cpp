// A start without the dialog, on the real program under X: `--no-dialog --station S
// --network` rides as South at once, no dialog window ever on the X server, its socket
// bound as after South's "Set", following the datagrams of a North station; the size given
// reaches the ride or falls back with one line; a start-up that fails exits with 1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/net/loopback.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"
#include "platform/net/udp_socket.h"
#include "platform/os/number_text.h"
#include "protocol/state_message.h"
#include "stations/frmParam.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Area;
using testkit::Picture;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Below the two status lines, whose figures change from frame to frame.
constexpr Area kScene {0, 40, kWidth, kHeight};
// Mean channel difference of two views: the same place seen the same way renders the same
// frame (0 here); 200 m further down the street is far above.
constexpr double kSameViewAtMost = 0.5;
constexpr double kMovedAtLeast = 4.0;

// The shipped start on the ground, in rider axes, and 200 m on along the street.
constexpr D3DVECTOR kHere {1118.0f, 0.0f, 10.0f};
constexpr D3DVECTOR kFurther {1118.0f, 200.0f, 10.0f};
constexpr D3DVECTOR kNorthward {0.0f, 1.0f, 0.0f};
constexpr D3DVECTOR kWestward {-1.0f, 0.0f, 0.0f};

// Every window name the X server holds, mapped or not, polled until stopped.
class WindowWatch {
public:
    explicit WindowWatch(const XDriver& x)
        : m_thread([this, &x] {
              while (!m_stop) {
                  const std::string tree = x.Run("xwininfo -root -tree 2>/dev/null");
                  std::lock_guard lock(m_mutex);
                  m_sawProgram = m_sawProgram || tree.find("\"Kestrane\"") != std::string::npos;
                  if (tree.find("\"Param") != std::string::npos)
                      m_dialogSeen = true;
                  ++m_polls;
              }
          })
    { }
    ~WindowWatch() { Stop(); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool DialogSeen() const { return m_dialogSeen; }
    bool ProgramSeen() const { return m_sawProgram; }
    int Polls() const { return m_polls; }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_stop = false;
    bool m_dialogSeen = false;
    bool m_sawProgram = false;
    int m_polls = 0;
    std::thread m_thread;
};

// The North station's side, played by the test: the rider's state every 50 ms from North's
// address, to South with North looking northward and to West with North looking westward.
// A station looks a half or a quarter turn from North's view, so both then look southward.
class NorthSender {
public:
    explicit NorthSender(const loopback::Subnet& subnet) : m_south(subnet.Host(2)), m_west(subnet.Host(4))
    {
        // Any port: the stations check only the address a datagram comes from.
        m_bound = m_socket.Bind(0, subnet.Host(1));
        m_thread = std::thread([this] {
            const os::NumberText numbers(".", ",");
            m_socket.RemotePort(frmParam::kStationPort);
            while (!m_stop) {
                const D3DVECTOR place = m_further ? kFurther : kHere;
                m_socket.RemoteHost(m_south);
                m_socket.SendData(FormatStateMessage(0.0f, place, kNorthward, numbers));
                m_socket.RemoteHost(m_west);
                m_socket.SendData(FormatStateMessage(0.0f, place, kWestward, numbers));
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~NorthSender()
    {
        m_stop = true;
        m_thread.join();
    }
    NorthSender(const NorthSender&) = delete;
    NorthSender& operator=(const NorthSender&) = delete;

    bool Bound() const { return m_bound; }
    void GoFurther() { m_further = true; }

private:
    std::string m_south, m_west;
    net::UdpSocket m_socket;
    bool m_bound = false;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_further = false;
    std::thread m_thread;
};

// SDL's message box: a window titled as the main window, but without a class (which also
// keeps xdotool's search from finding it).
std::string MessageBoxWindow(const XDriver& x, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::istringstream tree(x.Run("xwininfo -root -tree 2>/dev/null"));
        for (std::string line; std::getline(tree, line);) {
            if (line.find("\"Kestrane\": ()") == std::string::npos)
                continue;
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id;
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

std::string Addresses(const loopback::Subnet& subnet)
{
    std::string lines;
    for (int i = 0; i < 4; ++i)
        lines += std::string("address.") + "NSEW"[i] + " = " + subnet.Host(i + 1) + "\n";
    return lines;
}

// The program from its own copy, with standard error kept in `err`.
std::unique_ptr<Child> Start(const fs::path& appDir, const std::vector<std::string>& arguments,
                             const VirtualDisplay& display, const fs::path& err)
{
    std::vector<std::string> argv = {"sh", "-c",         "err=$1; shift; exec \"$@\" 2>\"$err\"",
                                     "sh", err.string(), (appDir / "kestrane").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<Child>(argv, Child::Environment {{"DISPLAY", display.Name()}, {"LP_NUM_THREADS", "2"}},
                                   appDir);
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void RequireTools()
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool && command -v xwininfo").empty());
}

}  // namespace

TEST(UnattendedStart, RidesAsSouthWithoutADialogAndFollowsNorth)
{
    RequireTools();
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(2), frmParam::kStationPort);
    const VirtualDisplay southDisplay, westDisplay;
    ASSERT_TRUE(southDisplay.Ready() && westDisplay.Ready()) << "no X server with a window manager";
    const XDriver south(southDisplay.Name()), west(westDisplay.Name());
    TempDir southDir, westDir, scratch;
    // The addresses as an earlier "Go" kept them; station and network come from the command line.
    for (const TempDir* dir : {&southDir, &westDir}) {
        CopyProgramAndCity(dir->Path());
        ASSERT_TRUE(testkit::WriteText(*dir / "3d-city/stations.conf", Addresses(subnet)));
    }

    WindowWatch watch(south);
    std::unique_ptr<Child> southProgram =
        Start(southDir.Path(), {"--no-dialog", "--station", "S", "--network"}, southDisplay, scratch / "south.err");
    // A West that only looks, without network rendering: the view South must show.
    std::unique_ptr<Child> westProgram =
        Start(westDir.Path(), {"--no-dialog", "--station", "W"}, westDisplay, scratch / "west.err");
    NorthSender sender(subnet);
    ASSERT_TRUE(sender.Bound());

    Picture first, before, after, westView, further;
    ASSERT_TRUE(south.TakeSnapshot(southDir / "3d-city/zz.bmp", first, 30s)) << "South did not start riding";
    ASSERT_TRUE(west.TakeSnapshot(westDir / "3d-city/zz.bmp", westView, 30s)) << "West did not start riding";
    EXPECT_NE(loopback::PortRefusal(subnet.Host(2), frmParam::kStationPort).find("in use"), std::string::npos)
        << "South's address is bound, as after its Set";

    // South's own speed is the shipped 10 m/s: a South that heard nothing would ride on.
    ASSERT_TRUE(south.TakeSnapshot(southDir / "3d-city/zz.bmp", before, 10s));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(south.TakeSnapshot(southDir / "3d-city/zz.bmp", after, 10s));
    ASSERT_TRUE(west.TakeSnapshot(westDir / "3d-city/zz.bmp", westView, 10s));
    ASSERT_EQ(after.width, kWidth);
    ASSERT_EQ(westView.width, kWidth);
    EXPECT_LT(MeanDifference(before, after, kScene), kSameViewAtMost) << "South stands where North says";
    EXPECT_LT(MeanDifference(after, westView, kScene), kSameViewAtMost)
        << "South looks half a turn from North's view, as West a quarter turn from its";

    sender.GoFurther();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(south.TakeSnapshot(southDir / "3d-city/zz.bmp", further, 10s));
    EXPECT_GT(MeanDifference(after, further, kScene), kMovedAtLeast) << "South follows North on";

    watch.Stop();
    EXPECT_TRUE(watch.ProgramSeen()) << "the watch saw the program's window in " << watch.Polls() << " looks";
    EXPECT_FALSE(watch.DialogSeen()) << "a dialog window was on the X server";

    south.HoldKey("Return", 300ms);
    west.HoldKey("Return", 300ms);
    EXPECT_EQ(southProgram->WaitForExit(30s), 0);
    EXPECT_EQ(westProgram->WaitForExit(30s), 0);
    EXPECT_EQ(testkit::ReadText(southDir / "3d-city/stations.conf"), Addresses(subnet))
        << "a start without Go does not rewrite it";
    EXPECT_TRUE(fs::exists(southDir / "3d-city/config.dat")) << "the record is saved after the ride";
    EXPECT_EQ(testkit::ReadText(scratch / "south.err"), "");
}

// The size given rides, in a window or full screen on a display of 1024 x 768, whose only
// mode is its own; a size that is no mode rides at that one, with one line saying so.
TEST(UnattendedStart, TheSizeGivenReachesTheRideOrFallsBackWithOneLine)
{
    RequireTools();
    const VirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "no X server with a window manager";
    const XDriver x(display.Name());
    struct Case {
        std::vector<std::string> arguments;
        int width, height;
        std::string err;
    };
    const Case cases[] = {
        {{"--no-dialog", "--windowed", "--size", "640x480"}, 640, 480, ""},
        {{"--no-dialog", "--size=1000x700"},
         1024,
         768,
         "kestrane: 1000 x 700 is not a mode of this display; riding at 1024 x 768\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        TempDir appDir, scratch;
        CopyProgramAndCity(appDir.Path());
        std::unique_ptr<Child> program = Start(appDir.Path(), c.arguments, display, scratch / "err");
        Picture ride;
        ASSERT_TRUE(x.TakeSnapshot(appDir / "3d-city/zz.bmp", ride, 30s)) << "no ride";
        EXPECT_EQ(ride.width, c.width);
        EXPECT_EQ(ride.height, c.height);
        x.HoldKey("Return", 300ms);
        EXPECT_EQ(program->WaitForExit(30s), 0);
        EXPECT_EQ(testkit::ReadText(scratch / "err"), c.err);
        const std::vector<std::uint8_t> record = testkit::ReadBytes(appDir / "3d-city/config.dat");
        ASSERT_GE(record.size(), 8u);
        EXPECT_EQ(record[0] | record[1] << 8, c.width) << "the size ridden is saved";
    }
}

// Whatever stops the start-up exits with 1 after saying why: in the box and on standard
// error where there is a box, on standard error alone for an unreadable record.
TEST(UnattendedStart, AStartUpThatFailsExitsWithOne)
{
    RequireTools();
    const VirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "no X server with a window manager";
    const XDriver x(display.Name());
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool city;
        bool box;
        std::string err;  // what standard error starts with
    };
    const Case cases[] = {
        {"no data", {}, false, true, "Kestrane: Couldn't load 3D data. Kestrane will exit now.\n"},
        {"no data, without the dialog",
         {"--no-dialog", "--station", "E"},
         false,
         true,
         "Kestrane: Couldn't load 3D data. Kestrane will exit now.\n"},
        {"an unreadable record", {"--no-dialog"}, true, false, "kestrane: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir appDir, scratch;
        if (c.city) {
            CopyProgramAndCity(appDir.Path());
            fs::create_directory(appDir / "3d-city/config.dat");
        } else {
            fs::copy_file(fs::path(KESTRANE_BINARY_DIR) / "kestrane", appDir / "kestrane");
        }
        std::unique_ptr<Child> program = Start(appDir.Path(), c.arguments, display, scratch / "err");
        if (c.box) {
            const std::string box = MessageBoxWindow(x, 20s);
            ASSERT_FALSE(box.empty()) << "no message box";
            x.Run("xdotool windowactivate --sync " + box + " key Return");
        }
        EXPECT_EQ(program->WaitForExit(30s), 1);
        const std::string err = testkit::ReadText(scratch / "err");
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
        if (!c.box) {
            EXPECT_TRUE(
                Has(err, (appDir / "3d-city/config.dat").string() + " cannot be read; Kestrane will exit now.\n"))
                << err;
        }
    }
}
