// The scripted adapter source: the answers it gives from a script, and the devices it
// makes on NullRenderers, with creation and reset failures on demand.
#include "kit/device/scripted_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

using gfx::AdapterMode;
using gfx::PresentParameters;
using testkit::AdapterScript;
using testkit::ScriptedAdapter;
using testkit::ScriptedAdapterSource;

// Holds an adapter source and the script behind it side by side: tests set or edit the script,
// call the source, and compare what comes back. The fixture's two adapters differ in modes,
// desktop and sample counts, so an answer taken from the wrong index shows. Device creation also
// writes to the script (count, adapter, flags, renderer), and the tests read those notes to see
// what a success or a refusal leaves behind. Mode builds the parameters for creation and resets; a
// second call with the same size gives the value to compare with.
PresentParameters Mode(std::int32_t width, std::int32_t height)
{
    PresentParameters parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_R5G6B5;
    parameters.EnableAutoDepthStencil = true;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    return parameters;
}

class GfxScriptedSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedAdapter plain;
        plain.modes = {{640, 480, 60, D3DFMT_R5G6B5}};
        // Differs from the one listed mode in size and refresh rate, so 75 rather than 60 proves
        // that the desktop mode was answered.
        plain.desktop = {800, 600, 75, D3DFMT_R5G6B5};
        // The order fixes the indices used below: 0 is the typical adapter, 1 the plain one, and 2
        // the first index out of range.
        script->adapters = {AdapterScript::TypicalAdapter(), plain};
    }

    // Declared before the source, which is initialised from it. SetUp fills the adapters only
    // after both exist, so the source must share this object to see them.
    std::shared_ptr<AdapterScript> script = std::make_shared<AdapterScript>();
    ScriptedAdapterSource source {script};
};

TEST(GfxScriptedAdapter, TypicalAdapterOffersTheUsualModesSmallestFirst)
{
    const ScriptedAdapter adapter = AdapterScript::TypicalAdapter();
    EXPECT_EQ(adapter.caps.PresentationIntervals, D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(adapter.caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(adapter.caps.RasterCaps, D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_ZFOG);
    EXPECT_EQ(adapter.caps.ShadeCaps, D3DPSHADECAPS_SPECULARGOURAUDRGB);
    EXPECT_EQ(adapter.caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(adapter.caps.MaxTextureHeight, 4096u);
    EXPECT_EQ(adapter.caps.MaxAnisotropy, 16u);
    EXPECT_EQ(adapter.caps.StencilCaps, D3DSTENCILCAPS_DECR);

    // 3 sizes times 2 formats times 2 refresh rates. With the count fixed at 12, finding all 12
    // combinations below also rules out extra modes.
    ASSERT_EQ(adapter.modes.size(), 12u);
    for (std::size_t i = 1; i < adapter.modes.size(); ++i) {
        const AdapterMode& a = adapter.modes[i - 1];
        const AdapterMode& b = adapter.modes[i];
        // Strictly less, so a duplicate fails as well as a wrong order. Format is compared before
        // refresh rate: 640x480 in one format at 60 and 85 comes before 640x480 in the next
        // format.
        EXPECT_LT(std::tie(a.Width, a.Height, a.Format, a.RefreshRate),
                  std::tie(b.Width, b.Height, b.Format, b.RefreshRate))
            << "mode " << i;
    }
    for (const std::int32_t width : {640, 800, 1024}) {
        for (const std::int32_t format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            for (const std::int32_t refresh : {60, 85}) {
                const bool offered = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const AdapterMode& m) {
                    // The height follows from the width at 4:3, exactly in integers: 640 gives
                    // 480, 800 gives 600, 1024 gives 768.
                    return m.Width == width && m.Height == width * 3 / 4 && m.Format == format &&
                           m.RefreshRate == refresh;
                });
                EXPECT_TRUE(offered) << width << " " << format << " " << refresh;
            }
        }
    }
    EXPECT_EQ(adapter.sampleCounts, (std::vector<std::int32_t> {2, 4}));
    EXPECT_EQ(adapter.depthFormats, (std::vector<std::int32_t> {D3DFMT_D24S8, D3DFMT_D16}));
}

TEST_F(GfxScriptedSourceTest, AnswersComeFromTheScript)
{
    EXPECT_EQ(source.GetAdapterCount(), 2u);
    ASSERT_TRUE(source.GetDeviceCaps(0));
    EXPECT_EQ(source.GetDeviceCaps(0)->MaxAnisotropy, 16u);
    EXPECT_EQ(source.GetAdapterModeCount(1), 1u);
    const auto mode = source.EnumAdapterModes(1, 0);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->Width, 640);
    EXPECT_EQ(mode->RefreshRate, 60);
    ASSERT_TRUE(source.GetAdapterDisplayMode(1));
    EXPECT_EQ(source.GetAdapterDisplayMode(1)->RefreshRate, 75);

    // Samples: the script's counts, and always "none".
    EXPECT_TRUE(source.CheckDeviceMultiSampleType(0, D3DFMT_X8R8G8B8, false, 2));
    EXPECT_TRUE(source.CheckDeviceMultiSampleType(0, D3DFMT_R5G6B5, true, 4));
    EXPECT_FALSE(source.CheckDeviceMultiSampleType(0, D3DFMT_X8R8G8B8, false, 8));
    EXPECT_TRUE(source.CheckDeviceMultiSampleType(1, D3DFMT_X8R8G8B8, false, 0));
    EXPECT_FALSE(source.CheckDeviceMultiSampleType(1, D3DFMT_X8R8G8B8, false, 2));

    // 22 is the numeric value of D3DFMT_X8R8G8B8, given for both the adapter and the render target
    // format.
    EXPECT_TRUE(source.CheckDepthStencilMatch(0, 22, 22, D3DFMT_D24S8));
    EXPECT_TRUE(source.CheckDepthStencilMatch(0, 22, 22, D3DFMT_D16));
    EXPECT_FALSE(source.CheckDepthStencilMatch(0, 22, 22, D3DFMT_D15S1));

    // The script is read on every call: later edits show at once.
    script->adapters[1].capsFail = true;
    EXPECT_FALSE(source.GetDeviceCaps(1));
    script->adapters.pop_back();
    EXPECT_EQ(source.GetAdapterCount(), 1u);
}

TEST_F(GfxScriptedSourceTest, UnknownAdaptersAndModesGiveNothing)
{
    EXPECT_FALSE(source.GetDeviceCaps(2));
    EXPECT_EQ(source.GetAdapterModeCount(2), 0u);
    EXPECT_FALSE(source.EnumAdapterModes(2, 0));
    EXPECT_FALSE(source.EnumAdapterModes(1, 1)) << "one past the last mode";
    // The largest index: a bounds check that added one to it would wrap to 0 and let it through.
    EXPECT_FALSE(source.EnumAdapterModes(0, 0xFFFFFFFFu));
    EXPECT_FALSE(source.GetAdapterDisplayMode(2));
    // Even "none", which adapter 1 accepts without listing any counts, needs an adapter that
    // exists.
    EXPECT_FALSE(source.CheckDeviceMultiSampleType(2, D3DFMT_X8R8G8B8, false, 0));
    EXPECT_FALSE(source.CheckDepthStencilMatch(2, 22, 22, D3DFMT_D16));
    EXPECT_FALSE(source.CreateDevice(2, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, Mode(640, 480)));
    EXPECT_EQ(script->createCount, 0u);
}

TEST_F(GfxScriptedSourceTest, CreateDeviceMakesAResetNullRendererAndNotesIt)
{
    // Adapter 1 and software processing, so that the notes checked below cannot match by being
    // left at zero or at the hardware flag.
    auto device = source.CreateDevice(1, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, Mode(640, 480));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Parameters(), Mode(640, 480));
    EXPECT_EQ(script->createCount, 1u);
    EXPECT_EQ(script->lastAdapter, 1u);
    EXPECT_EQ(script->lastBehaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // The same object, not an equal one. Asserted, because the next lines read through the
    // pointer.
    ASSERT_EQ(script->lastRenderer, &device->GetRenderer());
    // Creation itself performs the first reset, so the count is 1 before the test asks for any.
    EXPECT_EQ(script->lastRenderer->resetCount, 1u);
    EXPECT_EQ(script->lastRenderer->parameters, Mode(640, 480));
    EXPECT_EQ(device->GetViewport().Width, 640u);
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::Ok);

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(device->ReadBackBuffer(pixels, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // One 32-bit value per pixel, 307200 in all, although the back buffer format is the 16-bit
    // R5G6B5.
    EXPECT_EQ(pixels.size(), 640u * 480u);
    EXPECT_EQ(pixels[0], 0xFF000000u);
}

TEST_F(GfxScriptedSourceTest, CreationFailsWhenTheScriptSays)
{
    script->createFails = true;
    EXPECT_FALSE(source.CreateDevice(0, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, Mode(640, 480)));
    // Cleared so that the second refusal can come only from resetAccepts.
    script->createFails = false;

    // The first reset is part of creation: refused parameters make no device.
    script->resetAccepts = [](const PresentParameters& p) { return p.BackBufferWidth != 1024; };
    EXPECT_FALSE(source.CreateDevice(0, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, Mode(1024, 768)));
    // Neither failure is counted or leaves a renderer noted, so the script never points at one
    // whose device was not handed out.
    EXPECT_EQ(script->createCount, 0u);
    EXPECT_EQ(script->lastRenderer, nullptr);
}

TEST_F(GfxScriptedSourceTest, DevicesRefuseTheResetsTheScriptRefuses)
{
    // Set before creation, which must pass it too: 800 is accepted here, and only the later 1024
    // is refused.
    script->resetAccepts = [](const PresentParameters& p) { return p.BackBufferWidth != 1024; };
    auto device = source.CreateDevice(0, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, Mode(800, 600));
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->Reset(Mode(1024, 768)));
    // A refused reset leaves the device waiting for another one; the accepted reset that follows
    // shows that it can still be recovered.
    EXPECT_EQ(device->TestCooperativeLevel(), gfx::CooperativeLevel::DeviceNotReset);
    EXPECT_TRUE(device->Reset(Mode(800, 600)));
    // Creation, the refused reset and the accepted one: refused attempts count too.
    EXPECT_EQ(script->lastRenderer->resetCount, 3u);
}

}  // namespace
