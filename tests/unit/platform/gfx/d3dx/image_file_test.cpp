// Image decoding by format: PNG, JPEG and TGA give their pixels, headers that claim more
// than their bytes give none at once, as do bad input and formats textures never come in.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/d3dx/image_file.h"

namespace {

using bmp_fixture::Bytes;
using Pixels = std::vector<std::uint32_t>;

using bmp_fixture::IndexedPixels;
using bmp_fixture::kIndices;
using bmp_fixture::kPalette;

TEST(ImageDecode, BadInputGivesNone)
{
    const Bytes good = bmp_fixture::TrueColour(3, 2, 24, IndexedPixels());
    const Bytes rle = bmp_fixture::RunLength(3, 2, 8, kPalette, kIndices);
    const std::string text = "this is not an image at all, just some words";
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes(text.begin(), text.end())},
        {"header only", Bytes(good.begin(), good.begin() + 30)},
        {"half the pixels", Bytes(good.begin(), good.begin() + 60)},
        {"RLE header only", Bytes(rle.begin(), rle.begin() + 54)},
        {"zero width", bmp_fixture::Header(0, 2, 24, 0, {}, 0)},
        {"wider than the limit", bmp_fixture::Header(16385, 1, 24, 0, {}, 0)},
        {"RLE taller than the limit", bmp_fixture::Header(1, 16385, 8, 1, kPalette, 0)},
        {"RLE height INT_MIN", bmp_fixture::Header(1, INT32_MIN, 8, 1, kPalette, 0)},
        // Rows of INT32_MAX pixels of 65535 bits, INT32_MAX of them: no 64-bit byte count.
        {"size past any byte count", bmp_fixture::Header(INT32_MAX, INT32_MAX, 65535, 0, {}, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(gfx::d3dx::DecodeImage(c.bytes).has_value());
    }
}

// A JPEG's baseline frame header: marker, length, precision, then height and width.
const std::vector<std::uint8_t> kSof0 {0xFF, 0xC0};

// stb_image_write's output, appended to the Bytes that `context` points to.
void AppendTo(void* context, void* data, int size)
{
    auto* bytes = static_cast<const std::uint8_t*>(data);
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
}

// What one of stb_image_write's writers gives for a 3 × 2 image (ARGB, top row first).
template <typename Write>
Bytes StbWritten(const Pixels& pixels, Write write)
{
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t p : pixels)
        rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), std::uint8_t(p >> 24)});
    Bytes out;
    write(&AppendTo, &out, rgba.data());
    return out;
}

// A TGA of 32-bit pixels, bottom row first; with `runs`, each pixel a run packet of one.
Bytes Tga(int width, int height, const Pixels& pixels, bool runs)
{
    Bytes out {0, 0, std::uint8_t(runs ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bmp_fixture::Put(out, std::uint32_t(width), 2);
    bmp_fixture::Put(out, std::uint32_t(height), 2);
    out.insert(out.end(), {32, 8});  // bits per pixel, 8 alpha bits, bottom-left origin
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            if (runs)
                out.push_back(0x80);
            bmp_fixture::Put(out, pixels[std::size_t(y) * width + x], 4);  // blue, green, red, alpha
        }
    }
    return out;
}

TEST(ImageDecode, PngJpegAndTgaGiveTheirPixels)
{
    const Pixels pixels {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40FFFFFF, 0xFF123456, 0x01020304};
    const Pixels opaque = IndexedPixels();
    const struct {
        const char* name;
        Bytes file;
        Pixels expected;
        int tolerance;  // per channel
    } cases[] = {
        {"PNG",
         StbWritten(pixels, [](stbi_write_func* f, void* c,
                               const void* d) { return stbi_write_png_to_func(f, c, 3, 2, 4, d, 0); }),
         pixels, 0},
        {"TGA", Tga(3, 2, pixels, false), pixels, 0},
        {"run-length TGA", Tga(3, 2, pixels, true), pixels, 0},
        // Lossy: only near the colours, and opaque.
        {"JPEG",
         StbWritten(opaque, [](stbi_write_func* f, void* c,
                               const void* d) { return stbi_write_jpg_to_func(f, c, 3, 2, 4, d, 100); }),
         opaque, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<gfx::d3dx::Image> image = gfx::d3dx::DecodeImage(c.file);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        ASSERT_EQ(image->pixels.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            for (int shift : {0, 8, 16, 24}) {
                const int got = int(image->pixels[i] >> shift & 0xFF), want = int(c.expected[i] >> shift & 0xFF);
                EXPECT_LE(std::abs(got - want), c.tolerance) << "pixel " << i << ", bits " << shift;
            }
        }
    }
}

// A PNG, JPEG or TGA whose header claims more pixels than its bytes can code gives none
// at once: stb would fill a cut-off JPEG or run-length TGA to the end, and leave the rows
// of a cut-off uncompressed TGA uninitialised.
TEST(ImageDecode, PngJpegAndTgaClaimingMoreThanTheirBytesGiveNone)
{
    const Pixels pixels = IndexedPixels();
    auto patched = [](Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + std::ptrdiff_t(at));
        return bytes;
    };
    auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const Bytes png = StbWritten(
        pixels, [](stbi_write_func* f, void* c, const void* d) { return stbi_write_png_to_func(f, c, 3, 2, 4, d, 0); });
    const Bytes jpeg = StbWritten(pixels, [](stbi_write_func* f, void* c, const void* d) {
        return stbi_write_jpg_to_func(f, c, 3, 2, 4, d, 90);
    });
    const std::size_t frame =
        std::size_t(std::search(jpeg.begin(), jpeg.end(), kSof0.begin(), kSof0.end()) - jpeg.begin());
    ASSERT_LT(frame, jpeg.size());
    const Bytes tga = Tga(3, 2, pixels, false), tgaRuns = Tga(3, 2, pixels, true);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        // Big-endian sizes: the PNG's in its IHDR chunk, the JPEG's in its frame header.
        {"PNG claiming 16384 × 16384", patched(png, 16, {0, 0, 0x40, 0, 0, 0, 0x40, 0})},
        {"JPEG claiming 16384 × 16384", patched(jpeg, frame + 5, {0x40, 0, 0x40, 0})},
        {"JPEG claiming 1024 × 1024", patched(jpeg, frame + 5, {4, 0, 4, 0})},
        // Little-endian sizes at byte 12.
        {"TGA claiming 16384 × 16384", patched(tga, 12, {0, 0x40, 0, 0x40})},
        {"TGA, the last pixel missing", cut(tga, tga.size() - 4)},
        {"run-length TGA claiming 16384 × 16384", patched(tgaRuns, 12, {0, 0x40, 0, 0x40})},
        {"run-length TGA claiming 1000 × 1", patched(tgaRuns, 12, {0xE8, 0x03, 1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(gfx::d3dx::DecodeImage(c.bytes).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    }
}

// stb_image reads more formats than textures come in; those never reach it. Its 16-bit
// PNM conversion to four channels reads past its own buffer.
TEST(ImageDecode, FormatsOtherThanBmpPngJpegAndTgaGiveNone)
{
    auto text = [](const std::string& header, std::size_t pixelBytes) {
        Bytes out(header.begin(), header.end());
        out.resize(out.size() + pixelBytes, 0x7F);
        return out;
    };
    // 1 × 1, a two-colour table, one LZW-coded pixel.
    const Bytes gif {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 255, 255,
                     255, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x4C, 0x01, 0, 0x3B};
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"16-bit PGM", text("P5\n64 64\n65535\n", 64 * 64 * 2)},
        {"PPM", text("P6\n2 2\n255\n", 12)},
        {"GIF", gif},
        {"Radiance HDR", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(gfx::d3dx::DecodeImage(c.bytes).has_value());
    }
}

}  // namespace
