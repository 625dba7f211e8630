// The start-up sequence run whole on a scripted adapter, scripted input devices and a
// counter that steps on every read: where the record comes from, the mode fallbacks,
// what is saved, the failure messages and the one-second wait before the mode change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/StartApplication.h"
#include "kit/device/forwarding_adapter_source.h"
#include "kit/device/scripted_adapter.h"
#include "kit/host/temp_dir.h"
#include "kit/input/scripted_input.h"
#include "kit/net/loopback.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/os/perf_counter.h"
#include "platform/os/startup_times.h"
#include "ride/mdlKes.h"
#include "settings/settings_record.h"
#include "settings/stations_file.h"
#include "stations/dialog_settings.h"
#include "stations/frmParam.h"

namespace {

// One second is 1000 ticks here, and a read of Now() adds one tick, so a one-second busy wait ends
// after about a thousand reads, whatever the speed of the machine.
constexpr std::int64_t kTicksPerSecond = 1000;

// Moves one tick on every read, so a busy wait on it ends after a known number of reads.
class SteppingCounter final : public os::PerformanceCounter {
public:
    std::int64_t Frequency() const override { return kTicksPerSecond; }
    // The interface makes Now() const, so the count it steps is mutable. The step comes before the
    // return: the first read gives 1, not 0.
    std::int64_t Now() const override { return ++m_now; }
    // Looks at the count without stepping it, so a test can note a time without adding to the wait
    // it is measuring.
    std::int64_t Peek() const { return m_now; }

private:
    mutable std::int64_t m_now = 0;
};

// The scripted source, noting the counter when a device is made (the mode change).
class TimedAdapterSource final : public testkit::ForwardingAdapterSource {
public:
    // The counter and the list are held by reference and must outlive this source; the fixture
    // owns both and outlives the start-up it runs.
    TimedAdapterSource(std::shared_ptr<testkit::AdapterScript> script, const SteppingCounter& counter,
                       std::vector<std::int64_t>& createTimes)
        : ForwardingAdapterSource(std::move(script)), m_counter(counter), m_createTimes(createTimes)
    { }

    std::unique_ptr<gfx::Device> CreateDevice(std::uint32_t a, gfx::WindowHandle w, std::uint32_t flags,
                                              const gfx::PresentParameters& p) override
    {
        // Noted before the call is forwarded, so an attempt that then fails is listed as well. An
        // empty list therefore means that no device was even asked for.
        m_createTimes.push_back(m_counter.Peek());
        return ForwardingAdapterSource::CreateDevice(a, w, flags, p);
    }

private:
    const SteppingCounter& m_counter;
    std::vector<std::int64_t>& m_createTimes;
};

// Builds a record from the four values the tests vary. The remaining ones are fixed and not zero,
// so a byte comparison fails if a field is lost between loading and saving.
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
    // One marked byte in the reserved area makes the whole-record comparisons fail if reserved
    // bytes are cleared or skipped on the way to the file.
    record.Reserved[13] = 0x5A;
    return record;
}

// Gives the record exactly as it lies in memory, which is also what the tests write as a data
// file. Comparing two of these covers every byte, the reserved ones included.
std::vector<std::uint8_t> Bytes(const SettingsRecord& record)
{
    std::vector<std::uint8_t> bytes(sizeof(record));
    std::memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

SettingsRecord FromBytes(const std::vector<std::uint8_t>& bytes)
{
    SettingsRecord record;
    // The smaller of the two sizes bounds the copy: a short file leaves the tail of the record as
    // it was initialised, and bytes beyond the record are ignored.
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
    return record;
}

// What the ride saw of the engine when it started.
struct RideView {
    // These values are copied while the ride runs, because start-up has cleared mdlKes::Engine by
    // the time it returns and a test could no longer ask it.
    DisplayMode mode {};
    // Starts at -1 because 0 is a real result, a ride without anti-aliasing.
    std::int32_t antiAlias = -1;
    bool windowed = false;
};

// Holds everything a start-up touches: a temporary data directory, the scripted devices, the
// counter and the lists that record what happened. A test writes its data files, changes the
// members it cares about, then calls Run(), or takes Services(), alters it and passes it to
// StartApplication itself.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data files of these tests live in this subdirectory. The test that puts a directory
        // in the place of config.dat needs it to exist already, since create_directory makes one
        // level only.
        std::filesystem::create_directories(dir.Path() / "3d-city");
        // The module's state is global, so it is pointed at this test's own directory here and
        // reset in TearDown; otherwise the next test in the process would inherit it.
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

    // The callbacks capture the fixture, not copies of its members, so a script, keyboard or flag
    // replaced after this call still counts as long as it is replaced before the callback runs.
    // The result must not outlive the fixture.
    StartupServices Services()
    {
        StartupServices s;
        // The script pointer is read when start-up asks for the source, so a loop can put in a new
        // script for each row.
        s.adapterSource = [this] { return std::make_unique<TimedAdapterSource>(script, counter, createTimes); };
        s.inputDevices = [this] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); };
        s.counter = &counter;
        // The user: looks, edits, then presses "Go" or closes the window.
        s.runDialog = [this](frmParam& param) {
            ++dialogsShown;
            // Taken before editDialog runs, so it shows the record as start-up handed it to the
            // dialog, without the changes a test types in.
            recordAtDialog = mdlKes::SettingsRecord;
            // An empty editDialog counts as false, and the user then accepts the dialog as it
            // stands.
            if (editDialog)
                editDialog(param);
            // Marks the end of the dialog just before "Go" or the close, so later counter values
            // can be measured from here. It is read with Peek() and costs no tick.
            goTime = counter.Peek();
            // Closing the window is not a way out of the start-up: the ride still follows, as
            // OnlyGoWritesStationsConfAndAStartWithoutTheDialogShowsNone checks.
            if (closeDialog)
                param.Form_Unload();
            else
                param.cmdOk_Click();
        };
        // Title and text are joined into one string, so a single comparison checks both. Message()
        // builds the expected value in the same form.
        s.showMessage = [this](const std::string& title, const std::string& text) {
            messages.push_back(title + "|" + text);
        };
        s.tell = [this](const std::string& line) { told.push_back(line); };
        // Stands in for the ride and returns at once, so start-up goes straight on to saving the
        // record and releasing the devices. The length of rides tells how often a ride began.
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

    // Services() is built anew for each call, so a test can start several times and change the
    // fixture in between.
    StartupResult Run() { return StartApplication(Services()); }

    TempDir dir;
    // Shared with the adapter source: a test edits it through this pointer before the start, and
    // the source works from the same object.
    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    std::shared_ptr<testkit::ScriptedKeyboard> keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    std::shared_ptr<testkit::ScriptedMouse> mouse = std::make_shared<testkit::ScriptedMouse>();
    // Never set back within a test, so after several starts only differences between two of its
    // values mean anything.
    SteppingCounter counter;
    std::vector<std::int64_t> createTimes;
    // Stays at -1 until the dialog has run, which lets a callback tell "before Go" from any real
    // time.
    std::int64_t goTime = -1;
    std::function<void(frmParam&)> editDialog;
    bool closeDialog = false;
    int dialogsShown = 0;
    SettingsRecord recordAtDialog;
    std::vector<std::string> messages;
    std::vector<std::string> told;  // the lines on standard error
    std::vector<RideView> rides;
};

std::string Message(const char* text)
{
    return std::string(kStartupTitle) + "|" + text;
}

// Enters a size as the user would: the text is put in the box first and the change handler called
// after it, so the handler finds the new text. Width and height go in one after the other, and the
// handler for the width runs while the old height is still there.
void TypeSize(frmParam& param, const std::string& width, const std::string& height)
{
    param.txtResH = width;
    param.txtResH_Change();
    param.txtResV = height;
    param.txtResV_Change();
}

// Two starts in one directory. The first finds default.dat alone and must leave a config.dat; the
// second finds both files with different contents, so the record it shows tells which one was
// read.
TEST_F(Startup, OnlyDefaultDatStartsTheRideAndLeavesConfigDatForLaterStarts)
{
    const SettingsRecord shipped = Record(1024, 768, D3DFMT_X8R8G8B8, 2);
    WriteData(kDefaultFileName, Bytes(shipped));

    EXPECT_EQ(Run(), StartupResult::Rode);
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(rides[0].mode.Width, 1024);
    EXPECT_EQ(rides[0].antiAlias, 2);
    ASSERT_TRUE(DataExists(kConfigFileName));
    // The request was usable and the dialog changed nothing, so the saved file must equal the
    // shipped one byte for byte.
    EXPECT_EQ(ReadData(kConfigFileName), Bytes(shipped));

    // The next start reads config.dat, not default.dat.
    const SettingsRecord saved = Record(800, 600, D3DFMT_R5G6B5, 0);
    WriteData(kConfigFileName, Bytes(saved));
    // default.dat still says 1024 x 768 here, so a dialog that shows 800 x 600 proves that
    // config.dat is preferred.
    Run();
    ASSERT_EQ(rides.size(), 2u);
    EXPECT_EQ(Bytes(recordAtDialog), Bytes(saved));
    EXPECT_EQ(rides[1].mode.Width, 800);
    EXPECT_EQ(rides[1].mode.Format, D3DFMT_R5G6B5);
}

// A truncated config.dat is still used rather than replaced: its missing tail counts as zeros,
// although a complete default.dat lies beside it.
TEST_F(Startup, ShortConfigDatReadsMissingBytesAsZeroAndNeverDefaultDat)
{
    WriteData(kDefaultFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 2)));
    const std::vector<std::uint8_t> all = Bytes(Record(800, 600, D3DFMT_X8R8G8B8, 0));
    // Ten bytes are enough to hold the whole width and height, which is why the ride below still
    // runs at 800 x 600.
    WriteData(kConfigFileName, std::vector<std::uint8_t>(all.begin(), all.begin() + 10));

    Run();
    // Ten bytes of the file followed by zeros up to the size of a record. The dialog must see
    // this, and the save must write it back at full length.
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
    // Width and height are strings because they are typed into the dialog's boxes; the
    // anti-aliasing level below goes into the stored record instead.
    std::string width;
    std::string height;
    std::int32_t antiAlias;
    const char* line;  // on standard error, naming what was asked and what is used
};

// Going back to the first mode is complete, not partial. 1024 x 768 is offered, but with level 8
// against a limit of 4 the ride gets 640 x 480 at level 0, not 1024 x 768 at level 4. The line
// names the lost size only when it differs from the one used, so the third case has no "instead
// of".
TEST_F(Startup, UnusableRequestsFallBackToTheFirstModeWithoutAntiAliasingAndAreSaved)
{
    const FallbackCase cases[] = {
        {"a size the adapter does not list", "1000", "700", 0,
         "kestrane: 1000 x 700 is not a mode of this display; riding at 640 x 480"},
        {"more anti-aliasing than the adapter has", "1024", "768", 8,
         "kestrane: anti-aliasing level 8 is more than this display offers (4); riding at 640 x 480 without "
         "anti-aliasing instead of 1024 x 768"},
        {"more anti-aliasing, at the first mode's own size", "640", "480", 8,
         "kestrane: anti-aliasing level 8 is more than this display offers (4); riding at 640 x 480 without "
         "anti-aliasing"},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        rides.clear();
        told.clear();
        // The stored size is 1024 x 768 in every case. The size asked for comes only from the
        // dialog, so the first case fails on what was typed, not on what was loaded.
        const SettingsRecord before = Record(1024, 768, D3DFMT_X8R8G8B8, c.antiAlias);
        WriteData(kConfigFileName, Bytes(before));
        // Holds the current row by reference, which is valid because the callback runs inside this
        // pass of the loop.
        editDialog = [&](frmParam& param) { TypeSize(param, c.width, c.height); };

        Run();
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].mode.Width, 640);
        EXPECT_EQ(rides[0].mode.Height, 480);
        EXPECT_EQ(rides[0].mode.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(rides[0].antiAlias, 0);
        EXPECT_EQ(told, std::vector<std::string> {c.line});

        // Starts from the stored record and replaces four fields, so the comparison also demands
        // that speed, view and the reserved bytes come through a fallback unchanged.
        SettingsRecord expected = before;
        expected.ScreenWidth = 640;
        expected.ScreenHeight = 480;
        expected.ScreenFormat = D3DFMT_X8R8G8B8;
        expected.AntiAliasLevel = 0;
        EXPECT_EQ(ReadData(kConfigFileName), Bytes(expected));
    }
}

TEST_F(Startup, AnOfferedSizeInAFormatTheAdapterLacksFallsBackWithBothFormatsNamed)
{
    std::vector<gfx::AdapterMode>& modes = script->adapters[0].modes;
    // With the 32-bit modes gone, 1024 x 768 is still offered in 16 bits, so the size alone is no
    // reason to refuse. The first mode left is 640 x 480 in R5G6B5, and the line has to name the
    // formats to make sense.
    std::erase_if(modes, [](const gfx::AdapterMode& m) { return m.Format == D3DFMT_X8R8G8B8; });
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));

    EXPECT_EQ(Run(), StartupResult::Rode);
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_EQ(rides[0].mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(told, std::vector<std::string> {"kestrane: 1024 x 768 in X8R8G8B8 (32 bits) is not a mode of this "
                                              "display; riding at 640 x 480 in R5G6B5 (16 bits)"});
}

// A ride in a window needs no display mode of its size, only a display at least as large;
// what does not fit falls back as a full-screen request does.
struct WindowedCase {
    const char* name;
    std::string width;
    std::string height;
    std::int32_t antiAlias;
    // Serves twice: as the size the ride must have and as what the saved record must hold.
    DisplayMode used;
    std::int32_t usedAntiAlias;
    const char* line;  // on standard error; none when the window is as asked
};

// The first case would fall back on a full screen but is kept in a window. 1100 x 700 fails on its
// width alone, and then both dimensions are replaced, not just the one that is too large. 0 x 0
// shows that a size must also be more than nothing. Too much anti-aliasing is refused as on a full
// screen.
TEST_F(Startup, AWindowedRideTakesAnySizeTheDisplayCanHoldAndSavesIt)
{
    const WindowedCase cases[] = {
        {"a size no mode has", "1000", "700", 2, {1000, 700, D3DFMT_X8R8G8B8}, 2, nullptr},
        {"wider than every mode",
         "1100",
         "700",
         0,
         {640, 480, D3DFMT_X8R8G8B8},
         0,
         "kestrane: a 1100 x 700 window does not fit on this display; riding in a 640 x 480 window"},
        {"no size at all",
         "0",
         "0",
         0,
         {640, 480, D3DFMT_X8R8G8B8},
         0,
         "kestrane: a 0 x 0 window does not fit on this display; riding in a 640 x 480 window"},
        {"more anti-aliasing than the adapter has",
         "800",
         "600",
         8,
         {640, 480, D3DFMT_X8R8G8B8},
         0,
         "kestrane: anti-aliasing level 8 is more than this display offers (4); riding at 640 x 480 without "
         "anti-aliasing instead of 800 x 600"},
    };
    for (const WindowedCase& c : cases) {
        SCOPED_TRACE(c.name);
        rides.clear();
        told.clear();
        WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, c.antiAlias)));
        editDialog = [&](frmParam& param) { TypeSize(param, c.width, c.height); };
        StartupServices services = Services();
        // The window is asked for through the services, not through the record, so it has to be
        // set for each start.
        services.windowed = true;

        StartApplication(services);
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_TRUE(rides[0].windowed);
        EXPECT_EQ(rides[0].mode.Width, c.used.Width);
        EXPECT_EQ(rides[0].mode.Height, c.used.Height);
        EXPECT_EQ(rides[0].antiAlias, c.usedAntiAlias);
        const SettingsRecord saved = FromBytes(ReadData(kConfigFileName));
        // The unary plus makes a temporary value of the field, so the reference parameters behind
        // the macro bind to that and not to the field inside the record.
        EXPECT_EQ(+saved.ScreenWidth, c.used.Width);
        EXPECT_EQ(+saved.ScreenHeight, c.used.Height);
        EXPECT_EQ(+saved.ScreenFormat, c.used.Format);
        EXPECT_EQ(+saved.AntiAliasLevel, c.usedAntiAlias);
        // The two branches are needed because a std::string must not be built from a null pointer.
        // A row without a line demands that nothing was told.
        EXPECT_EQ(told, c.line ? std::vector<std::string> {c.line} : std::vector<std::string> {});
    }
}

// The counterpart of the fallbacks: the size is listed and level 4 is just within the adapter's
// limit of 4, so both are kept. The level comes from the file and must survive the change of size.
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
    // Receives the new script and keyboard of the row and damages one of them before the start.
    std::function<void(testkit::AdapterScript&, testkit::ScriptedKeyboard&)> breakIt;
    const char* text;
};

// Failures are tried one at a time on an otherwise working set-up. The first four, from a missing
// adapter to an empty mode list, share one text, while the keyboard and the mode change have their
// own. In each of them no ride starts and exactly one message appears.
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
    // A save that cut the file to the size of a record would lose these four bytes. The stored
    // 1000 x 700 helps as well: it is not a listed mode, so writing the fallback size would change
    // the file too.
    before.insert(before.end(), {1, 2, 3, 4});
    for (const DisplayFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        // A new script and keyboard for each row, so the damage done for one failure cannot cause
        // the next. They must be in place before breakIt, which edits them.
        script = std::make_shared<testkit::AdapterScript>();
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        failure.breakIt(*script, *keyboard);
        messages.clear();
        rides.clear();
        WriteData(kConfigFileName, before);

        EXPECT_EQ(Run(), StartupResult::Failed);
        EXPECT_TRUE(rides.empty());
        EXPECT_EQ(messages, std::vector<std::string> {Message(failure.text)});
        EXPECT_EQ(ReadData(kConfigFileName), before);
    }
}

TEST_F(Startup, NeitherFileShowsTheNoDataTextAndRunsNoDialog)
{
    bool dialogRan = false;
    StartupServices services = Services();
    // Takes the place of the fixture's dialog, so dialogsShown does not count here and a local
    // flag tells whether it ran.
    services.runDialog = [&](frmParam&) { dialogRan = true; };

    EXPECT_EQ(StartApplication(services), StartupResult::Failed);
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
    // The first request is true from the start. The second turns true one tick after "Go", yet the
    // whole second is still expected to pass before the start-up ends. Its goTime >= 0 test
    // matters: before the dialog ends goTime is -1, so even a counter at 0 would be greater and
    // the end would be asked too early.
    const EndCase cases[] = {
        {"in the dialog", [] { return true; }, false},
        {"in the wait after Go", [this] { return goTime >= 0 && counter.Peek() > goTime; }, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        rides.clear();
        createTimes.clear();
        // Without this the second case would compare the counter with the "Go" of the first run
        // and be true before its own dialog.
        goTime = -1;
        // Only default.dat is written, so a config.dat found afterwards can only come from a save.
        WriteData(kDefaultFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
        StartupServices services = Services();
        services.endRequested = c.endRequested;

        EXPECT_EQ(StartApplication(services), StartupResult::Ended) << "no failure: the process ends with 0";
        EXPECT_TRUE(rides.empty());
        EXPECT_TRUE(createTimes.empty()) << "the display was set up";
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(DataExists(kConfigFileName));
        EXPECT_EQ(mdlKes::Param, nullptr);
        // With goTime at 5, for example, the counter must have reached at least 1005 where the
        // wait ran, and must still be below that where the end was asked in the dialog.
        EXPECT_EQ(counter.Peek() - goTime >= kTicksPerSecond, c.waited);
    }
}

TEST_F(Startup, AtLeastOneSecondPassesBetweenGoAndTheModeChange)
{
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));

    Run();
    ASSERT_EQ(rides.size(), 1u);
    // Exactly one device is made in a start without failures. The check stops the test before the
    // list is indexed below.
    ASSERT_EQ(createTimes.size(), 1u);
    EXPECT_GE(createTimes[0] - goTime, kTicksPerSecond);
}

// The module's pointers are valid only during the ride, so they are looked at from inside runGame
// and again once start-up has returned.
TEST_F(Startup, TheRideFindsTheDialogAndTheDevicesInTheModuleAndStartUpReleasesThem)
{
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
    bool sawEverything = false;
    StartupServices services = Services();
    services.runGame = [&](os::StartupClock&) {
        // The null checks come first, so Param->Hidden is not reached through a null pointer. The
        // flag also stays false if the ride never runs, and the test then fails.
        sawEverything = mdlKes::Engine != nullptr && mdlKes::Input != nullptr && mdlKes::Param != nullptr &&
                        mdlKes::Param->Hidden && keyboard->IsAcquired();
    };

    StartApplication(services);
    EXPECT_TRUE(sawEverything);
    EXPECT_EQ(mdlKes::Engine, nullptr);
    EXPECT_EQ(mdlKes::Input, nullptr);
    EXPECT_EQ(mdlKes::Param, nullptr);
}

// ---- stations.conf and a start without the dialog --------------------------------------

TEST_F(Startup, AnUnreadableRecordFailsWithALineOnStandardErrorAndNoDialog)
{
    // A directory with the name of config.dat exists but cannot be read as a file. The good
    // default.dat written next shows that an unreadable config.dat is a failure and not a reason
    // to fall back.
    std::filesystem::create_directory(dir / "3d-city" / kConfigFileName);
    WriteData(kDefaultFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));

    EXPECT_EQ(Run(), StartupResult::Failed);
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_TRUE(messages.empty()) << "this one has no box";
    EXPECT_EQ(told, std::vector<std::string> {"kestrane: " + (dir / "3d-city" / kConfigFileName).string() +
                                              " cannot be read; Kestrane will exit now."});
}

// The dialog as the user finds it: stations.conf first, the command line over it. The
// sockets sit on port 666 of the test's own loopback subnet.
TEST_F(Startup, TheDialogShowsStationsConfWithTheCommandLineOverIt)
{
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(1), frmParam::kStationPort);
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
    // Each station has its own host number, N 1, S 2, E 3 and W 4, so the address the socket is
    // bound to tells which station was chosen.
    const std::string file = "station = E\nnetwork = on\naddress.N = " + subnet.Host(1) +
                             "\naddress.S = " + subnet.Host(2) + "\naddress.E = " + subnet.Host(3) +
                             "\naddress.W = " + subnet.Host(4) + "\n";

    struct Case {
        const char* what;
        // An empty optional means the command line did not give the value, and what the file says
        // stands.
        std::optional<char> station;  // given on the command line
        std::optional<std::string> west;
        std::optional<stations::ScreenSize> size;
        std::string mode;
        int boundHost;
        std::string westBox;
        std::int32_t width;
    };
    // In the second row S replaces the file's E, so host 2 is bound instead of host 3, and host 9
    // replaces host 4 for West; the width stays at the stored 1024. In the third row only the size
    // is given, so the station and the addresses still come from the file.
    const Case cases[] = {
        {"the file alone", std::nullopt, std::nullopt, std::nullopt, "E", 3, subnet.Host(4), 1024},
        {"a station and an address given", 'S', subnet.Host(9), std::nullopt, "S", 2, subnet.Host(9), 1024},
        {"a size given", std::nullopt, std::nullopt, stations::ScreenSize {800, 600}, "E", 3, subnet.Host(4), 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rides.clear();
        // Each start's "Go" rewrites it.
        WriteData(kStationsFileName, std::vector<std::uint8_t>(file.begin(), file.end()));
        struct Seen {
            std::string mode, westBox, bound;
            int network = -1;
            std::int32_t width = 0;
        } seen;
        editDialog = [&](frmParam& param) {
            // Read while the dialog is open, because the form and its socket do not outlast the
            // start-up. The width in the record shows that a given size is applied before the
            // dialog, not after it.
            seen = {param.sMode_P, param.txtIP_W, param.Winsock1.BoundAddress(), param.chknetValue,
                    mdlKes::SettingsRecord.ScreenWidth};
        };
        StartupServices services = Services();
        services.given.stations.station = c.station;
        // Index 3 is West; the addresses are kept in the order North, South, East, West.
        services.given.stations.addresses[3] = c.west;
        services.given.size = c.size;

        EXPECT_EQ(StartApplication(services), StartupResult::Rode);
        EXPECT_EQ(seen.mode, c.mode);
        EXPECT_EQ(seen.bound, subnet.Host(c.boundHost)) << "bound by the station's Set";
        EXPECT_EQ(seen.westBox, c.westBox);
        EXPECT_EQ(seen.network, 1);
        EXPECT_EQ(seen.width, c.width);
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].mode.Width, c.width);
        // The list is not cleared between the rows, so this covers the starts before this one too.
        EXPECT_TRUE(told.empty());
    }
}

// Only "Go" writes stations.conf: a closed dialog and a start without the dialog do not;
// the ride and the record's save go on in every case.
TEST_F(Startup, OnlyGoWritesStationsConfAndAStartWithoutTheDialogShowsNone)
{
    struct Case {
        const char* what;
        bool noDialog;
        bool close;
        bool written;
    };
    // A closed window and "Go" both lead to a ride, so only the last column tells them apart.
    // Without a dialog the edits below never run and nothing is written either.
    const Case cases[] = {
        {"Go", false, false, true},
        {"the window closed", false, true, false},
        {"no dialog", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rides.clear();
        dialogsShown = 0;
        // Removed before each start; otherwise the file written by the "Go" row would make the
        // later rows look as if they had written one.
        std::filesystem::remove(dir / "3d-city" / kStationsFileName);
        WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
        closeDialog = c.close;
        editDialog = [](frmParam& param) {
            param.txtIP_S = "10.1.2.3";
            // The user picks South although the command line gave West. The file must then say S:
            // the choice in the dialog is what is written.
            param.opt_S_Click();
            param.chknetValue = 1;
            param.chknet_Click();
        };
        StartupServices services = Services();
        services.noDialog = c.noDialog;
        services.given.stations.station = 'W';
        services.given.size = stations::ScreenSize {800, 600};

        EXPECT_EQ(StartApplication(services), StartupResult::Rode);
        EXPECT_EQ(dialogsShown, c.noDialog ? 0 : 1);
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].mode.Width, 800) << "the size given reaches the ride";
        EXPECT_EQ(FromBytes(ReadData(kConfigFileName)).ScreenWidth, 800) << "the record is saved after the ride";
        EXPECT_EQ(DataExists(kStationsFileName), c.written);
        if (c.written) {
            const std::vector<std::uint8_t> bytes = ReadData(kStationsFileName);
            const std::string text(bytes.begin(), bytes.end());
            // The North address was never touched and is written with its default, next to the
            // typed South. A search is used, so only these lines are fixed and the text around
            // them is free.
            EXPECT_NE(text.find("station = S\nnetwork = on\naddress.N = 192.168.0.1\naddress.S = 10.1.2.3\n"),
                      std::string::npos)
                << text;
        }
    }
}

// Damage in stations.conf never stops the start. Each bad line is told with its number and
// skipped, and the value it was meant to set keeps its default: 999 is above 255, so South stays
// 192.168.0.2.
TEST_F(Startup, ADamagedStationsConfIsToldLineByLineAndTheDialogKeepsItsDefaults)
{
    WriteData(kConfigFileName, Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0)));
    const std::string file = "station = Q\naddress.S = 10.0.0.999\n\x01\x02\n";
    WriteData(kStationsFileName, std::vector<std::uint8_t>(file.begin(), file.end()));
    std::string mode, south;
    editDialog = [&](frmParam& param) {
        mode = param.sMode_P;
        south = param.txtIP_S;
    };

    EXPECT_EQ(Run(), StartupResult::Rode);
    const std::string name = "kestrane: " + (dir / "3d-city" / kStationsFileName).string();
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(told, (std::vector<std::string> {
                        name + ":1: \"Q\" is not a station (N, S, E or W); the station stays North",
                        name + ":2: \"10.0.0.999\" is not an address; South keeps 192.168.0.2",
                        name + ":3: holds control bytes; the line is ignored",
                    }));
    EXPECT_EQ(mode, "N");
    EXPECT_EQ(south, "192.168.0.2");
}

// Failed is what makes the process exit with 1; an end asked before the ride is no failure.
TEST_F(Startup, TheResultSaysWhetherTheStartUpFailed)
{
    struct Case {
        const char* what;
        // Changes the fixture just before the start, after the loop has given it a new script and
        // keyboard.
        std::function<void()> prepare;
        StartupResult result;
    };
    const std::vector<std::uint8_t> record = Bytes(Record(1024, 768, D3DFMT_X8R8G8B8, 0));
    const Case cases[] = {
        {"a ride", [&] { WriteData(kConfigFileName, record); }, StartupResult::Rode},
        {"no data", [] {}, StartupResult::Failed},
        {"no adapter",
         [&] {
             WriteData(kConfigFileName, record);
             script->adapters.clear();
         },
         StartupResult::Failed},
        {"no keyboard",
         [&] {
             WriteData(kConfigFileName, record);
             keyboard->RefuseAcquisition(true);
         },
         StartupResult::Failed},
        {"no mode",
         [&] {
             WriteData(kConfigFileName, record);
             script->createFails = true;
         },
         StartupResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row leaves a config.dat behind, and the "no data" row would ride on it if it
        // were not removed. No default.dat is written in this test.
        std::filesystem::remove(dir / "3d-city" / kConfigFileName);
        script = std::make_shared<testkit::AdapterScript>();
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        c.prepare();
        EXPECT_EQ(Run(), c.result);
    }
}

}  // namespace
