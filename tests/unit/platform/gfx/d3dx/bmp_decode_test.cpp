// BMP decoding of every header and depth: palettes, bit fields, both row orders, run-length
// streams and their escapes, and the headers a file cannot hold, refused before any pixel
// buffer is made.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/d3dx/bmp_decode.h"
#include "platform/gfx/d3dx/image_file.h"

namespace {

using bmp_fixture::Bytes;
using Pixels = std::vector<std::uint32_t>;

using bmp_fixture::IndexedPixels;
using bmp_fixture::kIndices;
using bmp_fixture::kPalette;

// Palette images: their pixels are their indices looked up in the palette, made opaque.
Pixels Lookup(const Pixels& palette, const std::vector<std::uint8_t>& indices)
{
    Pixels out;
    for (std::uint8_t i : indices)
        out.push_back(0xFF000000 | palette[i]);
    return out;
}

// A palette of 2^bpp distinct colours, so that an entry read from the wrong place shows.
Pixels FullPalette(int bpp)
{
    Pixels out;
    for (std::uint32_t i = 0; i < (1u << bpp); ++i)
        out.push_back(0xFF000000 | ((i * 0x010305u + 0x402010u) & 0xFFFFFFu));
    return out;
}

struct DecodeCase {
    const char* name;
    Bytes file;
    std::uint32_t width, height;
    Pixels expected;
};

std::vector<DecodeCase> DecodeCases()
{
    using bmp_fixture::File;
    using bmp_fixture::IndexRows;
    using bmp_fixture::WordRows;
    const Pixels opaque = IndexedPixels();
    const Pixels withAlpha {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40FFFFFF, 0xFF123456, 0x01020304};
    Pixels alphaSet = withAlpha;
    for (std::uint32_t& p : alphaSet)
        p |= 0xFF000000;
    // 1-bit, 9 wide: a row crosses a byte.
    const Pixels two {0xFF204060, 0xFFC0A080};
    const std::vector<std::uint8_t> bits {1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1};
    const std::vector<std::uint8_t> indices4 {1, 2, 3, 14, 15, 0};
    const std::vector<std::uint8_t> indices8 {200, 255, 3, 128, 17, 0};
    const Pixels palette16 = FullPalette(4), palette256 = FullPalette(8);
    return {
        // Palette images with the info header; its colour count, or all 2^bpp entries for 0.
        {"1-bit", bmp_fixture::Palette(9, 2, 1, two, bits), 9, 2, Lookup(two, bits)},
        {"4-bit palette", bmp_fixture::Palette(3, 2, 4, kPalette, kIndices), 3, 2, opaque},
        {"8-bit palette", bmp_fixture::Palette(3, 2, 8, kPalette, kIndices), 3, 2, opaque},
        {"8-bit, colour count 0: 256 entries", File({3, 2, 8, 0, 40, palette256, {}, 0}, IndexRows(3, 2, 8, indices8)),
         3, 2, Lookup(palette256, indices8)},
        {"8-bit, an index past the palette is opaque black",
         bmp_fixture::Palette(3, 2, 8, kPalette, {1, 2, 200, 4, 5, 0}),
         3,
         2,
         {kPalette[1], kPalette[2], 0xFF000000, kPalette[4], kPalette[5], kPalette[0]}},
        // The core header: 16-bit sizes, palettes of 3-byte entries, all 2^bpp of them or
        // as many as lie before the pixels.
        {"core 1-bit", File({9, 2, 1, 0, 12, two, {}, -1}, IndexRows(9, 2, 1, bits)), 9, 2, Lookup(two, bits)},
        {"core 4-bit", File({3, 2, 4, 0, 12, palette16, {}, -1}, IndexRows(3, 2, 4, indices4)), 3, 2,
         Lookup(palette16, indices4)},
        {"core 8-bit", File({3, 2, 8, 0, 12, palette256, {}, -1}, IndexRows(3, 2, 8, indices8)), 3, 2,
         Lookup(palette256, indices8)},
        {"core 8-bit, a palette shorter than 256",
         File({3, 2, 8, 0, 12, kPalette, {}, -1}, IndexRows(3, 2, 8, kIndices)), 3, 2, opaque},
        {"core 24-bit", File({3, 2, 24, 0, 12, {}, {}, -1}, WordRows(3, 2, 3, opaque)), 3, 2, opaque},
        // 16 bits: 5-5-5 without masks (the top bit unused), else the masks' fields scaled to 8 bits.
        {"16-bit 5-5-5",
         File({3, 2, 16, 0, 40, {}, {}, -1}, WordRows(3, 2, 2, {0x7C00, 0x03E0, 0x001F, 0x4210, 0x0421, 0xFFFF})),
         3,
         2,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848484, 0xFF080808, 0xFFFFFFFF}},
        {"16-bit 5-6-5 bit fields",
         File({3, 2, 16, 3, 40, {}, {0xF800, 0x07E0, 0x001F}, -1},
              WordRows(3, 2, 2, {0xF800, 0x07E0, 0x001F, 0x8410, 0x0821, 0xFFFF})),
         3,
         2,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284, 0xFF080408, 0xFFFFFFFF}},
        {"16-bit 4-4-4-4, the alpha mask in a 56-byte header",
         File({3, 2, 16, 3, 56, {}, {0x0F00, 0x00F0, 0x000F, 0xF000}, -1},
              WordRows(3, 2, 2, {0xFF00, 0x80F0, 0x000F, 0x7888, 0x1123, 0xFFFF})),
         3,
         2,
         {0xFFFF0000, 0x8800FF00, 0x000000FF, 0x77888888, 0x11112233, 0xFFFFFFFF}},
        // 24 bits, both row orders.
        {"24-bit", bmp_fixture::TrueColour(3, 2, 24, opaque), 3, 2, opaque},
        {"24-bit top-down", File({3, -2, 24, 0, 40, {}, {}, -1}, WordRows(3, 2, 3, opaque, true)), 3, 2, opaque},
        // 32 bits: alpha from the fourth byte or an alpha mask; none when it is 0 everywhere.
        {"32-bit keeps alpha", bmp_fixture::TrueColour(3, 2, 32, withAlpha), 3, 2, withAlpha},
        {"32-bit, alpha 0 everywhere is opaque", bmp_fixture::TrueColour(3, 2, 32, opaque), 3, 2, opaque},
        {"32-bit bit fields without an alpha mask are opaque",
         File({3, 2, 32, 3, 40, {}, {0xFF0000, 0xFF00, 0xFF}, -1}, WordRows(3, 2, 4, withAlpha)), 3, 2, alphaSet},
        {"32-bit, colour masks in a 52-byte header",
         File({3, 2, 32, 3, 52, {}, {0xFF0000, 0xFF00, 0xFF}, -1}, WordRows(3, 2, 4, withAlpha)), 3, 2, alphaSet},
        {"32-bit alpha bit fields after a 40-byte header",
         File({3, 2, 32, 6, 40, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, -1}, WordRows(3, 2, 4, withAlpha)), 3, 2,
         withAlpha},
        {"32-bit V4, red and blue masks swapped",
         File({3, 2, 32, 3, 108, {}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, -1}, WordRows(3, 2, 4, withAlpha)),
         3,
         2,
         {0x800000FF, 0xFF00FF00, 0x00FF0000, 0x40FFFFFF, 0xFF563412, 0x01040302}},
        {"32-bit V5 with an alpha mask",
         File({3, 2, 32, 3, 124, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, -1}, WordRows(3, 2, 4, withAlpha)), 3, 2,
         withAlpha},
        {"32-bit, 2-10-10-10 masks",
         File({2, 1, 32, 3, 56, {}, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, -1},
              WordRows(2, 1, 4, {0xFFF00200, 0x40080003})),
         2,
         1,
         {0xFFFF0080, 0x55008001}},
        // Run-length streams (RunLength: one run a pixel, an end of line a row).
        {"RLE8", bmp_fixture::RunLength(3, 2, 8, kPalette, kIndices), 3, 2, opaque},
        {"RLE4", bmp_fixture::RunLength(3, 2, 4, kPalette, kIndices), 3, 2, opaque},
    };
}

TEST(ImageDecode, EveryBmpHeaderAndDepthGivesTheKnownArgbPixels)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        const std::optional<gfx::d3dx::Image> image = gfx::d3dx::DecodeImage(c.file);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->pixels, c.expected);
    }
}

// Escapes of run-length streams: absolute runs (padded to 16 bits), deltas, end of line, end
// of bitmap, runs past a row's end. Pixels the stream never reaches keep palette entry 0.
TEST(ImageDecode, RunLengthEscapesPlacePixelsAndLeaveTheRestAtEntryZero)
{
    const Pixels palette {0xFF336699, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                          0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF808080};
    const struct {
        const char* name;
        int width, height, bpp;
        Bytes stream;
        std::vector<std::uint8_t> indices;  // top row first
    } cases[] = {
        {"RLE8 absolute run, end of line, delta, end of bitmap",
         4,
         3,
         8,
         {0, 3, 1, 2, 3, 0, /* end of line */ 0, 0, /* 2 × 4 */ 2, 4, /* delta 1 right, 1 up */ 0, 2, 1, 1,
          /* 1 × 5 */ 1, 5, /* end of bitmap */ 0, 1},
         {0, 0, 0, 5, 4, 4, 0, 0, 1, 2, 3, 0}},
        {"RLE4 odd absolute run, a run past the row's end",
         5,
         2,
         4,
         {0, 5, 0x12, 0x34, 0x50, 0, /* end of line */ 0, 0, /* 7 × 6,7 */ 7, 0x67, /* end of bitmap */ 0, 1},
         {6, 7, 6, 7, 6, 1, 2, 3, 4, 5}},
        {"RLE8 ending with the last row full, without end of bitmap", 2, 1, 8, {2, 3}, {3, 3}},
        {"RLE8 delta past the top row ends the image", 2, 2, 8, {1, 1, 0, 2, 0, 5, 7, 7}, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = bmp_fixture::File(
            {c.width, c.height, c.bpp, std::uint32_t(c.bpp == 8 ? 1 : 2), 40, palette, {}, -1}, c.stream);
        const std::optional<gfx::d3dx::Image> image = gfx::d3dx::DecodeImage(file);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixels, Lookup(palette, c.indices));
    }
}

// A short stream may stand for a large image only so far: 255 pixels a byte of stream, and
// anything up to 256 × 256.
TEST(ImageDecode, RunLengthImagesAreBoundedByTheirStream)
{
    auto endOnly = [](int width, int height, std::size_t streamBytes) {
        Bytes stream(streamBytes, 0);
        stream[1] = 1;  // end of bitmap, then padding
        return bmp_fixture::File({width, height, 8, 1, 40, {0xFF336699, 0xFFFF0000}, {}, -1}, stream);
    };
    const struct {
        const char* name;
        Bytes file;
        bool accepted;
    } cases[] = {
        {"256 × 256 from 2 bytes", endOnly(256, 256, 2), true},
        {"256 × 257 from 2 bytes", endOnly(256, 257, 2), false},
        {"255 × 300 from 300 bytes", endOnly(255, 300, 300), true},
        {"255 × 301 from 300 bytes", endOnly(255, 301, 300), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gfx::d3dx::ReadBmpLayout(c.file).has_value(), c.accepted);
        const std::optional<gfx::d3dx::Image> image = gfx::d3dx::DecodeImage(c.file);
        ASSERT_EQ(image.has_value(), c.accepted);
        if (image) {
            EXPECT_EQ(image->pixels, Pixels(image->pixels.size(), 0xFF336699));
        }
    }
}

// Headers that claim more than the file holds are refused by the layout, which allocates
// nothing, and quickly: a 16384 × 16384 image would take a gigabyte and seconds to fill.
TEST(ImageDecode, BmpHeadersTheFileCannotHoldAreRefusedBeforeAnyPixelBuffer)
{
    using bmp_fixture::File;
    using bmp_fixture::Headers;
    const Bytes rows24 = bmp_fixture::TrueColour(3, 3, 24, Pixels(9, 0xFF102030));
    const Bytes rows8 = bmp_fixture::Palette(3, 2, 8, kPalette, kIndices);
    auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto withOffset = [](Bytes bytes, std::uint32_t offset) {
        for (int i = 0; i < 4; ++i)
            bytes[10 + i] = std::uint8_t(offset >> (8 * i));
        return bytes;
    };
    const Bytes core29 = File({16384, 16384, 24, 0, 12, {}, {}, -1}, {0, 0, 0});
    ASSERT_EQ(core29.size(), 29u);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"core header, 29 bytes, 16384 × 16384", core29},
        {"core 1-bit, 16384 × 16384", File({16384, 16384, 1, 0, 12, {0, 0xFFFFFF}, {}, -1}, Bytes(64, 0))},
        {"32-bit 16384 × 16384 in 100 bytes", File({16384, 16384, 32, 0, 40, {}, {}, -1}, Bytes(46, 0))},
        {"RLE8 16384 × 16384, an 8-byte stream",
         File({16384, 16384, 8, 1, 40, kPalette, {}, -1}, {0, 1, 0, 0, 0, 0, 0, 0})},
        {"RLE4 16384 × 16384, a 4 KiB stream", File({16384, 16384, 4, 2, 40, kPalette, {}, -1}, Bytes(4096, 0))},
        {"palette past the end", cut(Headers({3, 2, 8, 0, 40, FullPalette(8), {}, 0}, 8), 54 + 100)},
        {"core palette past the end", cut(Headers({3, 2, 8, 0, 12, FullPalette(8), {}, -1}, 8), 26 + 100)},
        {"8-bit, the last pixel missing", cut(rows8, rows8.size() - 2)},
        {"24-bit, a pixel of the last row missing", cut(rows24, rows24.size() - 4)},
        {"8-bit, a row missing", cut(rows8, rows8.size() - 4)},
        {"masks past the end", cut(Headers({3, 2, 16, 3, 40, {}, {0xF800, 0x07E0, 0x001F}, -1}, 12), 54 + 8)},
        {"pixel offset past the end", withOffset(rows24, 0xFFFFFFFF)},
        {"pixel offset inside the headers", withOffset(rows24, 20)},
        {"height INT32_MIN", File({1, INT32_MIN, 24, 0, 40, {}, {}, -1}, Bytes(64, 0))},
        {"rows past any byte count", bmp_fixture::Header(INT32_MAX, INT32_MAX, 65535, 0, {}, 0)},
        {"top-down RLE8", File({1, -1, 8, 1, 40, kPalette, {}, -1}, {1, 1, 0, 1})},
        {"RLE8 at 4 bits", File({1, 1, 4, 1, 40, kPalette, {}, -1}, {1, 1, 0, 1})},
        {"2 bits per pixel", File({4, 1, 2, 0, 40, {0, 1, 2, 3}, {}, -1}, Bytes(4, 0))},
        {"JPEG inside", File({1, 1, 24, 4, 40, {}, {}, -1}, Bytes(4, 0))},
        {"64-byte header", File({1, 1, 24, 0, 64, {}, {}, -1}, Bytes(4, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(gfx::d3dx::ReadBmpLayout(c.bytes).has_value());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(gfx::d3dx::DecodeImage(c.bytes).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    }
}

// The padding after the last row holds no pixel; writers that leave it out still load.
TEST(ImageDecode, BmpWithoutTheLastRowsPaddingDecodesWhole)
{
    Bytes rows24 = bmp_fixture::TrueColour(3, 3, 24, Pixels(9, 0xFF102030));
    rows24.resize(rows24.size() - 3);
    const auto image = gfx::d3dx::DecodeImage(rows24);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, Pixels(9, 0xFF102030));
}

// A stream that stops before its image is complete is a cut-off file.
TEST(ImageDecode, RunLengthStreamsCutShortGiveNone)
{
    const struct {
        const char* name;
        int bpp;
        Bytes stream;
    } cases[] = {
        {"a run, then nothing", 8, {2, 1}},
        {"an absolute run past the end", 8, {0, 5, 1, 2}},
        {"a delta without its offsets", 8, {1, 1, 0, 2, 1}},
        {"RLE4 absolute run past the end", 4, {0, 7, 0x12, 0x34}},
        {"one byte", 8, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file =
            bmp_fixture::File({3, 2, c.bpp, std::uint32_t(c.bpp == 8 ? 1 : 2), 40, kPalette, {}, -1}, c.stream);
        ASSERT_TRUE(gfx::d3dx::ReadBmpLayout(file).has_value()) << "the header itself is sound";
        EXPECT_FALSE(gfx::d3dx::DecodeImage(file).has_value());
    }
}

}  // namespace
