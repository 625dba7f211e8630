// Pixel conversion to the texture formats, and halving an image for the next mip level.
#include "platform/gfx/device/pixel_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/device/d3d_constants.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

TEST(PixelConvert, FormatsKeepTheirTopBits)
{
    // Each channel keeps its high bits and moves to its place: red 0xFF becomes 0x1F, shifted left
    // by 11 to 0xF800.
    EXPECT_EQ(gfx::ConvertPixel(0xFFFF0000, D3DFMT_R5G6B5), 0xF800u);
    EXPECT_EQ(gfx::ConvertPixel(0xFF00FF00, D3DFMT_R5G6B5), 0x07E0u);
    EXPECT_EQ(gfx::ConvertPixel(0x80FFFFFF, D3DFMT_A1R5G5B5), 0xFFFFu) << "alpha 128 keeps the bit";
    EXPECT_EQ(gfx::ConvertPixel(0x7F0000FF, D3DFMT_A1R5G5B5), 0x001Fu) << "alpha 127 drops it";
    EXPECT_EQ(gfx::ConvertPixel(0x12345678, D3DFMT_A8R8G8B8), 0x12345678u);
    // A depth format has no colour layout, so the result is 0.
    EXPECT_EQ(gfx::ConvertPixel(0x12345678, D3DFMT_D16), 0u);
}

TEST(PixelConvert, HalvingAveragesEachChannelAndRepeatsAnOddEdge)
{
    // Channels are averaged separately and rounded to nearest: alpha 765 / 4 = 191.25 gives 0xBF,
    // red 383 / 4 = 95.75 gives 0x60.
    const Pixels twoByTwo {0xFF000000, 0xFFFFFFFF, 0x00000000, 0xFF804020};
    EXPECT_EQ(gfx::HalveImage(twoByTwo, 2, 2, 1, 1), (Pixels {0xBF605048}));
    // The one output pixel covers columns 0 and 1 and uses the single row twice, so the white
    // third column does not count.
    const Pixels threeByOne {0xFF000000, 0xFF000000, 0xFFFFFFFF};
    EXPECT_EQ(gfx::HalveImage(threeByOne, 3, 1, 1, 1), (Pixels {0xFF000000}));
}

}  // namespace
