// The real program's snapshot with the speed work on and off (KESTRANE_SPEED_WORK=0 draws
// the plain way: every subset whole in the mesh's own order, the sky first, no shortcut in
// the renderer), over 72 views: the shipped city moved and turned under the rider's fixed
// start by a frame transform written round its mesh, so that the rider stands on another
// street of it, along the street or across it, now and then a step from the walls; and the
// record's view modes 0 to 4. The rider stands still (the record's speed is 0), so both
// runs show the same view; P held writes it to zz.bmp.
//
// The two snapshots must be equal within one level a channel, below the two status lines
// (their frame rate differs from run to run), or within the bound the pose sweep states for
// exact depth ties between squares of ground (tests/gl/pose_sweep_test.cpp). Six programs
// ride at a time, each on an X screen of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/program_copy.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/png_file.h"
#include "kit/x/x_display.h"
#include "kit/x/x_session.h"
#include "settings/settings_record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::Picture;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStatusLinesBottom = 40;
constexpr int kViews = 72;
constexpr std::size_t kRunsAtATime = 6;
// Exact depth ties between squares, as the pose sweep bounds them.
constexpr std::size_t kMostTiePixels = 4;

const fs::path kLeftDirectory = fs::path(KESTRANE_BINARY_DIR) / "test-pictures" / "snapshot_sweep";

// Where the city's mesh is moved to: turned by quarter turns about the vertical, then moved
// so that the street point `street` (in the mesh's own axes) comes under the rider.
struct View {
    int quarterTurns;
    float streetX, streetZ;
    int viewMode;
};

// The rider's start in the mesh's own axes (the ride places the mesh's origin at
// (250, -200, -200) and the rider at (1118, 0, 0) on the ground).
constexpr float kRiderX = 868.0f;
constexpr float kRiderZ = 200.0f;

// Streets the city generator lays out, in the mesh's own axes: along z at these x, along x
// at these z.
float StreetAlongZ(int k)
{
    return 868.0f + 220.0f * float(k - 4);
}
float StreetAlongX(int m)
{
    return 60.0f + 260.0f * float(m);
}

// Turned by an even number of quarter turns a street along z still runs the way the rider
// looks; by an odd number, a street along x does. Every third view stands across the
// street instead, every ninth a step from the walls.
std::vector<View> Views()
{
    std::vector<View> views;
    for (int i = 0; i < kViews; ++i) {
        const int turns = (i / 5) % 4;
        const bool along = i % 3 != 2;
        const bool zStreet = (turns % 2 == 0) == along;
        const float aside = i % 9 == 4 ? 19.0f : 0.0f;
        const float x = zStreet ? StreetAlongZ((i * 7) % 25) + aside : 150.0f + float((i * 311) % 5100);
        const float z = zStreet ? 150.0f + float((i * 397) % 4900) : StreetAlongX((i * 5) % 21) + aside;
        views.push_back({turns, x, z, i % 5});
    }
    return views;
}

// The mesh file wrapped in a frame whose transform turns it and puts the street point under
// the rider (a point is a row vector: p' = p R + t).
std::string MovedCity(const std::string& mesh, const View& view)
{
    const double angle = view.quarterTurns * 3.14159265358979323846 / 2.0;
    const double c = std::round(std::cos(angle)), s = std::round(std::sin(angle));
    const double tx = kRiderX - (view.streetX * c + view.streetZ * s);
    const double tz = kRiderZ - (-view.streetX * s + view.streetZ * c);
    char matrix[256];
    std::snprintf(matrix, sizeof matrix, "%g,0,%g,0,0,1,0,0,%g,0,%g,0,%g,0,%g,1;;", c, -s, s, c, tx, tz);
    const std::size_t body = mesh.find('\n') + 1;
    return mesh.substr(0, body) + "Frame Moved {\nFrameTransformMatrix {\n" + matrix + "\n}\n" + mesh.substr(body) +
           "}\n";
}

// The shipped record with the rider standing still in `viewMode`.
std::vector<std::uint8_t> Record(const fs::path& city, int viewMode)
{
    std::vector<std::uint8_t> bytes = testkit::ReadBytes(city / "default.dat");
    SettingsRecord record {};
    if (bytes.size() == sizeof record)
        std::memcpy(&record, bytes.data(), sizeof record);
    record.Speed = 0.0f;
    record.ViewMode = viewMode;
    bytes.resize(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// One run of the program on its own screen: its copy of the application directory, and the
// snapshot it took.
struct ProgramRun {
    std::size_t view;
    bool speedWork;
    const VirtualDisplay* display;
    std::unique_ptr<TempDir> app;
    std::unique_ptr<Child> program;
    Picture snapshot;
    bool taken = false;
};

// Holds P on every run's screen until each has written a new zz.bmp (or the time is up).
void TakeSnapshots(std::vector<ProgramRun>& runs, std::chrono::seconds timeout)
{
    for (ProgramRun& run : runs) {
        std::error_code ignored;
        fs::remove(*run.app / "3d-city" / "zz.bmp", ignored);
        XDriver(run.display->Name()).KeyDown("p");
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::vector<bool> done(runs.size(), false);
    while (std::chrono::steady_clock::now() < until &&
           !std::all_of(done.begin(), done.end(), [](bool d) { return d; })) {
        for (std::size_t r = 0; r < runs.size(); ++r)
            if (!done[r] && fs::exists(*runs[r].app / "3d-city" / "zz.bmp")) {
                done[r] = true;
                XDriver(runs[r].display->Name()).KeyUp("p");
            }
        std::this_thread::sleep_for(20ms);
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (!done[r])
            XDriver(runs[r].display->Name()).KeyUp("p");
        runs[r].taken = done[r] && testkit::ReadBmp(*runs[r].app / "3d-city" / "zz.bmp", runs[r].snapshot);
    }
}

struct Difference {
    std::size_t pixels = 0;
    int largest = 0;
    Picture map;
};

// Below the status lines: pixels with a channel more than one level apart.
Difference Compare(const Picture& a, const Picture& b)
{
    Difference d;
    d.map = a;
    for (std::size_t i = 0; i < a.argb.size() && i < b.argb.size(); ++i) {
        d.map.argb[i] = 0xFF000000u;
        if (int(i / std::size_t(a.width)) < kStatusLinesBottom)
            continue;
        int channel = 0;
        for (int shift : {0, 8, 16})
            channel = std::max(channel, std::abs(int((a.argb[i] >> shift) & 0xFF) - int((b.argb[i] >> shift) & 0xFF)));
        d.largest = std::max(d.largest, channel);
        if (channel > 1) {
            ++d.pixels;
            d.map.argb[i] = 0xFFFFFFFFu;
        }
    }
    return d;
}

}  // namespace

TEST(SnapshotSweep, TheProgramsSnapshotIsTheSameWithAndWithoutTheSpeedWork)
{
    ASSERT_FALSE(Shell("command -v Xvfb && command -v openbox && command -v xdotool").empty());
    const fs::path city = fs::path(KESTRANE_BINARY_DIR) / "3d-city";
    const std::string mesh = testkit::ReadText(city / "_ROCK_H.x");
    ASSERT_EQ(mesh.rfind("xof 0303txt", 0), 0u) << "the shipped city's mesh is not a text .X file";
    const std::vector<View> views = Views();
    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    for (std::size_t d = 0; d < kRunsAtATime; ++d) {
        displays.push_back(std::make_unique<VirtualDisplay>());
        ASSERT_TRUE(displays.back()->Ready()) << "no X server with a window manager";
    }

    std::vector<Picture> on(views.size()), off(views.size());
    std::size_t missing = 0;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    for (std::size_t first = 0; first < views.size(); first += kRunsAtATime / 2) {
        std::vector<ProgramRun> runs;
        for (std::size_t v = first; v < std::min(views.size(), first + kRunsAtATime / 2); ++v)
            for (const bool speedWork : {true, false}) {
                ProgramRun run {v, speedWork, displays[runs.size()].get(), std::make_unique<TempDir>(), {}, {}, false};
                CopyProgramAndCity(run.app->Path());
                ASSERT_TRUE(testkit::WriteText(*run.app / "3d-city" / "_ROCK_H.x", MovedCity(mesh, views[v])));
                ASSERT_TRUE(testkit::WriteBytes(*run.app / "3d-city" / "config.dat", Record(city, views[v].viewMode)));
                run.program =
                    std::make_unique<Child>(std::vector<std::string> {(*run.app / "kestrane").string(), "--no-dialog",
                                                                      "--windowed", "--size", size},
                                            Child::Environment {{"DISPLAY", run.display->Name()},
                                                                {"LP_NUM_THREADS", "2"},
                                                                {"KESTRANE_SPEED_WORK", speedWork ? "1" : "0"}},
                                            run.app->Path());
                ASSERT_TRUE(run.program->Started());
                runs.push_back(std::move(run));
            }
        // The first snapshot says the ride is on; the second, some frames on, is compared.
        TakeSnapshots(runs, 30s);
        TakeSnapshots(runs, 10s);
        for (ProgramRun& run : runs) {
            run.program->Signal(SIGTERM);
            EXPECT_EQ(run.program->WaitForExit(20s), 0) << "view " << run.view;
            if (!run.taken || run.snapshot.width != kWidth || run.snapshot.height != kHeight) {
                ++missing;
                continue;
            }
            (run.speedWork ? on : off)[run.view] = std::move(run.snapshot);
        }
    }
    ASSERT_EQ(missing, 0u) << "runs without a snapshot of the ride's size";

    std::size_t differing = 0, tied = 0, flat = 0;
    for (std::size_t v = 0; v < views.size(); ++v) {
        flat += testkit::DistinctColours(off[v]) < 200 ? 1 : 0;
        const Difference d = Compare(on[v], off[v]);
        if (d.pixels == 0)
            continue;
        const View& view = views[v];
        if (d.pixels <= kMostTiePixels) {
            ++tied;
            continue;
        }
        ++differing;
        ADD_FAILURE() << "view " << v << " (" << view.quarterTurns << " quarter turns, street point " << view.streetX
                      << ", " << view.streetZ << ", view mode " << view.viewMode << "): " << d.pixels
                      << " pixels differ, by up to " << d.largest;
        const std::string name = "view-" + std::to_string(v);
        WritePng(kLeftDirectory / (name + "-on.png"), on[v]);
        WritePng(kLeftDirectory / (name + "-off.png"), off[v]);
        WritePng(kLeftDirectory / (name + "-apart.png"), d.map);
    }
    EXPECT_LE(flat, views.size() / 10) << "views that show (almost) nothing";
    std::printf("[ sweep    ] %zu views, %zu differ by more than one level, %zu within the tie bound\n", views.size(),
                differing, tied);
}
