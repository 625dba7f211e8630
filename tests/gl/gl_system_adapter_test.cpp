// The machine's adapter source on a real display: displays, modes, capabilities from
// the OpenGL probe, the checks start-up makes, and a device that draws.
#include <algorithm>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/gl/system_adapter.h"

namespace gfx::gltest {
namespace {

using GlFrameTest = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

// Every test gets its own adapter source, made after the rig is up and released before the rig
// goes down.
class GlSystemAdapter : public GlFrameTest {
protected:
    void SetUp() override
    {
        GlFrameTest::SetUp();
        source = gl::CreateSystemAdapterSource();
        ASSERT_NE(source, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use adapter
        // 0 without checking that it exists.
        ASSERT_GE(source->GetAdapterCount(), 1u);
    }
    void TearDown() override
    {
        // Released by hand because the member would otherwise live until the fixture's destructor,
        // after the rig's TearDown.
        source.reset();
        GlFrameTest::TearDown();
    }
    std::unique_ptr<AdapterSource> source;
};

TEST_F(GlSystemAdapter, CapabilitiesComeFromTheOpenGlProbe)
{
    const std::optional<AdapterCaps> caps = source->GetDeviceCaps(0);
    ASSERT_TRUE(caps.has_value());
    EXPECT_NE(caps->PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE, 0u);
    EXPECT_NE(caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_NE(caps->RasterCaps & D3DPRASTERCAPS_ZBIAS, 0u);
    EXPECT_NE(caps->StencilCaps & D3DSTENCILCAPS_DECR, 0u);
    EXPECT_GE(caps->MaxTextureWidth, 2048u);
    EXPECT_EQ(caps->MaxTextureHeight, caps->MaxTextureWidth);
    EXPECT_GE(caps->MaxAnisotropy, 1u);
    EXPECT_GE(caps->MaxActiveLights, 8u);
    // Adapter indices run from 0 to count - 1, so the count itself is the first bad index and must
    // give an empty result.
    EXPECT_FALSE(source->GetDeviceCaps(source->GetAdapterCount()).has_value());
}

TEST_F(GlSystemAdapter, ModesAreSortedAndIncludeTheDesktop)
{
    const std::uint32_t count = source->GetAdapterModeCount(0);
    ASSERT_GE(count, 1u);
    std::vector<AdapterMode> modes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::optional<AdapterMode> mode = source->EnumAdapterModes(0, i);
        ASSERT_TRUE(mode.has_value());
        EXPECT_TRUE(mode->Format == D3DFMT_X8R8G8B8 || mode->Format == D3DFMT_R5G6B5);
        modes.push_back(*mode);
    }
    EXPECT_FALSE(source->EnumAdapterModes(0, count).has_value());
    // Width decides first, then height, then format. Equal neighbours still count as sorted, so a
    // repeated mode does not fail here.
    EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end(), [](const AdapterMode& a, const AdapterMode& b) {
        return std::tie(a.Width, a.Height, a.Format) < std::tie(b.Width, b.Height, b.Format);
    }));
    const std::optional<AdapterMode> desktop = source->GetAdapterDisplayMode(0);
    ASSERT_TRUE(desktop.has_value());
    // Only the size is compared, so the desktop's own format need not be among those listed.
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [&](const AdapterMode& m) {
        return m.Width == desktop->Width && m.Height == desktop->Height;
    }));
}

TEST_F(GlSystemAdapter, ChecksAcceptWhatTheRendererCanMake)
{
    // Sample counts: none always, then the powers of two GL has.
    EXPECT_TRUE(source->CheckDeviceMultiSampleType(0, D3DFMT_X8R8G8B8, true, 0));
    EXPECT_FALSE(source->CheckDeviceMultiSampleType(0, D3DFMT_X8R8G8B8, false, 3));
    EXPECT_FALSE(source->CheckDeviceMultiSampleType(0, D3DFMT_X8R8G8B8, false, 32));
    // With a sample count of zero, the count cannot be what causes this refusal.
    EXPECT_FALSE(source->CheckDeviceMultiSampleType(0, D3DFMT_A1R5G5B5, false, 0));
    // Depth formats: 24 bits with stencil and 16 bits; the odd stencil sizes are refused.
    const std::pair<std::int32_t, bool> depths[] = {
        {D3DFMT_D24S8, true}, {D3DFMT_D16, true}, {D3DFMT_D15S1, false}, {D3DFMT_D24X4S4, false}};
    // Both colour formats must give the same answer for a depth format; the streamed value names
    // the entry that failed.
    for (const auto& [depth, accepted] : depths) {
        EXPECT_EQ(source->CheckDepthStencilMatch(0, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, depth), accepted) << depth;
        EXPECT_EQ(source->CheckDepthStencilMatch(0, D3DFMT_R5G6B5, D3DFMT_R5G6B5, depth), accepted) << depth;
    }
    // The same formats are accepted on adapter 0 above, so only the index 1000 can cause the
    // refusal.
    EXPECT_FALSE(source->CheckDepthStencilMatch(1000, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8));
}

TEST_F(GlSystemAdapter, ADeviceItCreatesDrawsIntoTheWindow)
{
    // Unequal sides make a swap of width and height show up in the size checks below.
    PresentParameters p = WindowedParameters(48, 40);
    p.hDeviceWindow = m_window;
    // A local owner, so the device is destroyed before TearDown releases the source and the rig.
    std::unique_ptr<Device> made = source->CreateDevice(0, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, p);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TestCooperativeLevel(), CooperativeLevel::Ok);
    ASSERT_TRUE(made->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030u, 1.0f, 1));
    ASSERT_TRUE(made->ReadBackBuffer(pixels, width, height));
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 40);
    // The last pixel is the far corner of the buffer; 0xFF102030 must come back as exactly 0x10,
    // 0x20, 0x30.
    EXPECT_TRUE(PixelNear(pixels.back(), {0x10, 0x20, 0x30}, 0));
}

TEST_F(GlSystemAdapter, NoDeviceWithoutAnOpenGlWindow)
{
    // The flags are 0, so the window is made without SDL_WINDOW_OPENGL.
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 32, 32, 0);
    ASSERT_NE(plain, nullptr);
    // EXPECT rather than ASSERT, so the window is still destroyed when the check fails.
    EXPECT_EQ(source->CreateDevice(0, plain, 0, WindowedParameters(32, 32)), nullptr);
    SDL_DestroyWindow(plain);
}

}  // namespace
}  // namespace gfx::gltest
