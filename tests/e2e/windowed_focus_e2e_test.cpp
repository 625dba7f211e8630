// Two --windowed stations on one X display, each a North station sending its rider's state
// to an address where the test listens: both ride on while the focus moves between their
// windows, a key held as the focus goes is let go, and a window's close button or Alt+F4
// ends its ride as Return does, the record saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/net/loopback.h"
#include "kit/net/udp_capture.h"
#include "kit/stations/param_dialog_driver.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"
#include "platform/os/number_text.h"
#include "protocol/state_message.h"
#include "stations/frmParam.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a station's datagram said, and when the test read it.
struct Heard {
    Clock::time_point at;
    double speed = 0;
    float x = 0, y = 0;
};

// One station: its copy of the program, its addresses (North .n, South .n0: the test's ear).
class Station {
public:
    Station(const VirtualDisplay& display, const loopback::Subnet& subnet, int n)
        : m_x(display.Name()), m_subnet(subnet), m_n(n), m_ear(subnet.Host(n * 10), frmParam::kStationPort)
    {
        CopyProgramAndCity(m_dir.Path());
        // The main window, which the ride takes over, is mapped before the dialog.
        const std::string before = m_x.Run("xdotool search --onlyvisible --name '^Kestrane' 2>/dev/null");
        m_program = std::make_unique<Child>(std::vector<std::string> {(m_dir / "kestrane").string(), "--windowed"},
                                            Child::Environment {{"DISPLAY", display.Name()}, {"LP_NUM_THREADS", "1"}},
                                            m_elsewhere.Path());
        const std::string dialog = m_x.FindWindow("Param", 20s);
        std::istringstream ids(m_x.Run("xdotool search --onlyvisible --name '^Kestrane' 2>/dev/null"));
        for (std::string id; std::getline(ids, id);)
            if (before.find(id) == std::string::npos)
                m_window = id;
        if (!dialog.empty())
            SetUp(dialog);
    }

    bool Listening() const { return m_ear.Bound(); }
    const std::string& Window() const { return m_window; }
    Child& Program() { return *m_program; }
    fs::path Record() const { return m_dir / "3d-city" / "config.dat"; }

    // Every state heard since the last call, added to what was heard before.
    const std::vector<Heard>& Listen()
    {
        const os::NumberText numbers(".", ",");
        const Clock::time_point now = Clock::now();
        for (const Capture::Datagram& datagram : m_ear.Drain()) {
            const ParsedState state = ParseStateMessage(datagram.text, numbers);
            if (state.Ok())
                m_heard.push_back({now, state.speed, state.position[0], state.position[1]});
        }
        return m_heard;
    }

    // Waits until this station has been heard at all; false after the timeout.
    bool HeardWithin(std::chrono::seconds timeout)
    {
        const Clock::time_point until = Clock::now() + timeout;
        while (Listen().empty() && Clock::now() < until)
            std::this_thread::sleep_for(50ms);
        return !m_heard.empty();
    }

    void Activate() const { m_x.Run("xdotool windowactivate --sync " + m_window); }

private:
    // Its four addresses, North chosen (which binds its own), network rendering, "Go".
    void SetUp(const std::string& dialog) const
    {
        m_x.Run("xdotool windowactivate --sync " + dialog);
        std::this_thread::sleep_for(200ms);
        const int hosts[] = {m_n, m_n * 10, m_n * 10 + 1, m_n * 10 + 2};
        for (int i = 0; i < 4; ++i)
            paramdialog::TypeAddress(m_x, dialog, i, m_subnet.Host(hosts[i]));
        paramdialog::ClickSet(m_x, dialog, 0);
        paramdialog::ClickNetworkBox(m_x, dialog);
        paramdialog::ClickCentre(m_x, dialog, paramdialog::kGo);
    }

    XDriver m_x;
    const loopback::Subnet& m_subnet;
    int m_n;
    Capture m_ear;
    TempDir m_dir, m_elsewhere;
    std::unique_ptr<Child> m_program;
    std::string m_window;
    std::vector<Heard> m_heard;
};

// What was heard between two times.
std::vector<Heard> Between(const std::vector<Heard>& heard, Clock::time_point from, Clock::time_point to)
{
    std::vector<Heard> part;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(part),
                 [&](const Heard& h) { return h.at >= from && h.at < to; });
    return part;
}

double Distance(const Heard& a, const Heard& b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// Clicks the close button of a window in front, at the right end of the title bar that the
// window manager draws above it.
void ClickCloseButton(const XDriver& x, const std::string& window)
{
    const std::string geometry =
        x.Run("xwininfo -id " + window + " | grep -E 'Absolute upper-left [XY]|Width' | tr -dc '0-9\\n'");
    const std::string extents = x.Run("xprop -id " + window + " _NET_FRAME_EXTENTS | tr -dc '0-9,'");
    int left = 0, top = 0, width = 0, frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    std::istringstream(geometry) >> left >> top >> width;
    char comma = 0;
    std::istringstream(extents) >> frameLeft >> comma >> frameRight >> comma >> frameTop >> comma >> frameBottom;
    const int right = left + width + frameRight;
    x.Run("xdotool mousemove " + std::to_string(right - 11) + " " + std::to_string(top - frameTop / 2) + " click 1");
}

}  // namespace

TEST(WindowedStations, BothRideOnWhileTheFocusMovesAndAHeldKeyIsLetGoAsTheFocusGoes)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool && command -v xprop").empty());
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    const VirtualDisplay display("1280x1024x24");
    ASSERT_TRUE(display.Ready());
    const XDriver x(display.Name());

    // One after the other: the second's dialog comes while the first rides without the focus.
    Station a(display, subnet, 1);
    ASSERT_TRUE(a.Listening());
    ASSERT_FALSE(a.Window().empty()) << "no main window for the first station";
    ASSERT_TRUE(a.HeardWithin(40s)) << "the first station does not ride";
    Station b(display, subnet, 2);
    ASSERT_TRUE(b.Listening());
    ASSERT_FALSE(b.Window().empty()) << "no main window for the second station";
    ASSERT_TRUE(b.HeardWithin(40s)) << "the second station does not ride";

    // Ten seconds, the focus going from one to the other every second: each rides on in
    // every one of them, in front or not.
    struct Turn {
        Clock::time_point from, to;
        bool aInFront;
    };
    std::vector<Turn> turns;
    for (int i = 0; i < 10; ++i) {
        const bool aInFront = i % 2 == 0;
        (aInFront ? a : b).Activate();
        const Clock::time_point from = Clock::now();
        while (Clock::now() < from + 1s) {
            a.Listen();
            b.Listen();
            std::this_thread::sleep_for(50ms);
        }
        turns.push_back({from, Clock::now(), aInFront});
    }
    for (Station* station : {&a, &b}) {
        const bool isA = station == &a;
        SCOPED_TRACE(isA ? "first station" : "second station");
        EXPECT_TRUE(station->Program().Running());
        for (const Turn& turn : turns) {
            const std::vector<Heard> heard = Between(station->Listen(), turn.from, turn.to);
            const bool inFront = turn.aInFront == isA;
            ASSERT_GE(heard.size(), 2u) << (inFront ? "in front" : "behind") << ": it stopped riding";
            EXPECT_GT(Distance(heard.front(), heard.back()), 1.0) << (inFront ? "in front" : "behind");
        }
    }

    // Up held in the first speeds it up; once the focus has gone, the key no longer counts
    // there, though it is still down.
    a.Activate();
    x.KeyDown("Up");
    const Clock::time_point pressed = Clock::now();
    while (Clock::now() < pressed + 10s && a.Listen().back().speed <= 12.0)
        std::this_thread::sleep_for(50ms);
    ASSERT_GT(a.Listen().back().speed, 12.0) << "Up reached the first station";
    b.Activate();
    const Clock::time_point gone = Clock::now();
    while (Clock::now() < gone + 2s) {
        a.Listen();
        std::this_thread::sleep_for(50ms);
    }
    x.KeyUp("Up");
    const std::vector<Heard> after = Between(a.Listen(), gone + 500ms, gone + 2s);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.front().speed, after.back().speed) << "the held Up still speeds the rider behind";
    const double lastSpeed = after.back().speed;

    // The first by its close button, the second by Alt+F4: each ends as Return ends it. The
    // windows lie one over the other: the first comes to the front to show its button.
    a.Activate();
    ClickCloseButton(x, a.Window());
    // Asserted: a program stopped after the timeout would save its record on the way out.
    ASSERT_EQ(a.Program().WaitForExit(20s), 0);
    EXPECT_EQ(SavedSpeed(a.Record()), float(lastSpeed)) << "the record is saved with the speed ridden";
    b.Activate();
    x.Run("xdotool key alt+F4");
    ASSERT_EQ(b.Program().WaitForExit(20s), 0);
    EXPECT_TRUE(fs::exists(b.Record())) << "the record is saved";
}
