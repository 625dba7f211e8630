// The NullRenderer's back buffer as a device drives it: target clears paint their colour
// over the viewport, draws mark it with each pixel's place, and a read-back shows which
// came last.
#include "platform/gfx/device/null_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/device/null_device.h"
#include "kit/gtest/fixture.h"
#include "platform/gfx/device/device.h"

namespace {

using gfx::Viewport;

// One fixture type for the suite in every file that shares its name.
using GfxDeviceTest = testkit::RigTest<testkit::NullDevice>;

// ---------------------------------------------------------------------------------------
// Clears and draws on the back buffer

TEST_F(GfxDeviceTest, TargetClearPaintsTheViewportOfTheBackBuffer)
{
    ASSERT_TRUE(device->SetViewport({16, 8, 32, 16, 0.0f, 1.0f}));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000, 1.0f, 0));
    ASSERT_TRUE(device->Clear(D3DCLEAR_ZBUFFER, 0x0000FF00, 1.0f, 0)) << "no target: paints nothing";

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(device->ReadBackBuffer(pixels, width, height));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    struct Row {
        int x, y;
        std::uint32_t expected;
    };
    const Row rows[] = {{16, 8, 0xFFFF0000},  {47, 23, 0xFFFF0000}, {15, 8, 0xFF000000},
                        {48, 23, 0xFF000000}, {16, 24, 0xFF000000}, {0, 0, 0xFF000000}};
    for (const Row& row : rows) {
        EXPECT_EQ(pixels[std::size_t(row.y) * 64 + row.x], row.expected) << row.x << ", " << row.y;
    }
    ASSERT_EQ(renderer->clears.size(), 2u);
    EXPECT_EQ(renderer->clears[0].viewport, (Viewport {16, 8, 32, 16, 0.0f, 1.0f}));
}

// A draw leaves its viewport naming each pixel's place (at this size red is the column,
// green the row); a target clear paints over that, and the next draw marks it again.
TEST_F(GfxDeviceTest, DrawsMarkTheirViewportWithPixelPlacesUntilAClearPaintsOver)
{
    ASSERT_TRUE(device->SetViewport({16, 8, 32, 16, 0.0f, 1.0f}));
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    struct Row {
        int x, y;
        std::uint32_t drawn, cleared;
    };
    const Row rows[] = {
        // The viewport's corners.
        {16, 8, 0xFF100800, 0xFF00FF00},
        {47, 23, 0xFF2F1700, 0xFF00FF00},
        // Just outside it: as the reset left them.
        {15, 8, 0xFF000000, 0xFF000000},
        {48, 23, 0xFF000000, 0xFF000000},
        {16, 24, 0xFF000000, 0xFF000000},
    };
    const auto expectPixels = [&](bool drawn, const char* when) {
        ASSERT_TRUE(device->ReadBackBuffer(pixels, width, height));
        ASSERT_EQ(pixels.size(), 64u * 48u);
        for (const Row& row : rows) {
            EXPECT_EQ(pixels[std::size_t(row.y) * 64 + row.x], drawn ? row.drawn : row.cleared)
                << when << ": " << row.x << ", " << row.y;
        }
    };
    DirtyOfNextDraw();
    expectPixels(true, "drawn");
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0));
    expectPixels(false, "cleared");
    DirtyOfNextDraw();
    expectPixels(true, "drawn again");
}

}  // namespace
