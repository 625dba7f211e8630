// The start-up sequence. A failure anywhere ends it without writing the record back; the
// display failures have words in a box, an unreadable record a line on standard error.
// stations.conf fills the dialog, and "Go" writes it.
#include "app/StartApplication.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/system_adapter.h"
#include "platform/input/input_devices.h"
#include "platform/os/app_directory.h"
#include "platform/os/startup_times.h"
#include "platform/os/time_of_day.h"
#include "platform/window/events.h"
#include "platform/window/message_box.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "ride/world_loading.h"
#include "settings/settings_record.h"
#include "settings/stations_file.h"
#include "stations/dialog_settings.h"
#include "stations/frmParam.h"
#include "stations/frmParam_view.h"

namespace {

constexpr float kMinTextureSize = 256.0f;
constexpr float kTimerWarmUpSeconds = 1.0f;

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

FilePlaces Places()
{
    const std::filesystem::path base =
        mdlKes::ApplicationDirectory.empty() ? os::ApplicationDirectory() : mdlKes::ApplicationDirectory;
    return FindFilePlaces(base);
}

bool EndRequested(const StartupServices& services)
{
    return services.endRequested && services.endRequested();
}

void Tell(const StartupServices::LineFn& tell, const std::string& line)
{
    if (tell) {
        tell(line);
        return;
    }
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

const char* DisplayFailureText(std::int32_t code)
{
    switch (code) {
    case kDisplayNoAdapter:
        return kNoAdapterText;
    case kDisplayNoInput:
        return kNoKeyboardText;
    case kDisplayNoMode:
        return kNoModeText;
    default:
        return nullptr;
    }
}

// Steps 1 to 3: the record from config.dat, or default.dat when there is none.
// False when start-up cannot go on; the message, if any, was shown.
bool LoadRecord(const StartupServices& services)
{
    ::SettingsRecord buffer {};
    const FilePlaces places = Places();
    RemoveStaleSaves(places);
    std::filesystem::path source;
    const SettingsLoad load = LoadSettingsRecord(places, buffer, &source);
    if (load == SettingsLoad::NoFile) {
        services.showMessage(kStartupTitle, kNoDataText);
        return false;
    }
    // No box for this one: only standard error says why the program ended.
    if (load == SettingsLoad::ReadFailed) {
        Tell(services.tell, "kestrane: " + source.string() + " cannot be read; Kestrane will exit now.");
        return false;
    }
    mdlKes::SettingsRecord = buffer;
    return true;
}

// Step 4 with what stays from the last "Go" and the command line: the dialog loaded and
// filled, then shown, or only hidden as "Go" leaves it for a start without it.
void RunDialog(const StartupServices& services, const FilePlaces& places, frmParam& param)
{
    const StationsFileLoad file = LoadStationsFile(places);
    for (const std::string& problem : file.problems)
        Tell(services.tell, problem);
    stations::DialogSettings settings = services.given;
    settings.stations = Overlay(file.settings, services.given.stations);
    param.Form_Load();
    stations::ApplyDialogSettings(param, settings, services.noDialog);
    if (services.noDialog) {
        param.cmdOk_Click();
        return;
    }
    services.runDialog(param);
}

// "Go" keeps the dialog's network settings for the next start; a closed dialog does not.
void KeepStationSettings(const StartupServices& services, const FilePlaces& places, const frmParam& param)
{
    std::vector<std::string> problems;
    const StationSettings settings = stations::StationSettingsOf(param, problems);
    SaveStationsFile(places, settings, problems);
    for (const std::string& problem : problems)
        Tell(services.tell, problem);
}

// The mode used instead of the one asked for, and why, in one line.
std::string FallbackLine(std::int32_t w, std::int32_t h, std::int32_t format, std::int32_t aa,
                         std::int32_t maxAntiAlias, const std::vector<DisplayMode>& modes, const DisplayMode& used,
                         bool windowed)
{
    auto size = [](std::int32_t width, std::int32_t height) {
        return std::to_string(width) + " x " + std::to_string(height);
    };
    auto formatName = [](std::int32_t code) {
        return code == D3DFMT_X8R8G8B8 ? std::string("X8R8G8B8 (32 bits)")
               : code == D3DFMT_R5G6B5 ? std::string("R5G6B5 (16 bits)")
                                       : "code " + std::to_string(code);
    };
    const std::string usedSize = size(used.Width, used.Height);
    if (aa > maxAntiAlias)
        return "kestrane: anti-aliasing level " + std::to_string(aa) + " is more than this display offers (" +
               std::to_string(maxAntiAlias) + "); riding at " + usedSize + " without anti-aliasing" +
               (used.Width == w && used.Height == h ? "" : " instead of " + size(w, h));
    if (windowed)
        return "kestrane: a " + size(w, h) + " window does not fit on this display; riding in a " + usedSize +
               " window";
    const bool sizeOffered =
        std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) { return m.Width == w && m.Height == h; });
    if (sizeOffered)
        return "kestrane: " + size(w, h) + " in " + formatName(format) + " is not a mode of this display; riding at " +
               usedSize + " in " + formatName(used.Format);
    return "kestrane: " + size(w, h) + " is not a mode of this display; riding at " + usedSize;
}

// Steps 5 to 11, with the dialog done: engine and input made, the timer run for one
// second, the seed taken, display and input set up, the ride. Failed on a display failure,
// Ended on an end asked before the ride.
StartupResult RunWithDevices(const StartupServices& services)
{
    const auto handled = std::chrono::steady_clock::now();
    const std::optional<os::GoMoment> go = os::TakeGoMoment();
    os::StartupClock clock(go ? go->click : handled);  // "Go"
    if (clock.Wanted() && go) {
        os::PrintStartupTime("click", Milliseconds(go->seen - go->click));
        os::PrintStartupTime("clock-trip", Milliseconds(go->clockTrip));
        os::PrintStartupTime("dialog-end", Milliseconds(handled - go->seen));
    }
    auto engine = std::make_unique<cls3dEngine>();
    auto input = std::make_unique<clsInput>();
    engine->UseAdapterSource(services.adapterSource);
    if (services.counter != nullptr)
        engine->UseCounter(*services.counter);
    engine->UseEventPump(services.eventPump);
    input->UseDevices(services.inputDevices);
    mdlKes::Engine = engine.get();
    mdlKes::Input = input.get();

    // The second counts from "Go" itself: the dialog's end is part of it.
    engine->StartTimerSince(Milliseconds(std::chrono::steady_clock::now() - clock.Start()) / 1000.0);
    // What shows nothing runs inside the wait: the mesh files parsed on their thread and
    // the adapter probed. The display's mode changes only after it.
    if (services.beforeDisplay)
        services.beforeDisplay();
    if (!EndRequested(services)) {
        os::StartupStep adapterStep("adapter");
        engine->Initialize(services.window);  // InitDisplay tries again after a failure
    }
    {
        os::StartupStep waitStep("wait");
        while (engine->GetAbsTimeDiff() < kTimerWarmUpSeconds) { }
    }
    if (clock.Wanted())
        os::PrintStartupTime("wait-over", clock.Elapsed() - 1000.0 * kTimerWarmUpSeconds);
    clock.Exclude(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kTimerWarmUpSeconds)));
    mdlKes::Random.Seed(float(os::SecondsSinceMidnight()));

    ::SettingsRecord& record = mdlKes::SettingsRecord;
    StartupResult result = StartupResult::Ended;
    // An end asked during the wait comes before the ride: the display stays as it was.
    if (!EndRequested(services)) {
        const std::int32_t code = InitDisplay(record.ScreenWidth, record.ScreenHeight, record.ScreenFormat,
                                              record.AntiAliasLevel, services.window, services.windowed, services.tell);
        if (const char* text = DisplayFailureText(code)) {
            services.showMessage(kStartupTitle, text);
            result = StartupResult::Failed;
        } else {
            services.runGame(clock);
            result = StartupResult::Rode;
        }
    }
    // The world goes first, while the engine it was made on lives. The process would free
    // all of it on the failure paths; releasing it here keeps a second start in one
    // process (a test) clean.
    mdlKes::Reset(mdlKes::ResetScope::StartEnd);
    input.reset();
    engine.reset();
    return result;
}

}  // namespace

StartupServices StartupServices::Default(gfx::WindowHandle mainWindow, std::function<bool()> endRequested)
{
    StartupServices services;
    services.window = mainWindow;
    services.adapterSource = gfx::gl::CreateSystemAdapterSource;
    services.inputDevices = input::CreateSystemDirectInput;
    services.endRequested = std::move(endRequested);
    services.runDialog = [end = services.endRequested](frmParam& param) { stations::ShowModal(param, end); };
    services.showMessage = window::ShowCriticalMessage;
    // The mesh files are parsed during the one-second wait; the ride makes the objects.
    auto meshes = std::make_shared<std::optional<ride::WorldMeshLoad>>();
    services.beforeDisplay = [meshes] {
        try {
            if (mdlKes::ApplicationDirectory.empty())
                mdlKes::ApplicationDirectory = os::ApplicationDirectory();
            meshes->emplace(mdlKes::ApplicationDirectory);
        } catch (...) {
            meshes->reset();  // the ride loads them itself
        }
    };
    services.runGame = [end = services.endRequested, meshes](os::StartupClock& clock) {
        RunGame({}, end, &clock, meshes->has_value() ? &meshes->value() : nullptr);
        meshes->reset();
    };
    services.eventPump = window::DoEvents;
    return services;
}

StartupResult StartApplication(const StartupServices& services)
{
    try {
        if (!LoadRecord(services))
            return StartupResult::Failed;
        const FilePlaces places = Places();
        // The dialog stays loaded, hidden, through the ride: its socket feeds the ride.
        frmParam param(mdlKes::SettingsRecord);
        mdlKes::Param = &param;
        (void)os::TakeGoMoment();  // only this dialog's "Go" counts
        RunDialog(services, places, param);
        if (EndRequested(services)) {
            mdlKes::Reset(mdlKes::ResetScope::StartEnd);
            return StartupResult::Ended;
        }
        if (!services.noDialog && param.Hidden)
            KeepStationSettings(services, places, param);
        const StartupResult result = RunWithDevices(services);
        if (result != StartupResult::Rode)
            return result;
        SaveSettingsRecord(Places(), mdlKes::SettingsRecord);
        return StartupResult::Rode;
    } catch (...) {
        mdlKes::Reset(mdlKes::ResetScope::StartEnd);
        Tell(services.tell, "kestrane: the start-up failed on an unexpected error; Kestrane will exit now.");
        return StartupResult::Failed;
    }
}

std::int32_t InitDisplay(std::int32_t w, std::int32_t h, std::int32_t& format, std::int32_t aa,
                         gfx::WindowHandle mainWindow, bool windowed, const StartupServices::LineFn& tell)
{
    if (mdlKes::Engine == nullptr || mdlKes::Input == nullptr)
        return kDisplayNoAdapter;
    try {
        cls3dEngine& engine = *mdlKes::Engine;
        // The adapter may have been found already, during the timer's wait.
        if (engine.Adapter < 0 || engine.Window != mainWindow) {
            os::StartupStep adapterStep("adapter");
            if (!IsTrue(engine.Initialize(mainWindow)))
                return kDisplayNoAdapter;
        }
        EngineCaps caps {};
        if (!IsTrue(engine.GetPossibleCaps(format, ToBool16(windowed), &caps)))
            return kDisplayNoAdapter;
        if (caps.MaxTextureWidth < kMinTextureSize || caps.MaxTextureHeight < kMinTextureSize)
            return kDisplayNoAdapter;
        const DisplayMode* offered = nullptr;
        const std::int32_t count = engine.GetPossibleRes(kFalse16, kFalse16, kTrue16, offered);
        if (count <= 0 || offered == nullptr)
            return kDisplayNoAdapter;
        const std::vector<DisplayMode> modes(offered, offered + count);

        // The anti-aliasing condition holds for every entry or for none. A window keeps the
        // requested size and format when some mode of the display is at least as large.
        std::optional<DisplayMode> chosen;
        for (std::int32_t i = 0; i < count && !chosen && caps.MaxAntiAlias >= aa; ++i) {
            const DisplayMode& mode = modes[std::size_t(i)];
            if (!windowed && mode.Format == format && mode.Width == w && mode.Height == h)
                chosen = mode;
            else if (windowed && w > 0 && h > 0 && mode.Width >= w && mode.Height >= h)
                chosen = DisplayMode {w, h, format};
        }
        ::SettingsRecord& record = mdlKes::SettingsRecord;
        const DisplayMode used = chosen.value_or(modes[0]);
        if (!chosen)
            Tell(tell, FallbackLine(w, h, format, aa, caps.MaxAntiAlias, modes, used, windowed));
        record.ScreenWidth = used.Width;
        record.ScreenHeight = used.Height;
        record.ScreenFormat = used.Format;  // `format` may be this very field
        record.AntiAliasLevel = chosen ? aa : 0;

        clsInput& input = *mdlKes::Input;
        input.UseWindowed(windowed);  // a windowed station rides on without the focus
        os::StartupStep inputStep("input");
        if (!IsTrue(input.Initialize(mainWindow, kTrue16, kTrue16)))
            return kDisplayNoInput;
        inputStep.Stop();
        DisplayMode mode {};
        static_assert(sizeof(DisplayMode) == 12);
        std::memcpy(&mode, &record, sizeof(mode));
        os::StartupStep deviceStep("device");
        if (!IsTrue(engine.SetRes(&mode, record.AntiAliasLevel, ToBool16(windowed)))) {
            input.Cleanup();
            return kDisplayNoMode;
        }
        return kDisplayReady;
    } catch (...) {
        return kDisplayNoAdapter;
    }
}
