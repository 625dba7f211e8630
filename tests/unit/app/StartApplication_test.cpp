// The start-up sequence run whole on a scripted adapter, scripted input devices and a
// counter that steps on every read: where the record comes from, the mode fallbacks,
// what is saved, the failure messages and the one-second wait before the mode change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StartApplication.h"
#include "kit/device/forwarding_adapter_source.h"
#include "kit/device/scripted_adapter.h"
#include "kit/host/temp_dir.h"
#include "kit/input/scripted_input.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/os/perf_counter.h"
#include "platform/os/startup_times.h"
#include "ride/mdlKes.h"
#include "settings/settings_record.h"
#include "stations/frmParam.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 1000;

// Moves one tick on every read, so a busy wait on it ends after a known number of reads.
class SteppingCounter final : public os::PerformanceCounter {
public:
    std::int64_t Frequency() const override { return kTicksPerSecond; }
    std::int64_t Now() const override { return ++m_now; }
    std::int64_t Peek() const { return m_now; }

private:
    mutable std::int64_t m_now = 0;
};

// The scripted source, noting the counter when a device is made (the mode change).
class TimedAdapterSource final : public testkit::ForwardingAdapterSource {
public:
    TimedAdapterSource(std::shared_ptr<testkit::AdapterScript> script, const SteppingCounter& counter,
                       std::vector<std::int64_t>& createTimes)
        : ForwardingAdapterSource(std::move(script)), m_counter(counter), m_createTimes(createTimes)
    { }

    std::unique_ptr<gfx::Device> CreateDevice(std::uint32_t a, gfx::WindowHandle w, std::uint32_t flags,
                                              const gfx::PresentParameters& p) override
    {
        m_createTimes.push_back(m_counter.Peek());
        return ForwardingAdapterSource::CreateDevice(a, w, flags, p);
    }

private:
    const SteppingCounter& m_counter;
    std::vector<std::int64_t>& m_createTimes;
};

SettingsRecord Record(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t antiAlias)
{
    SettingsRecord record;
    record.ScreenWidth = width;
    record.ScreenHeight = height;
    record.ScreenFormat = format;
    record.AntiAliasLevel = antiAlias;
    record.Anisotropic = 1;
    record.ShadowMode = 2;
    record.Speed = 12.5f;
    record.ViewMode = 3;
    record.Reserved[13] = 0x5A;
    return record;
}

std::vector<std::uint8_t> Bytes(const SettingsRecord& record)
{
    std::vector<std::uint8_t> bytes(sizeof(record));
    std::memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

SettingsRecord FromBytes(const std::vector<std::uint8_t>& bytes)
{
    SettingsRecord record;
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
    return record;
}

// What the ride saw of the engine when it started.
struct RideView {
    DisplayMode mode {};
    std::int32_t antiAlias = -1;
    bool windowed = false;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() / "3d-city");
        mdlKes::ApplicationDirectory = dir.Path();
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
    }
    void TearDown() override { mdlKes::Reset(mdlKes::ResetScope::Everything); }

    void WriteData(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        dir.Write("3d-city/" + name, bytes);
    }
    bool DataExists(const std::string& name) const { return std::filesystem::exists(dir / ("3d-city/" + name)); }
    std::vector<std::uint8_t> ReadData(const std::string& name) const { return dir.Read("3d-city/" + name); }

    StartupServices Services()
    {
        StartupServices s;
        s.adapterSource = [this] { return std::make_unique<TimedAdapterSource>(script, counter, createTimes); };
        s.inputDevices = [this] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); };
        s.counter = &counter;
        s.runDialog = [this](frmParam& param) {
            recordAtDialog = mdlKes::SettingsRecord;
            param.Form_Load();
            if (editDialog)
                editDialog(param);
            goTime = counter.Peek();
            param.cmdOk_Click();
        };
        s.showMessage = [this](const std::string& title, const std::string& text) {
            messages.push_back(title + "|" + text);
        };
        s.runGame = [this](os::StartupClock&) {
            RideView view;
            view.mode = mdlKes::Engine->CurrentMode;
            view.antiAlias = mdlKes::Engine->CurrentAntiAlias;
            view.windowed = IsTrue(mdlKes::Engine->CurrentWindowed);
            rides.push_back(view);
        };
        s.eventPump = [] {};
        return s;
    }

    void Run() { StartApplication(Services()); }

    TempDir dir;
    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    std::shared_ptr<testkit::ScriptedKeyboard> keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    std::shared_ptr<testkit::ScriptedMouse> mouse = std::make_shared<testkit::ScriptedMouse>();
    SteppingCounter counter;
    std::vector<std::int64_t> createTimes;
    std::int64_t goTime = -1;
    std::function<void(frmParam&)> editDialog;
    SettingsRecord recordAtDialog;
    std::vector<std::string> messages;
    std::vector<RideView> rides;
};

std::string Message(const char* text)
{
    return std::string(kStartupTitle) + "|" + text;
}

void TypeSize(frmParam& param, const std::string& width, const std::string& height)
{
    param.txtResH = width;
    param.txtResH_Change();
    param.txtResV = height;
    param.txtResV_Change();
}

TEST_F(Startup, OnlyDefaultDatStartsTheRideAndLeavesConfigDatForLaterStarts)
{
    const SettingsRecord shipped = Record(1024, 768, D3DFMT_X8R8G8B8, 2);
    WriteData(kDefaultFileName, Bytes(shipped));

    Run();
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(rides[0].mode.Width, 1024);
    EXPECT_EQ(rides[0].antiAlias, 2);
    ASSERT_TRUE(DataExists(kConfigFileName));
    EXPECT_EQ(ReadData(kConfigFileName), Bytes(shipped));

    // The next start reads config.dat, not default.dat.
    const SettingsRecord saved = Record(800, 600, D3DFMT_R5G6B5, 0);
    WriteData(kConfigFileName, Bytes(saved));
    Run();
    ASSERT_EQ(rides.size(), 2u);
    EXPECT_EQ(Bytes(recordAtDialog), Bytes(saved));
    EXPECT_EQ(rides[1].mode.Width, 800);
    EXPECT_EQ(rides[1].mode.Format, D3DFMT_R5G6B5);
}

TEST_F(Startup, ShortConfigDatReadsMissingBytesAsZeroAndNeverDefaultDat)
{
    WriteData(kDefaultFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 2)));
    const std::vector<std::uint8_t> all = Bytes(Record(800, 600, D3DFMT_X8R8G8B8, 0));
    WriteData(kConfigFileName, std::vector<std::uint8_t>(all.begin(), all.begin() + 10));

    Run();
    std::vector<std::uint8_t> expected(sizeof(SettingsRecord), 0);
    std::copy(all.begin(), all.begin() + 10, expected.begin());
    EXPECT_EQ(Bytes(recordAtDialog), expected);
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_EQ(rides[0].mode.Width, 800);
    EXPECT_EQ(rides[0].mode.Height, 600);
    EXPECT_EQ(ReadData(kConfigFileName), expected) << "written back whole, the zeros included";
}

// A mode the adapter does not offer, or more anti-aliasing than it has: the first listed
// mode without anti-aliasing is used and saved. The typical adapter lists its modes
// smallest first, 32-bit before 16-bit: 640 x 480 X8R8G8B8 leads.
struct FallbackCase {
    const char* name;
    std::string width;
    std::string height;
    std::int32_t antiAlias;
};

TEST_F(Startup, UnusableRequestsFallBackToTheFirstModeWithoutAntiAliasingAndAreSaved)
{
    const FallbackCase cases[] = {
        {"a size the adapter does not list", "1000", "700", 0},
        {"more anti-aliasing than the adapter has", "1024", "768", 8},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        rides.clear();
        const SettingsRecord before = Record(1024, 768, D3DFMT_X8R8G8B8, c.antiAlias);
        WriteData(kConfigFileName, Bytes(before));
        editDialog = [&](frmParam& param) { TypeSize(param, c.width, c.height); };

        Run();
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].mode.Width, 640);
        EXPECT_EQ(rides[0].mode.Height, 480);
        EXPECT_EQ(rides[0].mode.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(rides[0].antiAlias, 0);

        SettingsRecord expected = before;
        expected.ScreenWidth = 640;
        expected.ScreenHeight = 480;
        expected.ScreenFormat = D3DFMT_X8R8G8B8;
        expected.AntiAliasLevel = 0;
        EXPECT_EQ(ReadData(kConfigFileName), Bytes(expected));
    }
}

// A ride in a window needs no display mode of its size, only a display at least as large;
// what does not fit falls back as a full-screen request does.
struct WindowedCase {
    const char* name;
    std::string width;
    std::string height;
    std::int32_t antiAlias;
    DisplayMode used;
    std::int32_t usedAntiAlias;
};

TEST_F(Startup, AWindowedRideTakesAnySizeTheDisplayCanHoldAndSavesIt)
{
    const WindowedCase cases[] = {
        {"a size no mode has", "1000", "700", 2, {1000, 700, D3DFMT_X8R8G8B8}, 2},
        {"wider than every mode", "1100", "700", 0, {640, 480, D3DFMT_X8R8G8B8}, 0},
        {"no size at all", "0", "0", 0, {640, 480, D3DFMT_X8R8G8B8}, 0},
        {"more anti-aliasing than the adapter has", "800", "600", 8, {640, 480, D3DFMT_X8R8G8B8}, 0},
    };
    for (const WindowedCase& c : cases) {
        SCOPED_TRACE(c.name);
        rides.clear();
        WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, c.antiAlias)));
        editDialog = [&](frmParam& param) { TypeSize(param, c.width, c.height); };
        StartupServices services = Services();
        services.windowed = true;

        StartApplication(services);
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_TRUE(rides[0].windowed);
        EXPECT_EQ(rides[0].mode.Width, c.used.Width);
        EXPECT_EQ(rides[0].mode.Height, c.used.Height);
        EXPECT_EQ(rides[0].antiAlias, c.usedAntiAlias);
        const SettingsRecord saved = FromBytes(ReadData(kConfigFileName));
        EXPECT_EQ(+saved.ScreenWidth, c.used.Width);
        EXPECT_EQ(+saved.ScreenHeight, c.used.Height);
        EXPECT_EQ(+saved.ScreenFormat, c.used.Format);
        EXPECT_EQ(+saved.AntiAliasLevel, c.usedAntiAlias);
    }
}

TEST_F(Startup, AnOfferedSizeTypedInTheDialogIsUsedAndSaved)
{
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 4)));
    editDialog = [](frmParam& param) { TypeSize(param, "800", "600"); };

    Run();
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_EQ(rides[0].mode.Width, 800);
    EXPECT_EQ(rides[0].mode.Height, 600);
    EXPECT_EQ(rides[0].antiAlias, 4);
    const SettingsRecord saved = FromBytes(ReadData(kConfigFileName));
    EXPECT_EQ(+saved.ScreenWidth, 800);
    EXPECT_EQ(+saved.ScreenHeight, 600);
    EXPECT_EQ(+saved.AntiAliasLevel, 4);
}

// Each display failure shows its own words and leaves config.dat as it was.
struct DisplayFailure {
    const char* name;
    std::function<void(testkit::AdapterScript&, testkit::ScriptedKeyboard&)> breakIt;
    const char* text;
};

TEST_F(Startup, AFailedDisplayInitialisationShowsItsTextAndLeavesConfigDatUntouched)
{
    const DisplayFailure failures[] = {
        {"no adapter", [](testkit::AdapterScript& s, testkit::ScriptedKeyboard&) { s.adapters.clear(); },
         kNoAdapterText},
        {"the capability query fails",
         [](testkit::AdapterScript& s, testkit::ScriptedKeyboard&) { s.adapters[0].capsFail = true; }, kNoAdapterText},
        {"textures below 256",
         [](testkit::AdapterScript& s, testkit::ScriptedKeyboard&) { s.adapters[0].caps.MaxTextureHeight = 128; },
         kNoAdapterText},
        {"no mode listed", [](testkit::AdapterScript& s, testkit::ScriptedKeyboard&) { s.adapters[0].modes.clear(); },
         kNoAdapterText},
        {"the keyboard cannot be acquired",
         [](testkit::AdapterScript&, testkit::ScriptedKeyboard& k) { k.RefuseAcquisition(true); }, kNoKeyboardText},
        {"the mode cannot be set", [](testkit::AdapterScript& s, testkit::ScriptedKeyboard&) { s.createFails = true; },
         kNoModeText},
    };
    // Longer than the record: the bytes after it must stay too.
    std::vector<std::uint8_t> before = Bytes(Record(1000, 700, D3DFMT_X8R8G8B8, 0));
    before.insert(before.end(), {1, 2, 3, 4});
    for (const DisplayFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        script = std::make_shared<testkit::AdapterScript>();
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        failure.breakIt(*script, *keyboard);
        messages.clear();
        rides.clear();
        WriteData(kConfigFileName, before);

        Run();
        EXPECT_TRUE(rides.empty());
        EXPECT_EQ(messages, std::vector<std::string> {Message(failure.text)});
        EXPECT_EQ(ReadData(kConfigFileName), before);
    }
}

TEST_F(Startup, NeitherFileShowsTheNoDataTextAndRunsNoDialog)
{
    bool dialogRan = false;
    StartupServices services = Services();
    services.runDialog = [&](frmParam&) { dialogRan = true; };

    StartApplication(services);
    EXPECT_EQ(messages, std::vector<std::string> {Message(kNoDataText)});
    EXPECT_FALSE(dialogRan);
    EXPECT_TRUE(rides.empty());
    EXPECT_FALSE(DataExists(kConfigFileName));
}

// An end asked from outside before the ride (a signal in the dialog, or in the second after
// "Go") ends the start-up there: no display change, no ride, no message, no record written.
TEST_F(Startup, AnEndAskedBeforeTheRideEndsWithoutARideAndWithoutWritingTheRecord)
{
    struct EndCase {
        const char* name;
        std::function<bool()> endRequested;
        bool waited;  // the second's wait after "Go" ran
    };
    const EndCase cases[] = {
        {"in the dialog", [] { return true; }, false},
        {"in the wait after Go", [this] { return goTime >= 0 && counter.Peek() > goTime; }, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        rides.clear();
        createTimes.clear();
        goTime = -1;
        WriteData(kDefaultFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
        StartupServices services = Services();
        services.endRequested = c.endRequested;

        StartApplication(services);
        EXPECT_TRUE(rides.empty());
        EXPECT_TRUE(createTimes.empty()) << "the display was set up";
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(DataExists(kConfigFileName));
        EXPECT_EQ(mdlKes::Param, nullptr);
        EXPECT_EQ(counter.Peek() - goTime >= kTicksPerSecond, c.waited);
    }
}

TEST_F(Startup, AtLeastOneSecondPassesBetweenGoAndTheModeChange)
{
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));

    Run();
    ASSERT_EQ(rides.size(), 1u);
    ASSERT_EQ(createTimes.size(), 1u);
    EXPECT_GE(createTimes[0] - goTime, kTicksPerSecond);
}

TEST_F(Startup, TheRideFindsTheDialogAndTheDevicesInTheModuleAndStartUpReleasesThem)
{
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
    bool sawEverything = false;
    StartupServices services = Services();
    services.runGame = [&](os::StartupClock&) {
        sawEverything = mdlKes::Engine != nullptr && mdlKes::Input != nullptr && mdlKes::Param != nullptr &&
                        mdlKes::Param->Hidden && keyboard->IsAcquired();
    };

    StartApplication(services);
    EXPECT_TRUE(sawEverything);
    EXPECT_EQ(mdlKes::Engine, nullptr);
    EXPECT_EQ(mdlKes::Input, nullptr);
    EXPECT_EQ(mdlKes::Param, nullptr);
}

}  // namespace
