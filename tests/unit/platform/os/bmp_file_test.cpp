// The BMP encoder: the same 24-bit file from every layout of rows a producer leaves (either
// row order, either channel order, rows with a gap after them), the header fields of the
// 24-bit and the 32-bit form worked out by hand, and the sizes neither form can hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/host/temp_dir.h"
#include "kit/pictures/picture.h"
#include "platform/os/bmp_file.h"

namespace {

using testkit::PatternPixels;

// The same picture laid out as each producer leaves it: the same file. The pixels of the
// file are also read back here by hand, so that a fault shared by every layout shows too.
TEST(BmpFile, EveryLayoutOfThePixelsGivesTheSameFile)
{
    const int w = 7;  // not a multiple of the four pixels encoded together; 3 bytes of padding
    const int h = 3;
    const std::vector<std::uint32_t> argb = PatternPixels(w, h, 0x5A5A5A5Au);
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

std::uint32_t Field(const std::vector<std::uint8_t>& file, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= std::uint32_t(file.at(at + std::size_t(i))) << (8 * i);
    return value;
}

// A 3 x 2 picture in both forms: 24 bytes of pixels either way (rows of 9 bytes padded to 12,
// or 2 rows of 3 words). Each encoded into a buffer that held a larger file of other bytes.
TEST(BmpFile, TheHeaderFieldsOfBothFormsAreTheOnesWorkedOutByHand)
{
    const std::vector<std::uint32_t> argb = {0x80112233u, 0x00445566u, 0xFFFFFFFFu,
                                             0x01020304u, 0x7F0000FFu, 0x00000000u};
    std::vector<std::uint8_t> file24(500, 0xEE), file32(500, 0xEE);
    ASSERT_TRUE(os::EncodeBmp24(argb.data(), 3, 2, file24));
    ASSERT_TRUE(os::EncodeBmp32WithAlpha(argb.data(), 3, 2, file32));
    EXPECT_EQ(file24.size(), 54u + 24u);
    EXPECT_EQ(file32.size(), 122u + 24u);

    const struct {
        const char* field;
        std::size_t at;
        int size;
        std::uint32_t value24;  // BITMAPINFOHEADER
        std::uint32_t value32;  // BITMAPV4HEADER
    } fields[] = {
        // The file header.
        {"signature BM", 0, 2, 0x4D42, 0x4D42},
        {"file size", 2, 4, 78, 146},
        {"reserved", 6, 4, 0, 0},
        {"offset of the pixels", 10, 4, 54, 122},
        // The 40 bytes every info header starts with.
        {"info header size", 14, 4, 40, 108},
        {"width", 18, 4, 3, 3},
        {"height, positive: bottom row first", 22, 4, 2, 2},
        {"planes", 26, 2, 1, 1},
        {"bits per pixel", 28, 2, 24, 32},
        {"compression: none, or bit fields", 30, 4, 0, 3},
        {"size of the pixels", 34, 4, 24, 24},
        {"pixels per metre across (72 dpi)", 38, 4, 2835, 2835},
        {"pixels per metre down", 42, 4, 2835, 2835},
        {"colours used", 46, 4, 0, 0},
        {"colours important", 50, 4, 0, 0},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(Field(file24, f.at, f.size), f.value24);
        EXPECT_EQ(Field(file32, f.at, f.size), f.value32);
    }

    // Only the 32-bit form: the channel masks, a calibrated RGB colour space, and its end
    // points and gamma left at zero.
    const struct {
        const char* field;
        std::size_t at;
        std::uint32_t value;
    } v4Fields[] = {
        {"red mask", 54, 0x00FF0000u},   {"green mask", 58, 0x0000FF00u}, {"blue mask", 62, 0x000000FFu},
        {"alpha mask", 66, 0xFF000000u}, {"colour space", 70, 0},
    };
    for (const auto& f : v4Fields)
        EXPECT_EQ(Field(file32, f.at, 4), f.value) << f.field;
    for (std::size_t at = 74; at < 122; ++at)
        EXPECT_EQ(file32[at], 0) << "end points and gamma, byte " << at;

    // Pixels: the bottom row first, as B, G, R (and A) bytes; a 24-bit row padded with zeros.
    const struct {
        const char* pixel;
        std::size_t at24;
        std::size_t at32;
        std::uint32_t argb;
    } pixels[] = {
        {"bottom left", 54, 122, 0x01020304u}, {"bottom middle", 57, 126, 0x7F0000FFu},
        {"top left", 66, 134, 0x80112233u},    {"top middle, alpha 0", 69, 138, 0x00445566u},
        {"top right", 72, 142, 0xFFFFFFFFu},
    };
    for (const auto& p : pixels) {
        SCOPED_TRACE(p.pixel);
        EXPECT_EQ(Field(file24, p.at24, 3), p.argb & 0xFFFFFFu);
        EXPECT_EQ(Field(file32, p.at32, 4), p.argb);
    }
    for (std::size_t at : {63u, 64u, 65u, 75u, 76u, 77u})
        EXPECT_EQ(file24[at], 0) << "row padding, byte " << at;
}

// Neither form reads a pixel or allocates for a size it refuses.
TEST(BmpFile, SizesNoBmpFileHoldsAreRefused)
{
    const std::vector<std::uint32_t> argb(4, 0xFF000000u);
    const struct {
        const char* name;
        int w, h;
    } sizes[] = {
        {"no width", 0, 2},
        {"no height", 2, 0},
        {"a negative width", -2, 2},
        {"a negative height", 2, -2},
        {"more bytes than the header's sizes say", 65536, 16384},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        std::vector<std::uint8_t> file;
        EXPECT_FALSE(os::EncodeBmp24(argb.data(), size.w, size.h, file));
        EXPECT_FALSE(os::EncodeBmp32WithAlpha(argb.data(), size.w, size.h, file));
        EXPECT_TRUE(file.empty());
    }
    std::vector<std::uint8_t> file;
    // 2^31 bytes of pixels: the 32-bit form's own limit, where the 24-bit form would still fit.
    EXPECT_FALSE(os::EncodeBmp32WithAlpha(argb.data(), 16384, 32768, file));
    EXPECT_FALSE(os::EncodeBmp32WithAlpha(nullptr, 1, 1, file)) << "no pixels";
    EXPECT_TRUE(file.empty());
}

// A whole file written: rows bottom up and padded, an old file replaced, and nothing written
// for sizes that do not match or a directory that is not there.
TEST(BmpFile, WritesRowsBottomUpPaddedToFourBytes)
{
    TempDir dir;
    // 1 x 2: red on top, blue below; each row 3 bytes and one of padding.
    ASSERT_TRUE(os::WriteBmp24(dir / "p.bmp", {0xFFFF0000, 0x000000FF}, 1, 2));
    const std::vector<std::uint8_t> bmp = dir.Read("p.bmp");
    ASSERT_EQ(bmp.size(), 54u + 8u);
    EXPECT_EQ(Field(bmp, 34, 4), 8u);
    const std::vector<std::uint8_t> rows(bmp.begin() + 54, bmp.end());
    EXPECT_EQ(rows, (std::vector<std::uint8_t> {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));

    // Replaces an existing file; refuses sizes that do not match and missing directories.
    ASSERT_TRUE(os::WriteBmp24(dir / "p.bmp", {0xFFFFFFFF}, 1, 1));
    EXPECT_EQ(dir.Read("p.bmp").size(), 54u + 4u);
    EXPECT_FALSE(os::WriteBmp24(dir / "p.bmp", {0, 0, 0}, 2, 2));
    EXPECT_FALSE(os::WriteBmp24(dir / "p.bmp", {}, 0, 0));
    EXPECT_FALSE(os::WriteBmp24(dir / "missing" / "p.bmp", {0}, 1, 1));
    EXPECT_EQ(dir.Read("p.bmp").size(), 54u + 4u) << "a failed write leaves the old file";
}

}  // namespace
