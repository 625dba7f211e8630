// scripts/four-stations as a user runs it, on a display of the test's own: four windowed
// stations tiled 2 x 2, North leading. Read off the screen, every station's status line
// shows North's position once North has turned, climbed and stopped; Ctrl+C ends all four
// and the script, which leaves nothing behind. Its command line, its refusals and a station
// that fails are answered with a status and a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/temp_dir.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;

const std::string kScript = std::string(KESTRANE_SOURCE_DIR) + "/scripts/four-stations";

// The script's places on the test's 1024 x 768 screen, in its order: N, E, S, W clockwise.
struct Station {
    const char* name;
    int quarterX, quarterY;
};
const Station kStations[] = {{"North", 0, 0}, {"East", 512, 0}, {"South", 512, 384}, {"West", 0, 384}};
constexpr int kQuarterW = 512;
constexpr int kQuarterH = 384;

// The status line: white text 20 pixels high along the window's top. Only the glyphs' cores
// are white whatever shows through; a pixel of one line that is ink where the other shows
// the view clearly differs. Lighter pixels of either are left out: an edge blends with a
// view that differs from window to window.
constexpr int kStatusRows = 20;
constexpr int kInkAtLeast = 245;
constexpr int kViewBelow = 200;
// Two spaces (about 12 pixels at this size) part the fps figure from the position and its
// three components; within a word, or at a single space, the gap is at most 9.
constexpr int kWordGap = 11;
// Pixels of one text that differ between two windows by what shows through (0 to 2 seen).
constexpr int kStrayAtMost = 6;

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

bool CanMakeNetworkNamespace()
{
    if (::geteuid() == 0 && Shell("unshare --net --mount true 2>/dev/null && echo yes") == "yes")
        return true;
    return Shell("unshare --map-root-user --net --mount true 2>/dev/null && echo yes") == "yes";
}

struct Client {
    int x = 0, y = 0, width = 0, height = 0;
};

Client ClientArea(const XDriver& x, const std::string& id)
{
    const std::string info = x.Run("xwininfo -id " + id);
    auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}

bool GrabScreen(const VirtualDisplay& display, const fs::path& file, Picture& screen)
{
    display.Run("xwd -root -silent | xwdtopnm 2>/dev/null | ppmtobmp -bpp 24 >" + Quoted(file.string()) +
                " 2>/dev/null");
    return testkit::ReadBmp(file, screen);
}

// The status line of a window, column by column: each pixel's least channel, its whiteness.
using Column = std::array<std::uint8_t, kStatusRows>;
using Columns = std::vector<Column>;

Columns StatusLine(const Picture& screen, const Client& c)
{
    Columns columns;
    for (int x = c.x; x < c.x + c.width && x < screen.width; ++x) {
        Column column {};
        for (int row = 0; row < kStatusRows && c.y + row < screen.height; ++row) {
            const testkit::Rgb p = screen.At(x, c.y + row);
            column[std::size_t(row)] = std::uint8_t(std::min({p.r, p.g, p.b}));
        }
        columns.push_back(column);
    }
    return columns;
}

bool HasInk(const Column& column)
{
    return std::any_of(column.begin(), column.end(), [](std::uint8_t v) { return v >= kInkAtLeast; });
}

// What follows the frame rate: the position and the rest of the line, from its first ink
// to its last; empty when there is no such gap.
Columns AfterFrameRate(const Columns& line)
{
    const auto first = std::find_if(line.begin(), line.end(), HasInk);
    int blank = 0;
    for (auto it = first; it != line.end(); ++it) {
        if (!HasInk(*it)) {
            ++blank;
            continue;
        }
        if (blank >= kWordGap) {
            auto last = line.end();
            while (last != it && !HasInk(*(last - 1)))
                --last;
            return Columns(it, last);
        }
        blank = 0;
    }
    return {};
}

int WordGaps(const Columns& text)
{
    int gaps = 0, blank = 0;
    for (const Column& c : text) {
        if (!HasInk(c)) {
            ++blank;
        } else {
            gaps += blank >= kWordGap ? 1 : 0;
            blank = 0;
        }
    }
    return gaps;
}

// Pixels that clearly differ between two texts over their common length, or -1 when one
// is much shorter: a window's edge may cut a line that starts a digit further right.
int Difference(const Columns& a, const Columns& b)
{
    constexpr std::size_t kCutAtMost = 40;
    const std::size_t common = std::min(a.size(), b.size());
    if (common == 0 || common + kCutAtMost < std::max(a.size(), b.size()))
        return -1;
    int differing = 0;
    for (std::size_t i = 0; i < common; ++i) {
        for (std::size_t row = 0; row < std::size_t(kStatusRows); ++row) {
            const int p = a[i][row], q = b[i][row];
            differing += (p >= kInkAtLeast && q < kViewBelow) || (q >= kInkAtLeast && p < kViewBelow) ? 1 : 0;
        }
    }
    return differing;
}

// Processes called kestrane whose DISPLAY is `display`.
int ProgramsOn(const std::string& display)
{
    int count = 0;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "kestrane")
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        const std::string variables {std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>()};
        if (("\0" + variables + '\0').find(std::string("\0DISPLAY=", 9) + display + '\0') != std::string::npos)
            ++count;
    }
    return count;
}

struct Outcome {
    int status = -1;
    std::string output;
};

// The script run to its end with `prefix` before it (variables, env), standard error and
// output together.
Outcome RunScript(const std::string& prefix, const std::string& arguments)
{
    const std::string output = Shell(prefix + " bash " + Quoted(kScript) + " " + arguments + " 2>&1; echo \"exit $?\"");
    const std::size_t last = output.rfind("exit ");
    if (last == std::string::npos)
        return {};
    return {std::atoi(output.c_str() + last + 5), output.substr(0, last)};
}

}  // namespace

// The table's cases are answered before anything starts, with no display; the last two need
// a namespace.
TEST(FourStationsScript, CommandLineAndSetUpFailuresAnswerWithAStatusAndAReason)
{
    TempDir empty;
    TempDir fakes;
    // An unshare that refuses, as a system without user namespaces does for an ordinary user.
    {
        std::ofstream unshare(fakes / "unshare");
        unshare << "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n";
    }
    fs::permissions(fakes / "unshare", fs::perms::owner_all);
    const std::string refused = "PATH=" + Quoted(fakes.Path().string()) + ":\"$PATH\"";
    const std::string build = Quoted(KESTRANE_BINARY_DIR);
    struct Case {
        const char* what;
        std::string prefix, arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"help", "", "--help", 0, "Usage: scripts/four-stations [build directory]"},
        {"help names the addresses", "", "-h", 0, "192.168.0.1 (North)"},
        {"unknown option", "", "--fast", 2, "four-stations: unknown option '--fast'"},
        {"two directories", "", build + " " + build, 2, "one build directory at most"},
        {"no program", "", Quoted(empty.Path().string()), 1, "no program and city in"},
        {"no namespace", refused, build, 1, "cannot make a private network namespace (unshare: unshare failed"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunScript(c.prefix, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.what << ":\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.what << ":\n" << outcome.output;
    }

    if (!CanMakeNetworkNamespace())
        GTEST_SKIP() << "the display cases need a network namespace (root, or unshare -rn)";
    const Outcome noDisplay = RunScript("env -u DISPLAY", build);
    EXPECT_EQ(noDisplay.status, 1) << noDisplay.output;
    EXPECT_NE(noDisplay.output.find("no X display: DISPLAY is not set"), std::string::npos) << noDisplay.output;

    // A program that ends at once with a complaint: the script ends the others, says which
    // station ended and what it said.
    TempDir broken;
    {
        std::ofstream program(broken / "kestrane");
        program << "#!/bin/sh\necho \"kestrane: no ride today ($4)\" >&2\nexit 3\n";
    }
    fs::permissions(broken / "kestrane", fs::perms::owner_all);
    fs::create_directory(broken / "3d-city");
    const VirtualDisplay bare("640x480x24", VirtualDisplay::Manager::None);
    ASSERT_TRUE(bare.Ready());
    TempDir scratch;
    const Outcome ended = RunScript("DISPLAY=" + bare.Name() + " TMPDIR=" + Quoted(scratch.Path().string()),
                                    Quoted(broken.Path().string()));
    EXPECT_EQ(ended.status, 1) << ended.output;
    for (const char* says : {"four-stations: North ended before its ride showed",
                             "four-stations: North ended with status 3; it said:\n  kestrane: no ride today (N)",
                             "four-stations: West ended with status 3; it said:\n  kestrane: no ride today (W)"})
        EXPECT_NE(ended.output.find(says), std::string::npos) << says << " in:\n" << ended.output;
    EXPECT_EQ(ended.output.find("have ended"), std::string::npos) << ended.output;
    EXPECT_TRUE(fs::is_empty(scratch.Path())) << "the copies are removed";
}

TEST(FourStationsScript, FourTiledStationsShowNorthsPositionAndEndTogetherOnCtrlC)
{
    if (!CanMakeNetworkNamespace())
        GTEST_SKIP() << "neither root nor unprivileged user namespaces (unshare -rn): the script needs a "
                        "private network namespace for the stations' addresses";
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool && command -v xwd && "
                       "command -v xwdtopnm && command -v ppmtobmp && command -v python3")
                     .empty());
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "no X server with a window manager";
    const XDriver x(display.Name());
    // The script's temporary directory goes here, and must be gone at the end.
    TempDir scratch;
    TempDir elsewhere;
    const fs::path log = elsewhere / "script.log";
    const fs::path grab = elsewhere / "screen.bmp";
    auto scriptSaid = [&] {
        std::ifstream in(log);
        return std::string {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };

    Child script({"bash", "-c", "exec bash \"$0\" \"$1\" >\"$2\" 2>&1", kScript, KESTRANE_BINARY_DIR, log.string()},
                 {{"DISPLAY", display.Name()}, {"TMPDIR", scratch.Path().string()}, {"LP_NUM_THREADS", "1"}},
                 elsewhere.Path());
    ASSERT_TRUE(script.Started());

    // Each station's window, named by the script once it is in its quarter.
    std::vector<std::string> windows;
    std::vector<Client> clients;
    for (const Station& s : kStations) {
        windows.push_back(x.FindWindow(std::string("Kestrane ") + s.name, 120s));
        ASSERT_FALSE(windows.back().empty()) << "no window for " << s.name << "; the script said:\n" << scriptSaid();
    }
    // The name comes after the move; the place may follow a moment later.
    std::this_thread::sleep_for(300ms);
    for (std::size_t i = 0; i < 4; ++i) {
        const Station& s = kStations[i];
        clients.push_back(ClientArea(x, windows[i]));
        const Client& c = clients.back();
        EXPECT_GE(c.x, s.quarterX) << s.name;
        EXPECT_GE(c.y, s.quarterY) << s.name;
        EXPECT_LE(c.x + c.width, s.quarterX + kQuarterW) << s.name;
        EXPECT_LE(c.y + c.height, s.quarterY + kQuarterH) << s.name;
        EXPECT_GE(c.width, kQuarterW * 9 / 10) << s.name << " fills its quarter";
        EXPECT_GE(c.height, kQuarterH * 9 / 10) << s.name << " fills its quarter";
    }

    // One copy of the program and its city per station.
    std::vector<fs::path> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path()))
        copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    for (const char* letter : {"N", "E", "S", "W"}) {
        EXPECT_TRUE(fs::exists(copies[0] / letter / "kestrane")) << letter;
        EXPECT_TRUE(fs::is_directory(copies[0] / letter / "3d-city")) << letter;
    }

    // North's line once the ride is on: the position text has its three components.
    Picture screen;
    Columns northAtStart;
    const auto started = std::chrono::steady_clock::now();
    while (WordGaps(northAtStart) < 2 && std::chrono::steady_clock::now() - started < 60s) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(GrabScreen(display, grab, screen));
        northAtStart = AfterFrameRate(StatusLine(screen, clients[0]));
    }
    ASSERT_GE(WordGaps(northAtStart), 2) << "no status line at North";

    // North turns and climbs, off the street a station that heard nothing would ride along,
    // then stops; each follower stops its own speed, so that its whole line after the frame
    // rate must read as North's.
    x.Run("xdotool windowactivate --sync " + windows[0]);
    x.HoldKey("f", 500ms);
    x.HoldKey("t", 300ms);
    x.HoldKey("space", 300ms);
    for (std::size_t i = 1; i < 4; ++i) {
        x.Run("xdotool windowactivate --sync " + windows[i]);
        x.HoldKey("space", 300ms);
    }

    // Until two screens a status rebuild apart read the same at every station.
    std::vector<Columns> lines(4), before(4);
    std::vector<int> differences(4, -1);
    bool settled = false;
    const auto stopped = std::chrono::steady_clock::now();
    while (!settled && std::chrono::steady_clock::now() - stopped < 30s) {
        std::this_thread::sleep_for(700ms);
        ASSERT_TRUE(GrabScreen(display, grab, screen));
        before = lines;
        for (std::size_t i = 0; i < 4; ++i)
            lines[i] = AfterFrameRate(StatusLine(screen, clients[i]));
        settled = WordGaps(lines[0]) >= 2;
        for (std::size_t i = 0; i < 4; ++i) {
            differences[i] = Difference(lines[0], lines[i]);
            const int change = Difference(before[i], lines[i]);
            settled = settled && change >= 0 && change <= kStrayAtMost && differences[i] >= 0 &&
                      differences[i] <= kStrayAtMost;
        }
    }
    const int moved = Difference(northAtStart, lines[0]);
    EXPECT_TRUE(moved < 0 || moved > kStrayAtMost) << "North's position text changed as it rode";
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(differences[i] >= 0 && differences[i] <= kStrayAtMost)
            << kStations[i].name << " shows North's position: " << differences[i]
            << " pixels differ (-1: a line of another length)";
    }
    EXPECT_TRUE(settled) << "the four status lines did not settle on North's position";

    ASSERT_TRUE(script.Signal(SIGINT));
    EXPECT_EQ(script.WaitForExit(60s), 0) << "the script said:\n" << scriptSaid();
    // Said once every station has ended by itself, before the copies and the display's bridge go.
    EXPECT_NE(scriptSaid().find("four-stations: the four stations have ended"), std::string::npos) << scriptSaid();
    EXPECT_EQ(ProgramsOn(display.Name()), 0) << "a station outlived the script";
    EXPECT_EQ(x.Run("xdotool search --name '^Kestrane' 2>/dev/null"), "") << "a station's window stayed";
    EXPECT_TRUE(fs::is_empty(scratch.Path())) << "the copies are removed";
}
