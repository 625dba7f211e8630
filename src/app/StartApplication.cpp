// The start-up sequence. A failure anywhere ends it quietly, without writing the record
// back; only the failures of the table below have words for the user.
#include "app/StartApplication.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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
#include "stations/frmParam.h"
#include "stations/frmParam_view.h"

namespace {

constexpr float kMinTextureSize = 256.0f;
constexpr float kTimerWarmUpSeconds = 1.0f;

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
    const SettingsLoad load = LoadSettingsRecord(places, buffer);
    if (load == SettingsLoad::NoFile) {
        services.showMessage(kStartupTitle, kNoDataText);
        return false;
    }
    if (load == SettingsLoad::ReadFailed)
        return false;
    mdlKes::SettingsRecord = buffer;
    return true;
}

// Steps 5 to 11, with the dialog done: engine and input made, the timer run for one
// second, the seed taken, display and input set up, the ride. False on a display failure
// and on an end asked before the ride.
bool RunWithDevices(const StartupServices& services)
{
    os::StartupClock clock;  // "Go"
    auto engine = std::make_unique<cls3dEngine>();
    auto input = std::make_unique<clsInput>();
    engine->UseAdapterSource(services.adapterSource);
    if (services.counter != nullptr)
        engine->UseCounter(*services.counter);
    engine->UseEventPump(services.eventPump);
    input->UseDevices(services.inputDevices);
    mdlKes::Engine = engine.get();
    mdlKes::Input = input.get();

    const auto warmUpStart = std::chrono::steady_clock::now();
    engine->StartTimer();
    while (engine->GetAbsTimeDiff() < kTimerWarmUpSeconds) { }
    clock.Exclude(std::chrono::steady_clock::now() - warmUpStart);
    mdlKes::Random.Seed(float(os::SecondsSinceMidnight()));

    ::SettingsRecord& record = mdlKes::SettingsRecord;
    bool ran = false;
    // An end asked during the wait comes before the ride: the display stays as it was.
    if (!EndRequested(services)) {
        if (services.beforeDisplay)
            services.beforeDisplay();
        const std::int32_t code = InitDisplay(record.ScreenWidth, record.ScreenHeight, record.ScreenFormat,
                                              record.AntiAliasLevel, services.window, services.windowed);
        if (const char* text = DisplayFailureText(code)) {
            services.showMessage(kStartupTitle, text);
        } else {
            services.runGame(clock);
            ran = true;
        }
    }
    // The world goes first, while the engine it was made on lives. The process would free
    // all of it on the failure paths; releasing it here keeps a second start in one
    // process (a test) clean.
    mdlKes::Reset(mdlKes::ResetScope::StartEnd);
    input.reset();
    engine.reset();
    return ran;
}

}  // namespace

StartupServices StartupServices::Default(gfx::WindowHandle mainWindow, std::function<bool()> endRequested)
{
    StartupServices services;
    services.window = mainWindow;
    services.adapterSource = gfx::gl::CreateSystemAdapterSource;
    services.inputDevices = input::CreateSystemDirectInput;
    services.endRequested = std::move(endRequested);
    services.runDialog = [end = services.endRequested](frmParam& param) {
        param.Form_Load();
        stations::ShowModal(param, end);
    };
    services.showMessage = window::ShowCriticalMessage;
    // The mesh files are parsed while the display is set up; the ride makes the objects.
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

void StartApplication(const StartupServices& services)
{
    try {
        if (!LoadRecord(services))
            return;
        // The dialog stays loaded, hidden, through the ride: its socket feeds the ride.
        frmParam param(mdlKes::SettingsRecord);
        mdlKes::Param = &param;
        services.runDialog(param);
        if (EndRequested(services)) {
            mdlKes::Reset(mdlKes::ResetScope::StartEnd);
            return;
        }
        if (!RunWithDevices(services))
            return;
        SaveSettingsRecord(Places(), mdlKes::SettingsRecord);
    } catch (...) {
        mdlKes::Reset(mdlKes::ResetScope::StartEnd);
    }
}

std::int32_t InitDisplay(std::int32_t w, std::int32_t h, std::int32_t& format, std::int32_t aa,
                         gfx::WindowHandle mainWindow, bool windowed)
{
    if (mdlKes::Engine == nullptr || mdlKes::Input == nullptr)
        return kDisplayNoAdapter;
    try {
        cls3dEngine& engine = *mdlKes::Engine;
        os::StartupStep adapterStep("adapter");
        if (!IsTrue(engine.Initialize(mainWindow)))
            return kDisplayNoAdapter;
        adapterStep.Stop();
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
