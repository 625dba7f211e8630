// Ride benchmark: the whole run loop driven by a fixed key script. On the null renderer it
// gives the ride's own CPU time per frame and the heap allocations per frame in the steady
// state (global operator new is replaced by a counting one); on OpenGL (under X) it gives
// frames per second and the world loading time. With --peer-path it rides only the straight
// path that bench/peer/peer_bench.cpp flies too, on OpenGL, and prints its RESULT line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gl/gl_window.h"
#include "kit/host/files.h"
#include "kit/host/require.h"
#include "kit/input/scripted_input.h"
#include "kit/ride/ride_session.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/null_renderer.h"
#include "platform/input/key_codes.h"
#include "platform/os/app_directory.h"
#include "platform/os/bmp_writer.h"
#include "platform/os/perf_counter.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "settings/settings_record.h"

namespace {

unsigned long long g_allocations = 0;

// A place to stop a debugger in the steady state.
[[gnu::noinline]] void SteadyStateMark()
{
    asm volatile("");
}

}  // namespace

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int kFrames = 3000;
constexpr int kWarmUpFrames = 200;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

const char* const kQuad = R"(xof 0303txt 0032
Mesh Quad {
  4;
  0.0;0.0;0.0;, 0.0;2.0;0.0;, 2.0;2.0;0.0;, 2.0;0.0;0.0;;
  1;
  4;0,1,2,3;;
}
)";

using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

// The world --world names (a directory holding a 3d-city), when it does.
std::filesystem::path g_world;

// The shipped city beside the build when there is one, else a two-quad world in /tmp.
std::filesystem::path WorldDirectory()
{
    if (!g_world.empty())
        return g_world;
    const std::filesystem::path built = os::ApplicationDirectory().parent_path();
    if (std::filesystem::exists(built / "3d-city" / "MAPLST.TXT"))
        return built;
    const std::filesystem::path made = std::filesystem::temp_directory_path() / "kestrane-ride-bench";
    std::filesystem::create_directories(made / "3d-city");
    testkit::WriteText(made / "3d-city" / "SKY1.x", kQuad);
    testkit::WriteText(made / "3d-city" / "_ROCK_H.x", kQuad);
    testkit::WriteText(made / "3d-city" / "MAPLST.TXT", "0\n");
    return made;
}

// Steering, looking and speed keys in turn, never a quit or restart key; P in every frame
// when `holdP` (a snapshot of each frame, as while the user holds it).
void QueueKeyScript(testkit::ScriptedKeyboard& keyboard, bool holdP)
{
    const std::vector<std::vector<std::uint8_t>> pattern = {
        {DIK_UP}, {DIK_LEFT}, {}, {DIK_H}, {DIK_DOWN}, {}, {DIK_PRIOR}, {DIK_NEXT}, {DIK_F}, {DIK_RIGHT},
    };
    for (int i = 0; i < kFrames + 10; ++i) {
        input::KeyboardState state {};
        for (std::uint8_t code : pattern[std::size_t(i / 5) % pattern.size()])
            state[code] = input::kKeyDown;
        if (holdP)
            state[DIK_P] = input::kKeyDown;
        keyboard.QueueState(state);
    }
}

// The keys and the dialog of a benchmark ride, on the shipped city (or the stand-in world)
// at the benchmark's size; the caller fills in the rest of the record.
struct BenchRig : ridetest::RideInputs {
    explicit BenchRig(cls3dEngine& engine) : RideInputs(engine, WorldDirectory(), kWidth, kHeight) { }
};

struct RideFigures {
    double setUpSeconds = 0.0;  // RunGame's start to the end of its first frame
    double framesPerSecond = 0.0;
    double cpuMicrosPerFrame = 0.0;
    double allocationsPerFrame = 0.0;
    int framesWithAllocations = 0;
    int measuredFrames = 0;
};

// Runs the ride until kFrames frames were drawn; `afterFrame` may move a manual clock.
// `anisotropic` is the record's switch; `holdP` holds the snapshot key throughout.
RideFigures RunRide(cls3dEngine& engine, const std::function<void()>& afterFrame, std::int16_t anisotropic = 0,
                    bool holdP = false)
{
    BenchRig rig(engine);
    QueueKeyScript(*rig.keyboard, holdP);
    mdlKes::SettingsRecord.ViewMode = 1;
    mdlKes::SettingsRecord.Anisotropic = anisotropic;

    RideFigures figures;
    const auto start = std::chrono::steady_clock::now();
    auto measureStart = start;
    double cpuStart = 0.0;
    unsigned long long lastAllocations = 0;
    RunGame([&](const ride::RideState& state, const ride::StatusOverlay&) {
        const unsigned long long allocations = g_allocations;
        if (state.FramesDrawn == 1)
            figures.setUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (state.FramesDrawn == kWarmUpFrames) {
            measureStart = std::chrono::steady_clock::now();
            cpuStart = ThreadCpuSeconds();
        } else if (state.FramesDrawn > kWarmUpFrames) {
            figures.framesWithAllocations += allocations != lastAllocations ? 1 : 0;
            figures.allocationsPerFrame += double(allocations - lastAllocations);
        }
        if (state.FramesDrawn == kFrames) {
            const int measured = kFrames - kWarmUpFrames;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - measureStart).count();
            figures.cpuMicrosPerFrame = (ThreadCpuSeconds() - cpuStart) / measured * 1e6;
            figures.framesPerSecond = measured / wall;
            figures.allocationsPerFrame /= measured;
            figures.measuredFrames = measured;
            rig.LoseKeyboard();
        }
        if (state.FramesDrawn == kFrames / 2)
            SteadyStateMark();
        if (afterFrame)
            afterFrame();
        lastAllocations = g_allocations;
    });
    return figures;
}

// The snapshot the P-held runs leave in the world directory.
void RemoveSnapshot()
{
    std::error_code ignored;
    std::filesystem::remove(WorldDirectory() / "3d-city" / "zz.bmp", ignored);
}

// What a frame that draws nothing costs the engine and the renderer.
double EmptyFrameMicros(cls3dEngine& engine)
{
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        engine.RenderStart(MakeVector2(0, 0), MakeVector2(0, 0));
        engine.RenderClear(kTrue16, MakeColor(0, 0, 0), kTrue16, kFalse16);
        engine.RenderEnd();
        engine.RenderShow();
    }
    return (ThreadCpuSeconds() - start) / kFrames * 1e6;
}

// The same with a snapshot in every frame, read back and handed to a writer thread that
// writes where the ride's does: the renderer's copy and the writer's traffic, not the ride's.
double SnapshotFrameMicros(cls3dEngine& engine)
{
    os::BmpWriter writer(WorldDirectory() / "3d-city" / "zz.bmp");
    int width = 0;
    int height = 0;
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        engine.RenderStart(MakeVector2(0, 0), MakeVector2(0, 0));
        engine.RenderClear(kTrue16, MakeColor(0, 0, 0), kTrue16, kFalse16);
        engine.RenderEnd();
        if (Device->ReadBackBuffer(writer.Canvas(), width, height))
            writer.Submit(width, height);
        engine.RenderShow();
    }
    return (ThreadCpuSeconds() - start) / kFrames * 1e6;
}

void RunNull()
try {
    ScriptedEngine scripted(kWidth, kHeight);
    cls3dEngine& engine = scripted.engine;
    scripted.Renderer().keepRecords = false;
    // Painting the 1024x768 back buffer at each clear costs several times the ride's own
    // frame and varies with the machine's load: left out of both figures subtracted.
    scripted.Renderer().paintClears = false;
    // A steady 100 frames per second of ride time, whatever the machine does.
    os::ManualCounter counter;
    engine.UseCounter(counter);
    const RideFigures f = RunRide(engine, [&] { counter.AdvanceSeconds(0.01); });
    const double frameOnly = EmptyFrameMicros(engine);
    std::printf("null renderer: %.2f us CPU per frame in all, of which %.2f us are the null renderer's empty "
                "frame (its %dx%d back buffer left unpainted): the ride's own %.2f us per frame (target < 50)\n",
                f.cpuMicrosPerFrame, frameOnly, kWidth, kHeight, f.cpuMicrosPerFrame - frameOnly);
    std::printf("null renderer: %.3f heap allocations per frame (target 0), %d of %d frames allocate; "
                "set-up and first frame %.1f ms\n",
                f.allocationsPerFrame, f.framesWithAllocations, f.measuredFrames, f.setUpSeconds * 1e3);
    // P held: every frame read back and handed to the snapshot writer.
    const RideFigures held = RunRide(
        engine, [&] { counter.AdvanceSeconds(0.01); }, 0, true);
    const double snapshotFrame = SnapshotFrameMicros(engine);
    std::printf("null renderer, P held: %.2f us CPU per frame in all, of which %.2f us are an empty frame with a "
                "snapshot (the null renderer's copy of its back buffer handed to the writer thread): the ride's own "
                "%.2f us per frame (target < 50), %.3f heap allocations per frame (target 0), %d of %d frames "
                "allocate\n",
                held.cpuMicrosPerFrame, snapshotFrame, held.cpuMicrosPerFrame - snapshotFrame, held.allocationsPerFrame,
                held.framesWithAllocations, held.measuredFrames);
    RemoveSnapshot();
} catch (const testkit::SetUpFailed& failed) {
    std::printf("null renderer: %s\n", failed.what());
}

void RunGl()
try {
    // Made as the program's main window is.
    const gfx::gltest::GlWindow window("ride bench", kWidth, kHeight, true);
    cls3dEngine engine;
    DisplayMode mode {kWidth, kHeight, D3DFMT_X8R8G8B8};
    if (!IsTrue(engine.Initialize(window.Get())) || !IsTrue(engine.SetRes(&mode, 0, kFalse16))) {
        std::printf("OpenGL: engine set-up failed\n");
        return;
    }
    // A software renderer caps anisotropic filtering (and says so on standard error).
    for (const std::int16_t anisotropic : {0, 1}) {
        const RideFigures f = RunRide(engine, nullptr, anisotropic);
        std::printf("OpenGL %dx%d, record's Anisotropic %d (adapter's maximum %u): %.1f frames/s, main-thread "
                    "CPU %.1f us per frame, %.3f heap allocations per frame, world loading (set-up and first "
                    "frame) %.1f ms\n",
                    kWidth, kHeight, anisotropic, engine.AdapterCaps.MaxAnisotropy, f.framesPerSecond,
                    f.cpuMicrosPerFrame, f.allocationsPerFrame, f.setUpSeconds * 1e3);
        std::fflush(stdout);  // in its place among the renderer's lines on standard error
    }
    // Held and not held in turn, so that both see the same state of the machine.
    const std::filesystem::path snapshot = WorldDirectory() / "3d-city" / "zz.bmp";
    for (const bool holdP : {false, true}) {
        // Files that came while P was held: the writer drops pictures it has no time for.
        int files = 0;
        std::filesystem::file_time_type last {};
        const auto countFiles = [&] {
            std::error_code none;
            const std::filesystem::file_time_type now = std::filesystem::last_write_time(snapshot, none);
            files += !none && now != last ? 1 : 0;
            last = none ? last : now;
        };
        const RideFigures f = RunRide(engine, holdP ? std::function<void()>(countFiles) : nullptr, 0, holdP);
        std::printf("OpenGL %dx%d, P %s: %.1f frames/s, main-thread CPU %.1f us per frame, %.3f heap allocations "
                    "per frame",
                    kWidth, kHeight, holdP ? "held" : "not held", f.framesPerSecond, f.cpuMicrosPerFrame,
                    f.allocationsPerFrame);
        if (holdP)
            std::printf(", %d snapshot files seen in %d frames", files, kFrames);
        std::printf("\n");
        std::fflush(stdout);
    }
    RemoveSnapshot();
    engine.Cleanup();
} catch (const testkit::SetUpFailed& failed) {
    std::printf("OpenGL: %s\n", failed.what());
}

struct PeerPathOptions : bench::RunOptions {
    bool holdP = false;  // a snapshot in every frame, as while the user holds P
};

// The shipped record, default.dat, read as it is (a config.dat beside it is the user's).
std::optional<SettingsRecord> ShippedRecord(const std::filesystem::path& world)
{
    SettingsRecord record;
    std::ifstream in(world / "3d-city" / kDefaultFileName, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(&record), sizeof record))
        return std::nullopt;
    return record;
}

// What the ride's observer collects: the moment each frame was shown, and the camera at the
// first measured and the last frame, with the meshes' triangles and the last picture.
struct PeerPathRun {
    explicit PeerPathRun(const PeerPathOptions& options) : frames(options.warmUp, options.frames) { }

    bench::FrameTimes frames;
    D3DVECTOR cameraFirst {};
    D3DVECTOR cameraLast {};
    std::int32_t meshTriangles = 0;
    std::vector<std::uint32_t> picture;
    int width = 0;
    int height = 0;
    int snapshotFiles = 0;  // new zz.bmp files seen after the frames while P was held
    // CPU per measured frame: the ride's thread, and the whole process (the renderer's
    // threads and the snapshot writer with it), which is what a loaded machine runs out of.
    double mainCpuMicros = 0.0;
    double processCpuMicros = 0.0;
};

// The straight ride: no key down, the shipped speed and view mode, and a ride clock that
// moves a fixed 1/60 s a frame, so that the camera takes the same place in frame n whatever
// the frame rate, here and in the peer.
void RidePeerPath(cls3dEngine& engine, const SettingsRecord& shipped, PeerPathRun& run, const PeerPathOptions& options)
{
    BenchRig rig(engine);
    const int frames = options.frames;
    const int warmUp = options.warmUp;
    if (options.holdP) {
        input::KeyboardState held {};
        held[DIK_P] = input::kKeyDown;
        for (int i = 0; i < frames + 10; ++i)
            rig.keyboard->QueueState(held);
    }
    mdlKes::SettingsRecord.Speed = shipped.Speed;
    mdlKes::SettingsRecord.ViewMode = shipped.ViewMode;
    os::ManualCounter counter(60000);
    engine.UseCounter(counter);

    const std::filesystem::path snapshot = WorldDirectory() / "3d-city" / "zz.bmp";
    std::filesystem::file_time_type lastSnapshot {};
    double mainStart = 0.0;
    double processStart = 0.0;
    RunGame([&](const ride::RideState& state, const ride::StatusOverlay&) {
        run.frames.Shown();
        if (options.holdP) {
            // The writer drops pictures it has no time for: the files are counted as they come.
            std::error_code none;
            const std::filesystem::file_time_type written = std::filesystem::last_write_time(snapshot, none);
            run.snapshotFiles += !none && written != lastSnapshot ? 1 : 0;
            lastSnapshot = none ? lastSnapshot : written;
        }
        if (state.FramesDrawn == warmUp + 1) {
            run.cameraFirst = state.ViewCamera.Pos();
            mainStart = ThreadCpuSeconds();
            processStart = ProcessCpuSeconds();
        }
        if (state.FramesDrawn == frames) {
            run.mainCpuMicros = (ThreadCpuSeconds() - mainStart) / (frames - warmUp - 1) * 1e6;
            run.processCpuMicros = (ProcessCpuSeconds() - processStart) / (frames - warmUp - 1) * 1e6;
            run.cameraLast = state.ViewCamera.Pos();
            std::vector<KesObject*> objects = {mdlKes::SceneObjects.at(0).get(), mdlKes::GridObjects[0][0].get()};
            for (const std::unique_ptr<KesObject>& tile : mdlKes::TileObjects)
                objects.push_back(tile.get());
            for (KesObject* object : objects)
                if (object && object->Mesh())
                    run.meshTriangles += object->Mesh()->FaceCount;
            if (Device)
                Device->ReadBackBuffer(run.picture, run.width, run.height);
            rig.LoseKeyboard();
        }
        counter.Advance(1000);
    });
}

int RunPeerPath(const PeerPathOptions& options)
{
    const std::optional<SettingsRecord> shipped = ShippedRecord(WorldDirectory());
    if (!shipped) {
        std::fprintf(stderr, "ride bench: no shipped record\n");
        return 1;
    }
    PeerPathRun run(options);
    bench::Clock::time_point start;
    try {
        // Made as the program's main window is.
        const gfx::gltest::GlWindow window("ride bench", kWidth, kHeight, true);
        cls3dEngine engine;
        DisplayMode mode {kWidth, kHeight, D3DFMT_X8R8G8B8};
        if (!IsTrue(engine.Initialize(window.Get())) || !IsTrue(engine.SetRes(&mode, 0, kFalse16))) {
            std::fprintf(stderr, "ride bench: engine set-up failed\n");
            return 1;
        }
        start = bench::Clock::now();
        RidePeerPath(engine, *shipped, run, options);
        engine.Cleanup();
    } catch (const testkit::SetUpFailed& failed) {
        std::fprintf(stderr, "ride bench: %s\n", failed.what());
        return 1;
    }

    bench::ResultLine result("kestrane");
    result.Add("frames", long(run.frames.Count()));
    result.AddFrames(run.frames.Measure());
    result.Add("world_ms", run.frames.Count() > 0 ? bench::Milliseconds(start, run.frames.First()) : 0.0, 1);
    result.Add("peak_rss_kib", bench::PeakRssKib());
    result.Add("mesh_triangles", long(run.meshTriangles));
    result.Add("distinct_colours", long(bench::DistinctColours(run.picture)));
    result.AddPoint("camera_first", run.cameraFirst.x, run.cameraFirst.y, run.cameraFirst.z);
    result.AddPoint("camera_last", run.cameraLast.x, run.cameraLast.y, run.cameraLast.z);
    result.Add("main_cpu_us", run.mainCpuMicros, 1);
    result.Add("process_cpu_us", run.processCpuMicros, 1);
    if (options.holdP)
        result.Add("snapshot_files", long(run.snapshotFiles));
    result.Print();
    RemoveSnapshot();
    if (!options.picture.empty() && !run.picture.empty())
        bench::WritePpm(options.picture, run.picture, run.width, run.height, false);
    return run.frames.Count() == options.frames ? 0 : 1;
}

std::optional<PeerPathOptions> ReadPeerPathOptions(int argc, char** argv)
{
    PeerPathOptions options;
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--hold-p") {
            options.holdP = true;
            --i;
            continue;
        }
        if (name == "--world" && i + 1 < argc) {
            g_world = argv[i + 1];
            continue;
        }
        if (i + 1 == argc || !options.Take(name, argv[i + 1]))
            return std::nullopt;
    }
    if (!options.Valid())
        return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--peer-path") {
        const std::optional<PeerPathOptions> options = ReadPeerPathOptions(argc, argv);
        if (!options) {
            std::fprintf(stderr, "usage: bench_ride_bench [--peer-path [--frames N] [--warm-up N] "
                                 "[--hold-p] [--picture FILE.ppm] [--world DIR]]\n");
            return 2;
        }
        return RunPeerPath(*options);
    }
    RunNull();
    RunGl();
    return 0;
}
