// The engine's adapter choice, mode list, capability report, device creation and reset,
// run against the scripted adapter source and its null-rendered devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/device/forwarding_adapter_source.h"
#include "kit/device/scripted_adapter.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

// Internal linkage at global scope, where the comparisons of std::vector look for it.
static bool operator==(const DisplayMode& a, const DisplayMode& b)
{
    // Compares the three fields one by one, so two modes that differ only in format are different
    // modes. The mode filter tests depend on that to tell 640 × 480 in format 22 from the same
    // size in format 23.
    return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format;
}

namespace {

using testkit::AdapterScript;
using testkit::ScriptedAdapter;

// Text for failure messages: each mode becomes width, height and format number, followed by a
// space, such as "640x480/22 ". An empty list gives an empty string.
std::string Describe(const std::vector<DisplayMode>& modes)
{
    std::string text;
    for (const DisplayMode& m : modes)
        text += std::to_string(m.Width) + "x" + std::to_string(m.Height) + "/" + std::to_string(m.Format) + " ";
    return text;
}

// Forwards to a scripted source and notes the formats the engine asks about, which the
// scripted source itself does not tell apart.
class FormatRecordingSource final : public testkit::ForwardingAdapterSource {
public:
    // The format list is borrowed, not owned. It must be alive during every check the engine makes
    // through this source.
    FormatRecordingSource(std::shared_ptr<AdapterScript> script, std::vector<std::int32_t>& formats)
        : ForwardingAdapterSource(std::move(script)), m_formats(formats)
    { }

    // Notes the format first and then passes the question on, so the engine still gets the
    // scripted answer and behaves as it would without the recording.
    bool CheckDeviceMultiSampleType(std::uint32_t a, std::int32_t format, bool windowed, std::int32_t s) override
    {
        m_formats.push_back(format);
        return ForwardingAdapterSource::CheckDeviceMultiSampleType(a, format, windowed, s);
    }
    // Notes the adapter format and the render target format but leaves the depth format out. A
    // depth format is never the display format, so noting it would spoil the comparison in which
    // all recorded formats must be equal.
    bool CheckDepthStencilMatch(std::uint32_t a, std::int32_t af, std::int32_t rf, std::int32_t df) override
    {
        m_formats.push_back(af);
        m_formats.push_back(rf);
        return ForwardingAdapterSource::CheckDepthStencilMatch(a, af, rf, df);
    }

private:
    std::vector<std::int32_t>& m_formats;
};

// Logs what the registry asks of it, with the reset count of the device at that moment.
class ResetWitness : public RegisteredObject {
public:
    explicit ResetWitness(std::vector<std::string>& log) : m_log(log) { }
    void StoreData() override
    {
        // Throws before anything is logged, so a failed store leaves no entry behind.
        if (throwOnStore)
            throw std::runtime_error("store failed");
        Log("store");
    }
    void Cleanup() override
    {
        // Reads the global device, so it can only run while a device exists. The text records
        // whether stage 0 still holds a texture at the moment the registry asks for the cleanup.
        Log(Device->GetTexture(0) == nullptr ? "cleanup(no texture bound)" : "cleanup(texture bound)");
    }
    void ReStoreData() override { Log("restore"); }
    // Must point to a live counter before the registry makes its first call, because Log
    // dereferences it without a check. Watch sets it ahead of the registration for this reason.
    std::uint32_t* resetCount = nullptr;
    bool throwOnStore = false;

private:
    // Joins the event and the current reset count, for example "store@0" and later "restore@1".
    // Comparing the numbers shows on which side of a reset the call came.
    void Log(const std::string& what) { m_log.push_back(what + "@" + std::to_string(*resetCount)); }
    std::vector<std::string>& m_log;
};

constexpr DisplayMode k800 {800, 600, D3DFMT_X8R8G8B8};
constexpr DisplayMode k1024 {1024, 768, D3DFMT_X8R8G8B8};

// One engine over one scripted adapter, with neither Initialize nor SetRes called yet. Tests
// change the script through adapter() first and then call Init or Start, so that the engine sees
// the changed values.
struct EngineDevice : ::testing::Test {
    EngineDevice()
    {
        script->adapters.push_back(AdapterScript::TypicalAdapter());
        // The factory captures its own shared pointer to the script, and each call builds a new
        // source over that same script. Counters and changes to the script therefore carry over
        // when a test initializes the engine again.
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
    }
    // A reference into the vector of adapters: adding an adapter may move the elements and leave
    // an older reference dangling, so fetch it again after a push_back.
    ScriptedAdapter& adapter() { return script->adapters[0]; }
    bool Init() { return IsTrue(engine.Initialize(nullptr)); }
    // Takes the whole way to a device: Initialize, then SetRes. If Initialize fails, SetRes is not
    // tried and the result is false.
    bool Start(DisplayMode mode = k800, std::int32_t antiAlias = 0, Bool16 windowed = kFalse16)
    {
        return Init() && IsTrue(engine.SetRes(&mode, antiAlias, windowed));
    }
    bool SetRes(DisplayMode mode, std::int32_t antiAlias = 0, Bool16 windowed = kFalse16)
    {
        return IsTrue(engine.SetRes(&mode, antiAlias, windowed));
    }
    // Dereferences the renderer of the last device made, so call it only after a SetRes that has
    // created a device.
    gfx::NullRenderer& renderer() { return *script->lastRenderer; }
    // A witness registered as `type`: it notes each call of the registry in `log`.
    ResetWitness& Watch(std::int32_t type)
    {
        // The fixture holds one witness at a time. A second emplace would destroy the first while
        // the registry might still point to it, so unregister the old one before watching again.
        ResetWitness& watching = watched.emplace(log);
        watching.resetCount = &renderer().resetCount;
        engine.RegisterObject(&watching, type);
        return watching;
    }

    std::shared_ptr<AdapterScript> script = std::make_shared<AdapterScript>();
    // Declared before the log and the witness, so it is destroyed after them. A witness still
    // registered at the end of a test would leave the engine with a pointer to a dead object,
    // which is why the tests unregister theirs as the last step.
    cls3dEngine engine;
    std::vector<std::string> log;
    std::optional<ResetWitness> watched;
};

// A typical adapter with just two properties varied. Both capability fields are overwritten as a
// whole, so no other interval or device capability of the typical adapter remains.
ScriptedAdapter AdapterWith(bool presents, bool hardwareTnL)
{
    ScriptedAdapter adapter = AdapterScript::TypicalAdapter();
    adapter.caps.PresentationIntervals = presents ? D3DPRESENT_INTERVAL_ONE : 0;
    adapter.caps.DevCaps = hardwareTnL ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
    return adapter;
}

}  // namespace

// ---- Initialize: the adapter choice ----

namespace {

// When initializes is false, adapter is the -1 that the engine must still report, and flags is not
// looked at.
struct AdapterChoiceCase {
    const char* name;
    std::vector<std::pair<bool, bool>> adapters;  // (can present, hardware T&L)
    bool initializes;
    std::int32_t adapter;
    std::uint32_t flags;
};

class AdapterChoice : public ::testing::TestWithParam<AdapterChoiceCase> { };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it, a failing case would be printed as raw bytes instead of its name.
void PrintTo(const AdapterChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

}  // namespace

// Two rules decide the choice: an adapter with hardware T&L beats one without, and among equals
// the later one wins. With T&L only on the middle one of three, the third does not displace it and
// the result is 1; with T&L on both of two, the second wins and the result is again 1.
TEST_P(AdapterChoice, LastPresentingAdapterWinsWithHardwareTnLPreferred)
{
    const AdapterChoiceCase& c = GetParam();
    auto script = std::make_shared<AdapterScript>();
    for (auto [presents, tnl] : c.adapters)
        script->adapters.push_back(AdapterWith(presents, tnl));
    cls3dEngine engine;
    engine.UseAdapterSource([script] { return std::make_unique<testkit::ScriptedAdapterSource>(script); });

    ASSERT_EQ(IsTrue(engine.Initialize(nullptr)), c.initializes);
    EXPECT_EQ(engine.Adapter, c.adapter);
    // Without a usable adapter there is nothing to create a device on, so the remaining checks
    // apply only to the rows that initialize.
    if (!c.initializes)
        return;
    EXPECT_EQ(engine.VertexProcessing, c.flags);
    // The choice must also reach the platform: the device has to be created on the chosen adapter
    // and with the same flags that the engine reports.
    ASSERT_TRUE(IsTrue(engine.SetRes(&k800, 0, kFalse16)));
    EXPECT_EQ(script->lastAdapter, std::uint32_t(c.adapter));
    EXPECT_EQ(script->lastBehaviorFlags, c.flags);
}

// In the last two columns, 64 goes with a chosen adapter that has hardware T&L and 32 with one
// that has not. The rows that fail carry 0, which is not compared.
INSTANTIATE_TEST_SUITE_P(
    Engine, AdapterChoice,
    ::testing::Values(AdapterChoiceCase {"FirstHasTnL", {{true, true}, {true, false}}, true, 0, 64},
                      AdapterChoiceCase {"NeitherHasTnL", {{true, false}, {true, false}}, true, 1, 32},
                      AdapterChoiceCase {"TnLInTheMiddle", {{true, false}, {true, true}, {true, false}}, true, 1, 64},
                      AdapterChoiceCase {"LastOfTwoWithTnL", {{true, true}, {true, true}}, true, 1, 64},
                      // An adapter that cannot present does not count, whatever it can do.
                      AdapterChoiceCase {"TnLButCannotPresent", {{false, true}, {true, false}}, true, 1, 32},
                      AdapterChoiceCase {"NoneCanPresent", {{false, true}, {false, false}}, false, -1, 0},
                      AdapterChoiceCase {"NoAdapters", {}, false, -1, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EngineDevice, InitializeFailsWithoutAnAdapterSource)
{
    // Replaces the factory given by the fixture with one that yields a null source, so Initialize
    // has to cope with having no source at all.
    engine.UseAdapterSource([] { return std::unique_ptr<gfx::AdapterSource>(); });
    EXPECT_FALSE(Init());
    EXPECT_EQ(Direct3DObject, nullptr);
    EXPECT_FALSE(IsTrue(engine.SetRes(&k800, 0, kFalse16))) << "no adapter, no device";
    EXPECT_EQ(Device, nullptr);
}

TEST_F(EngineDevice, InitializeFailsWhenCapabilitiesCannotBeRead)
{
    script->adapters.push_back(AdapterScript::TypicalAdapter());
    // The first adapter is fully usable, yet one unreadable adapter makes the whole Initialize
    // fail. No choice is kept from the part that was read, so the adapter stays -1.
    script->adapters[1].capsFail = true;
    EXPECT_FALSE(Init());
    EXPECT_EQ(engine.Adapter, -1);
}

TEST_F(EngineDevice, InitializeStartsAfreshAfterARide)
{
    ASSERT_TRUE(Start());
    // Moves two fields away from their initial values, so that the checks after the second
    // Initialize can tell a real reset from fields that were never touched.
    engine.MaxLightIndex = 4;
    engine.ShadowActive = kTrue16;
    ASSERT_TRUE(Init());
    EXPECT_EQ(Device, nullptr) << "a new Initialize releases the old device";
    EXPECT_EQ(engine.MaxLightIndex, -1);
    EXPECT_FALSE(IsTrue(engine.ShadowActive));
    EXPECT_EQ(engine.GetDefaultMaterial().Diffuse.a, 1.0f);
}

// ---- GetPossibleRes ----

namespace {

struct ModeFilterCase {
    const char* name;
    bool allowBelow640;
    bool allowUnusual;
    bool allow32bpp;
    std::vector<DisplayMode> expected;
};

class ModeFilter : public EngineDevice, public ::testing::WithParamInterface<ModeFilterCase> { };

void PrintTo(const ModeFilterCase& c, std::ostream* os)
{
    *os << c.name;
}

}  // namespace

// The result must keep the order in which the adapter lists its modes. A mode takes the place of
// its first appearance, and later repeats are dropped.
TEST_P(ModeFilter, ListsEachAcceptableModeOnceInThePlatformsOrder)
{
    const ModeFilterCase& c = GetParam();
    // DisplayMode has no refresh rate, so 640 × 480 in X8R8G8B8 at 60, 85 and 100 Hz becomes one
    // entry. Both 800 × 600 modes are in formats that are not listed under any choice, so that
    // size is missing from every expected list.
    adapter().modes = {
        {320, 240, 60, D3DFMT_X8R8G8B8},  {640, 480, 60, D3DFMT_X8R8G8B8},  {640, 480, 85, D3DFMT_X8R8G8B8},
        {640, 480, 60, D3DFMT_R5G6B5},    {700, 400, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X1R5G5B5},
        {800, 600, 60, D3DFMT_A8R8G8B8},  {1152, 864, 60, D3DFMT_X8R8G8B8}, {1280, 960, 60, D3DFMT_R5G6B5},
        {1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 100, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8},
    };
    ASSERT_TRUE(Init());
    const DisplayMode* list = nullptr;
    const std::int32_t n =
        engine.GetPossibleRes(ToBool16(c.allowBelow640), ToBool16(c.allowUnusual), ToBool16(c.allow32bpp), list);
    ASSERT_EQ(std::size_t(n), c.expected.size());
    ASSERT_NE(list, nullptr);
    // The caller copies n records of 12 bytes from the address at once.
    std::vector<DisplayMode> copied(static_cast<std::size_t>(n));
    std::memcpy(copied.data(), list, std::size_t(n) * 12);
    EXPECT_EQ(copied, c.expected) << Describe(copied);
}

// 700 × 400 needs both permissions: it is missing when only small modes or only unusual ones are
// allowed, and appears when both are. 1152 × 864 and 1280 × 960 depend on the second flag alone,
// while 1024 × 768 and 640 × 480 are in every list.
INSTANTIATE_TEST_SUITE_P(
    Engine, ModeFilter,
    ::testing::Values(
        ModeFilterCase {"StartUpChoice", false, false, true, {{640, 480, 22}, {640, 480, 23}, {1024, 768, 22}}},
        // 32-bit modes are listed even when not asked for.
        ModeFilterCase {"Without32bpp", false, false, false, {{640, 480, 22}, {640, 480, 23}, {1024, 768, 22}}},
        ModeFilterCase {
            "Below640", true, false, true, {{320, 240, 22}, {640, 480, 22}, {640, 480, 23}, {1024, 768, 22}}},
        // 700 × 400 is wide enough but too low.
        ModeFilterCase {"Unusual",
                        false,
                        true,
                        true,
                        {{640, 480, 22}, {640, 480, 23}, {1152, 864, 22}, {1280, 960, 23}, {1024, 768, 22}}},
        ModeFilterCase {"Everything",
                        true,
                        true,
                        true,
                        {{320, 240, 22},
                         {640, 480, 22},
                         {640, 480, 23},
                         {700, 400, 22},
                         {1152, 864, 22},
                         {1280, 960, 23},
                         {1024, 768, 22}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EngineDevice, GetPossibleResIsZeroWithoutAcceptableModes)
{
    // Each mode fails for its own reason: the first two have formats that are not listed, and 512
    // × 384 is an unusual size. Small modes are allowed in these calls, so its width is not what
    // rules it out.
    adapter().modes = {{800, 600, 60, D3DFMT_X1R5G5B5}, {1024, 768, 60, D3DFMT_A8R8G8B8}, {512, 384, 60, 22}};
    const DisplayMode* list = nullptr;
    EXPECT_EQ(engine.GetPossibleRes(kTrue16, kFalse16, kTrue16, list), 0) << "before Initialize";
    ASSERT_TRUE(Init());
    EXPECT_EQ(engine.GetPossibleRes(kTrue16, kFalse16, kTrue16, list), 0);
}

TEST_F(EngineDevice, GetPossibleResRefillsTheListOnEveryCall)
{
    ASSERT_TRUE(Init());
    const DisplayMode* list = nullptr;
    const std::int32_t first = engine.GetPossibleRes(kFalse16, kFalse16, kTrue16, list);
    // Changes the script after Initialize and without a second one. The next call must read the
    // modes again, and the two that remain differ only in refresh rate, so they count as one.
    adapter().modes.resize(2);  // 640 × 480 X8R8G8B8 at 60 and 85 Hz
    EXPECT_EQ(engine.GetPossibleRes(kFalse16, kFalse16, kTrue16, list), 1);
    EXPECT_GT(first, 1);
    EXPECT_EQ(list[0], (DisplayMode {640, 480, 22}));
}

// ---- GetPossibleCaps ----

namespace {

struct AntiAliasCase {
    std::vector<std::int32_t> supported;
    std::int32_t expected;
};

// Builds a test name part such as "_2_4", or "_none" for an empty list. GoogleTest allows only
// letters, digits and underscores in these names, and they must be unique within a suite.
std::string CountsName(const std::vector<std::int32_t>& values)
{
    std::string name;
    for (std::int32_t v : values)
        name += "_" + std::to_string(v);
    return name.empty() ? "_none" : name;
}

class MaxAntiAlias : public EngineDevice, public ::testing::WithParamInterface<AntiAliasCase> { };

void PrintTo(const AntiAliasCase& c, std::ostream* os)
{
    *os << CountsName(c.supported);
}

}  // namespace

// The search starts at 2 and stops at the first count that is refused. With 2 and 8 supported, 2
// passes and 4 fails, so the answer is 2 and the 8 does not count. With only 4 supported, the
// first step already fails and the answer is 0.
TEST_P(MaxAntiAlias, DoublesFromTwoWhileEachCountPasses)
{
    adapter().sampleCounts = GetParam().supported;
    ASSERT_TRUE(Init());
    EngineCaps caps {};
    ASSERT_TRUE(IsTrue(engine.GetPossibleCaps(D3DFMT_X8R8G8B8, kFalse16, &caps)));
    EXPECT_EQ(caps.MaxAntiAlias, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, MaxAntiAlias,
                         ::testing::Values(AntiAliasCase {{2, 4}, 4}, AntiAliasCase {{2}, 2},
                                           AntiAliasCase {{4}, 0},  // 4 without 2 counts for nothing
                                           AntiAliasCase {{2, 4, 8}, 8}, AntiAliasCase {{2, 8}, 2},
                                           AntiAliasCase {{}, 0}),
                         [](const auto& row) { return "Supports" + CountsName(row.param.supported); });

namespace {

struct CapsCase {
    const char* name;
    std::uint32_t rasterCaps;
    std::uint32_t stencilCaps;
    std::vector<std::int32_t> depthFormats;
    std::uint32_t maxAnisotropy;
    std::uint32_t shadeCaps;
    EngineCaps expected;  // MaxAntiAlias and texture sizes are checked apart
};

class CapsReport : public EngineDevice, public ::testing::WithParamInterface<CapsCase> { };

void PrintTo(const CapsCase& c, std::ostream* os)
{
    *os << c.name;
}

}  // namespace

TEST_P(CapsReport, FlagsFollowTheAdapter)
{
    const CapsCase& c = GetParam();
    // The script has to be complete before Init, since the capabilities are read while the engine
    // initializes.
    adapter().caps.RasterCaps = c.rasterCaps;
    adapter().caps.StencilCaps = c.stencilCaps;
    adapter().caps.MaxAnisotropy = c.maxAnisotropy;
    adapter().caps.ShadeCaps = c.shadeCaps;
    adapter().depthFormats = c.depthFormats;
    ASSERT_TRUE(Init());
    EngineCaps caps {};
    ASSERT_TRUE(IsTrue(engine.GetPossibleCaps(D3DFMT_R5G6B5, kFalse16, &caps)));
    EXPECT_EQ(caps.HasAnisotropy, c.expected.HasAnisotropy);
    EXPECT_EQ(caps.HasZFog, c.expected.HasZFog);
    EXPECT_EQ(caps.HasStencilShadow, c.expected.HasStencilShadow);
    EXPECT_EQ(caps.HasZBias, c.expected.HasZBias);
    EXPECT_EQ(caps.HasSpecularGouraud, c.expected.HasSpecularGouraud);
}

constexpr std::uint32_t kZBias = D3DPRASTERCAPS_ZBIAS;
constexpr std::uint32_t kDecr = D3DSTENCILCAPS_DECR;
constexpr Bool16 T = kTrue16;
constexpr Bool16 F = kFalse16;

// In the expected records the three zeros are the fields checked elsewhere. Of the five flags
// after them, the first is anisotropy, the third stencil shadow and the fourth z-bias. Stencil
// shadow needs three things at once: z-bias, a matching depth format with stencil bits, and the
// decrement operation. Several rows take away just one of them.
INSTANTIATE_TEST_SUITE_P(
    Engine, CapsReport,
    ::testing::Values(CapsCase {"Everything",
                                kZBias | D3DPRASTERCAPS_ZFOG,
                                kDecr,
                                {D3DFMT_D24S8},
                                16,
                                D3DPSHADECAPS_SPECULARGOURAUDRGB,
                                {0, 0, 0, T, T, T, T, T}},
                      // Without z-bias neither flag is set, whatever stencil the adapter has.
                      CapsCase {"NoZBias", 0, kDecr, {D3DFMT_D24S8}, 16, 0, {0, 0, 0, T, F, F, F, F}},
                      CapsCase {"ZBiasOnlyD16", kZBias, kDecr, {D3DFMT_D16}, 2, 0, {0, 0, 0, T, F, F, T, F}},
                      CapsCase {"ZBiasD24X4S4", kZBias, kDecr, {D3DFMT_D24X4S4}, 2, 0, {0, 0, 0, T, F, T, T, F}},
                      CapsCase {"ZBiasD15S1", kZBias, kDecr, {D3DFMT_D15S1}, 2, 0, {0, 0, 0, T, F, T, T, F}},
                      CapsCase {"StencilCannotDecrement", kZBias, 0, {D3DFMT_D24S8}, 2, 0, {0, 0, 0, T, F, F, T, F}},
                      // One sample of anisotropy is no anisotropy.
                      CapsCase {"AnisotropyOne", kZBias, kDecr, {D3DFMT_D24S8}, 1, 0, {0, 0, 0, F, F, T, T, F}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EngineDevice, CapsReportTextureLimitsAsFloats)
{
    adapter().caps.MaxTextureWidth = 2048;
    adapter().caps.MaxTextureHeight = 1024;
    ASSERT_TRUE(Init());
    EngineCaps caps {};
    ASSERT_TRUE(IsTrue(engine.GetPossibleCaps(D3DFMT_R5G6B5, kFalse16, &caps)));
    EXPECT_EQ(caps.MaxTextureWidth, 2048.0f);
    EXPECT_EQ(caps.MaxTextureHeight, 1024.0f);
}

TEST_F(EngineDevice, CapsAskAboutTheDesktopFormatWhenWindowed)
{
    std::vector<std::int32_t> formats;
    // Replaces the fixture's source before Init, so the checks made for the capability report pass
    // through the recorder.
    engine.UseAdapterSource([this, &formats] { return std::make_unique<FormatRecordingSource>(script, formats); });
    adapter().desktop.Format = D3DFMT_R5G6B5;
    ASSERT_TRUE(Init());
    EngineCaps caps {};
    ASSERT_TRUE(IsTrue(engine.GetPossibleCaps(D3DFMT_X8R8G8B8, kTrue16, &caps)));
    // Two empty lists would compare equal, so this makes sure that the engine asked at least one
    // question before the formats are compared.
    ASSERT_FALSE(formats.empty());
    // The expected list is as long as the recorded one and filled with a single format. This
    // demands that every question used the desktop format without fixing how many questions there
    // are.
    EXPECT_EQ(formats, std::vector<std::int32_t>(formats.size(), D3DFMT_R5G6B5));

    formats.clear();
    ASSERT_TRUE(IsTrue(engine.GetPossibleCaps(D3DFMT_X8R8G8B8, kFalse16, &caps)));
    EXPECT_EQ(formats, std::vector<std::int32_t>(formats.size(), D3DFMT_X8R8G8B8));
}

TEST_F(EngineDevice, CapsFailWithoutInitializeAndLeaveTheRecordAlone)
{
    EngineCaps caps;
    // Fills the record with a recognizable byte pattern. If the failing call wrote even one field,
    // the comparison with the copy would show it.
    std::memset(&caps, 0xAB, sizeof caps);
    EngineCaps untouched = caps;
    EXPECT_FALSE(IsTrue(engine.GetPossibleCaps(D3DFMT_X8R8G8B8, kFalse16, &caps)));
    EXPECT_EQ(std::memcmp(&caps, &untouched, sizeof caps), 0);
    ASSERT_TRUE(Init());
    // After a successful Init the only thing wrong is the null record, so a false result here
    // comes from the pointer and not from a missing adapter.
    EXPECT_FALSE(IsTrue(engine.GetPossibleCaps(D3DFMT_X8R8G8B8, kFalse16, nullptr)));
}

// ---- SetRes: present parameters ----

TEST_F(EngineDevice, FullScreenParametersComeFromTheMode)
{
    ASSERT_TRUE(Start(k800, 2));
    const gfx::PresentParameters& p = Device->Parameters();
    EXPECT_EQ(p.BackBufferWidth, 800);
    EXPECT_EQ(p.BackBufferHeight, 600);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1);
    EXPECT_EQ(p.MultiSampleType, 2);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_FALSE(p.Windowed);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_EQ(p.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(engine.PresentParams, p);
}

TEST_F(EngineDevice, FullScreenWithoutImmediatePresentsOnEachRetrace)
{
    // Leaves one retrace as the only interval on offer, so the immediate presentation that the
    // engine otherwise uses in full screen is not available.
    adapter().caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
    ASSERT_TRUE(Start());
    EXPECT_EQ(Device->Parameters().FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_ONE);
}

TEST_F(EngineDevice, WindowedUsesTheDesktopFormatWhateverTheMode)
{
    adapter().desktop.Format = D3DFMT_R5G6B5;
    // A windowed size need not be a full-screen mode of the adapter.
    ASSERT_TRUE(Start({700, 500, D3DFMT_X8R8G8B8}, 0, kTrue16));
    const gfx::PresentParameters& p = Device->Parameters();
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(p.BackBufferWidth, 700);
    // Direct3D 8 requires the default interval, which is zero, for a windowed swap chain, so the
    // full-screen choice must not be carried over.
    EXPECT_EQ(p.FullScreen_PresentationInterval, 0u);
    EXPECT_TRUE(IsTrue(engine.CurrentWindowed));
}

namespace {

struct DepthCase {
    std::vector<std::int32_t> matching;
    bool zBias;
    std::int32_t depthFormat;
    bool stencil;
};

class DepthFormat : public EngineDevice, public ::testing::WithParamInterface<DepthCase> { };

void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << CountsName(c.matching);
}

}  // namespace

// The depth format and the stencil flag are separate results. The format is taken from what the
// adapter can match, while the flag also needs z-bias, so a device can have a stencil format and
// still report no stencil.
TEST_P(DepthFormat, FirstStencilFormatThatMatchesElseD16)
{
    const DepthCase& c = GetParam();
    adapter().depthFormats = c.matching;
    adapter().caps.RasterCaps = c.zBias ? D3DPRASTERCAPS_ZBIAS : 0;
    ASSERT_TRUE(Start());
    EXPECT_EQ(Device->Parameters().AutoDepthStencilFormat, c.depthFormat);
    EXPECT_EQ(IsTrue(engine.StencilAvailable), c.stencil);
    EXPECT_EQ(IsTrue(engine.ZBiasAvailable), c.zBias);
}

// The engine's own order of preference decides, not the order in the row: D15S1 comes before
// D24S8, and D24S8 before D24X4S4. D16 is the fallback and is used even when the adapter matches
// nothing at all.
INSTANTIATE_TEST_SUITE_P(Engine, DepthFormat,
                         ::testing::Values(DepthCase {{D3DFMT_D24S8, D3DFMT_D15S1}, true, D3DFMT_D15S1, true},
                                           DepthCase {{D3DFMT_D24X4S4, D3DFMT_D24S8}, true, D3DFMT_D24S8, true},
                                           DepthCase {{D3DFMT_D24X4S4}, true, D3DFMT_D24X4S4, true},
                                           DepthCase {{D3DFMT_D16}, true, D3DFMT_D16, false},
                                           DepthCase {{}, true, D3DFMT_D16, false},
                                           // Without z-bias the stencil is not offered, even with a stencil format.
                                           DepthCase {{D3DFMT_D24S8}, false, D3DFMT_D24S8, false}),
                         [](const auto& row) {
                             return std::string(row.param.zBias ? "ZBias" : "NoZBias") + "Matching" +
                                    CountsName(row.param.matching);
                         });

// ---- SetRes: device creation ----

TEST_F(EngineDevice, NewDeviceStartsWithTheEnginesStates)
{
    ASSERT_TRUE(Start());
    // States read back from the device right after its creation, before the test sets any itself,
    // so each value must come from the engine.
    const struct {
        std::uint32_t state;
        std::uint32_t value;
    } renderStates[] = {
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_FOGCOLOR, 0xFFFAFAFA},        {D3DRS_FOGTABLEMODE, D3DFOG_EXP2},
        {D3DRS_STENCILFUNC, D3DCMP_LESS},    {D3DRS_STENCILPASS, D3DSTENCILOP_DECR},
    };
    for (const auto& [state, value] : renderStates)
        EXPECT_EQ(Device->GetRenderState(state), value) << "render state " << state;
    const struct {
        std::uint32_t type;
        std::uint32_t value;
    } stageStates[] = {
        {D3DTSS_MAXANISOTROPY, 16},         {D3DTSS_ALPHAARG1, D3DTA_DIFFUSE},  {D3DTSS_ALPHAARG2, D3DTA_TEXTURE},
        {D3DTSS_MAGFILTER, D3DTEXF_LINEAR}, {D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    };
    for (const auto& [type, value] : stageStates)
        EXPECT_EQ(Device->GetTextureStageState(0, type), value) << "stage state " << type;

    // Both matrices start as zeros, and the calls that fill them are asserted, so a failed read
    // cannot pass for a result.
    D3DMATRIX view {}, projection {};
    ASSERT_TRUE(Device->GetTransform(D3DTS_VIEW, view));
    ASSERT_TRUE(Device->GetTransform(D3DTS_PROJECTION, projection));
    // Eye at the origin looking along z: the identity (up to the sign of zero).
    EXPECT_TRUE(testkit::MatrixNear(view, gfx::math::MatrixIdentity(), 0.0f));
    EXPECT_NEAR(projection._11, 2.4142136f, 1e-6f) << "a 45-degree view: cot 22.5 degrees = 1 + sqrt 2";
    EXPECT_EQ(engine.ViewportRect, (FrameRect {0, 0, 800, 600}));
    EXPECT_FALSE(renderer().cursorShown);
    EXPECT_EQ(engine.CurrentMode, k800);
}

TEST_F(EngineDevice, FailingCreationLeavesNoDevice)
{
    script->createFails = true;
    ASSERT_TRUE(Init());
    EXPECT_FALSE(SetRes(k800));
    EXPECT_EQ(Device, nullptr);
    // No second Initialize is needed: the failed attempt must leave the engine's adapter and
    // source usable, so that SetRes alone can create the device.
    script->createFails = false;
    EXPECT_TRUE(SetRes(k800)) << "the next try creates it";
    EXPECT_NE(Device, nullptr);
}

// Refused while nothing has changed: no device made, no reset, the mode fields kept.
TEST_F(EngineDevice, ModeTheAdapterDoesNotOfferIsRefusedCleanly)
{
    ASSERT_TRUE(Init());
    // Three different misses: a size that is not offered, an offered size in a format that is not,
    // and a width that is off by one pixel. The last one shows that sizes must match exactly and
    // are not rounded to the nearest mode.
    const DisplayMode notOffered[] = {{1280, 1024, D3DFMT_X8R8G8B8}, {800, 600, D3DFMT_X1R5G5B5}, {801, 600, 22}};
    for (const DisplayMode& mode : notOffered) {
        EXPECT_FALSE(SetRes(mode)) << Describe({mode});
        EXPECT_EQ(Device, nullptr);
    }
    // The refusal has to come before the platform is asked to create anything. A device that was
    // made and then dropped would be counted here.
    EXPECT_EQ(script->createCount, 0u);

    ASSERT_TRUE(SetRes(k800));
    ResetWitness& witness = Watch(kRegistryTexture);
    // Taken after the device exists, so the comparison holds whatever count the creation left
    // behind. Together with the empty log it shows that neither the device nor the registered
    // objects were touched.
    const std::uint32_t resets = renderer().resetCount;
    for (const DisplayMode& mode : notOffered)
        EXPECT_FALSE(SetRes(mode)) << Describe({mode});
    EXPECT_EQ(renderer().resetCount, resets);
    EXPECT_EQ(engine.CurrentMode, k800);
    EXPECT_TRUE(log.empty());
    engine.UnregisterObject(&witness);
}

// ---- SetRes: reset of an existing device ----

TEST_F(EngineDevice, RefusedModeFallsBackToTheOldOneAndSaysSo)
{
    // Set before the device is made, and refuses only a width of 1024. The reset to the new mode
    // therefore fails while the fallback to 800 × 600 goes through.
    script->resetAccepts = [](const gfx::PresentParameters& p) { return p.BackBufferWidth != 1024; };
    ASSERT_TRUE(Start(k800, 0));
    // False means that the requested mode was not reached, not that the device is lost. The checks
    // below find the old mode, the old antialiasing and a working device.
    EXPECT_FALSE(SetRes(k1024, 4));
    EXPECT_EQ(engine.CurrentMode, k800);
    EXPECT_EQ(engine.CurrentAntiAlias, 0);
    EXPECT_EQ(Device->Parameters().BackBufferWidth, 800);
    EXPECT_EQ(engine.PresentParams.BackBufferWidth, 800);
    EXPECT_EQ(Device->TestCooperativeLevel(), gfx::CooperativeLevel::Ok);

    EXPECT_TRUE(SetRes(k800, 0)) << "the old mode still works";
    // The fallback is a further reset of the same device. Creating a new one instead would raise
    // this count to 2.
    EXPECT_EQ(script->createCount, 1u) << "one device for the whole ride";
}

TEST_F(EngineDevice, AcceptedModeChangeMovesEverythingToTheNewMode)
{
    ASSERT_TRUE(Start(k800, 0));
    // Changes the mode and the antialiasing in one call, so both have to arrive in the engine's
    // fields and in the device's parameters.
    EXPECT_TRUE(SetRes(k1024, 2));
    EXPECT_EQ(engine.CurrentMode, k1024);
    EXPECT_EQ(engine.CurrentAntiAlias, 2);
    EXPECT_EQ(engine.PresentParams.BackBufferWidth, 1024);
    EXPECT_EQ(Device->Parameters().MultiSampleType, 2);
    EXPECT_EQ(engine.ViewportRect, (FrameRect {0, 0, 800, 600})) << "only a new device takes the full screen";
}

TEST_F(EngineDevice, ResetRestoresTheStatesTheProgramSet)
{
    ASSERT_TRUE(Start());
    engine.SetAnisotropicState(kTrue16);
    // Makes MIN differ from MAG, which the anisotropic setting before it has changed. After the
    // reset MIN is anisotropic like MAG, so this point filter is the one setting here that does
    // not come back as it was.
    Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    Device->SetRenderState(D3DRS_AMBIENT, 0xFF102030);
    Device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    Device->SetRenderState(1, 77);    // not a render state of the device: not kept
    Device->SetRenderState(200, 77);  // nor this
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_POINT;
    light.Range = 42.0f;
    ASSERT_TRUE(IsTrue(engine.SetLight(0, light)));
    // Lights 0 and 2 are set and 1 is skipped, and light 2 is then switched off. The restore must
    // bring back the parameters and the enabled state of each light separately, without inventing
    // a light in the gap.
    ASSERT_TRUE(IsTrue(engine.SetLight(2, light)));
    engine.SetLightState(2, kFalse16);
    engine.SetLookDistance(0.0f, 1.0f);
    engine.SetCamera({1, 2, 3}, {4, 5, 6}, 0.5f);
    // Read from the device rather than computed, so the comparison after the reset can be exact to
    // the bit.
    D3DMATRIX viewBefore {}, projectionBefore {};
    Device->GetTransform(D3DTS_VIEW, viewBefore);
    Device->GetTransform(D3DTS_PROJECTION, projectionBefore);

    ASSERT_TRUE(SetRes(k1024));

    EXPECT_EQ(Device->GetRenderState(D3DRS_SRCBLEND), D3DBLEND_ONE);
    EXPECT_EQ(Device->GetRenderState(D3DRS_AMBIENT), 0xFF102030u);
    EXPECT_EQ(Device->GetRenderState(D3DRS_COLORWRITEENABLE), 0x7u);
    // The test never set this state. It comes from the engine's setup of the new device and must
    // survive the reset like the states set above.
    EXPECT_EQ(Device->GetRenderState(D3DRS_FOGTABLEMODE), D3DFOG_EXP2);
    EXPECT_EQ(Device->GetRenderState(1), 0u);
    EXPECT_EQ(Device->GetRenderState(200), 0u);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_MAGFILTER), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_MINFILTER), D3DTEXF_ANISOTROPIC) << "follows the former MAG";
    EXPECT_EQ(Device->GetTextureStageState(0, D3DTSS_ALPHAARG1), D3DTA_DIFFUSE);
    D3DMATRIX view {}, projection {};
    Device->GetTransform(D3DTS_VIEW, view);
    Device->GetTransform(D3DTS_PROJECTION, projection);
    EXPECT_EQ(std::memcmp(&view, &viewBefore, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projection, &projectionBefore, sizeof view), 0);

    D3DLIGHT8 restored {};
    bool enabled = false;
    ASSERT_TRUE(Device->GetLight(2, restored));
    EXPECT_EQ(restored.Range, 42.0f);
    ASSERT_TRUE(Device->GetLightEnable(2, enabled));
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(Device->GetLightEnable(0, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(Device->GetLight(1, restored)) << "a gap below the highest light stays a gap";
}

TEST_F(EngineDevice, RegistryIsStoredBeforeAndRestoredAfterTheReset)
{
    ASSERT_TRUE(Start());
    ResetWitness& witness = Watch(kRegistryTexture);
    // Bound to stage 0 so that the witness has something to detect: its log says "no texture
    // bound" only if the engine clears the stage before it asks objects to clean up.
    auto texture = Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    Device->SetTexture(0, texture.get());
    // Both numbers are fixed before the mode change. If the count is 0 at this point, the log must
    // read store at 0, cleanup at 0 and restore at 1, which also means that the change takes
    // exactly one reset.
    const std::string before = std::to_string(renderer().resetCount);
    const std::string after = std::to_string(renderer().resetCount + 1);

    ASSERT_TRUE(SetRes(k1024));
    EXPECT_EQ(
        log, (std::vector<std::string> {"store@" + before, "cleanup(no texture bound)@" + before, "restore@" + after}));
    EXPECT_FALSE(IsTrue(engine.ObjectsStored));
    engine.UnregisterObject(&witness);
}

TEST_F(EngineDevice, FailedResetsKeepObjectsStoredUntilOneSucceeds)
{
    ASSERT_TRUE(Start());
    ResetWitness& witness = Watch(kRegistryMesh);
    // Refuses every reset on the live renderer, so both the new mode and the fallback to the old
    // one fail.
    renderer().resetAccepts = [](const gfx::PresentParameters&) { return false; };

    EXPECT_FALSE(SetRes(k1024));
    EXPECT_TRUE(IsTrue(engine.ObjectsStored));
    EXPECT_EQ(engine.CurrentMode, k1024) << "only a successful fallback puts the old mode back";

    renderer().resetAccepts = nullptr;
    // The objects are still marked as stored from the failed attempt, so this call must not store
    // them a second time. It only resets and restores.
    EXPECT_TRUE(SetRes(k1024));
    // Two entries also mean that an object registered as a mesh is not asked to clean up, unlike
    // the one registered as a texture in the test above.
    ASSERT_EQ(log.size(), 2u) << "stored once, restored once";
    // Compares only the event name, so the test does not depend on how refused resets are counted.
    EXPECT_EQ(log[0].substr(0, 6), "store@");
    EXPECT_EQ(log[1].substr(0, 8), "restore@");
    engine.UnregisterObject(&witness);
}

TEST_F(EngineDevice, ObjectThatThrowsMakesSetResFalseWithoutEscaping)
{
    ASSERT_TRUE(Start());
    ResetWitness& witness = Watch(kRegistryPolygons);
    witness.throwOnStore = true;
    // Starts as true, so the check below can pass only if SetRes returned and gave false.
    Bool16 result = kTrue16;
    EXPECT_NO_THROW(result = engine.SetRes(&k1024, 0, kFalse16));
    EXPECT_FALSE(IsTrue(result));
    engine.UnregisterObject(&witness);
}

// ---- GetFormatBPP ----

TEST(EngineFormats, BitsPerPixel)
{
    // Unused bits count towards the size: X1R5G5B5 is 1 + 5 + 5 + 5 = 16 and X8R8G8B8 is 32. The
    // last four rows are numbers for which the function gives no size, and it answers 0 instead of
    // failing.
    const struct {
        std::int32_t format;
        std::int32_t bits;
    } cases[] = {
        {D3DFMT_R8G8B8, 24},
        {D3DFMT_A8R8G8B8, 32},
        {D3DFMT_X8R8G8B8, 32},
        {D3DFMT_R5G6B5, 16},
        {D3DFMT_X1R5G5B5, 16},
        {D3DFMT_A1R5G5B5, 16},
        {D3DFMT_A4R4G4B4, 16},
        {D3DFMT_A8R3G3B2, 16},
        {D3DFMT_X4R4G4B4, 16},
        {D3DFMT_R3G3B2, 8},
        {D3DFMT_A8, 8},
        {0, 0},
        {D3DFMT_D16, 0},
        {19, 0},
        {31, 0},
    };
    // Neither Initialize nor SetRes is called, so the answer must depend on the format number
    // alone and not on an adapter or device.
    cls3dEngine engine;
    for (const auto& c : cases)
        EXPECT_EQ(engine.GetFormatBPP(c.format), c.bits) << "format " << c.format;
}
