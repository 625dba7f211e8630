// The 24-bit BMP encoder: the same file from every layout of rows a producer leaves
// (either row order, either channel order, rows with a gap after them), checked by hand.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os/bmp_file.h"

namespace {

// Every pixel different, alpha not 255: the file must not depend on it.
std::vector<std::uint32_t> Picture(int w, int h, std::uint32_t seed)
{
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint32_t(i * 2654435761u) ^ seed;
    return pixels;
}

// The same picture laid out as each producer leaves it: the same file. The pixels of the
// file are also read back here by hand, so that a fault shared by every layout shows too.
TEST(BmpFile, EveryLayoutOfThePixelsGivesTheSameFile)
{
    const int w = 7;  // not a multiple of the four pixels encoded together; 3 bytes of padding
    const int h = 3;
    const std::vector<std::uint32_t> argb = Picture(w, h, 0x5A5A5A5Au);
    std::vector<std::uint8_t> reference;
    ASSERT_TRUE(os::EncodeBmp24(argb.data(), w, h, reference));
    ASSERT_EQ(reference.size(), 54u + 24u * 3u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = reference.data() + 54 + std::size_t(h - 1 - y) * 24 + std::size_t(x) * 3;
            const std::uint32_t pixel = argb[std::size_t(y * w + x)];
            ASSERT_EQ(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16, pixel & 0xFFFFFFu)
                << x << "," << y;
        }
    }

    const struct {
        const char* name;
        bool bottomUp;
        bool redFirst;
    } layouts[] = {{"B, G, R, A top down", false, false},
                   {"R, G, B, A bottom up (OpenGL's)", true, true},
                   {"B, G, R, A bottom up", true, false},
                   {"R, G, B, A top down", false, true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Rows with a gap after them: the stride is not the row.
        const std::size_t stride = std::size_t(w) * 4 + 8;
        std::vector<std::uint8_t> bytes(stride * std::size_t(h), 0xEE);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = bytes.data() + std::size_t(layout.bottomUp ? h - 1 - y : y) * stride;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t pixel = argb[std::size_t(y * w + x)];
                const std::uint8_t b = std::uint8_t(pixel);
                const std::uint8_t r = std::uint8_t(pixel >> 16);
                row[x * 4 + 0] = layout.redFirst ? r : b;
                row[x * 4 + 1] = std::uint8_t(pixel >> 8);
                row[x * 4 + 2] = layout.redFirst ? b : r;
                row[x * 4 + 3] = std::uint8_t(pixel >> 24);
            }
        }
        os::PixelRows rows;
        rows.bytes = bytes.data();
        rows.width = w;
        rows.height = h;
        rows.stride = stride;
        rows.bottomUp = layout.bottomUp;
        rows.redFirst = layout.redFirst;
        std::vector<std::uint8_t> file;
        ASSERT_TRUE(os::EncodeBmp24(rows, file));
        EXPECT_TRUE(file == reference);
        rows.stride = std::size_t(w) * 4 - 1;
        EXPECT_FALSE(os::EncodeBmp24(rows, file)) << "rows that overlap";
    }
}

}  // namespace
