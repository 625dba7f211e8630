// Image decoding of every BMP depth (RLE through SDL), PNG, JPEG and TGA, its limits on
// bad input and other formats, and textures made from files: colour key on the full ARGB
// word, formats, mip chains.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/scripted_adapter.h"
#include "platform/gfx/d3dx/image_file.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/pixel_convert.h"
#include "platform/gfx/device/resources.h"
#include "support/bmp_fixture.h"

namespace {

using bmp_fixture::Bytes;
using Pixels = std::vector<std::uint32_t>;

// Six different opaque colours, so a wrong index shows as a wrong pixel. Entry 4, magenta, also
// serves as the colour key in the texture tests below.
const Pixels kPalette {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF00FF, 0xFF123456};
// 3 × 2, so that rows need padding and a wrong row order shows.
const std::vector<std::uint8_t> kIndices {1, 2, 3, 4, 5, 0};
// The picture most tests share, top row first: red, green, blue, then magenta, 0x123456, black.
// Its pixels are all opaque, so formats with and without alpha can be held to the same expected
// values.
Pixels IndexedPixels()
{
    Pixels out;
    for (std::uint8_t i : kIndices)
        out.push_back(kPalette[i]);
    return out;
}

struct DecodeCase {
    const char* name;
    Bytes file;
    Pixels expected;
};

std::vector<DecodeCase> DecodeCases()
{
    const Pixels opaque = IndexedPixels();
    // Alpha differs from pixel to pixel and is 0 in one that still has colour, so forcing alpha to
    // 255, or clearing the colour of transparent pixels, would fail the comparison.
    const Pixels withAlpha {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40FFFFFF, 0xFF123456, 0x01020304};
    return {
        {"24-bit", bmp_fixture::TrueColour(3, 2, 24, opaque), opaque},
        {"32-bit keeps alpha", bmp_fixture::TrueColour(3, 2, 32, withAlpha), withAlpha},
        {"8-bit palette", bmp_fixture::Palette(3, 2, 8, kPalette, kIndices), opaque},
        {"4-bit palette", bmp_fixture::Palette(3, 2, 4, kPalette, kIndices), opaque},
        {"RLE8", bmp_fixture::RunLength(3, 2, 8, kPalette, kIndices), opaque},
        {"RLE4", bmp_fixture::RunLength(3, 2, 4, kPalette, kIndices), opaque},
    };
}

// Each file is built in memory from known pixels or indices and has to decode to exactly those
// pixels, top row first.
TEST(ImageDecode, EveryBmpDepthGivesTheKnownArgbPixels)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        const std::optional<gfx::d3dx::Image> image = gfx::d3dx::DecodeImage(c.file);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->pixels, c.expected);
    }
}

TEST(ImageDecode, BadInputGivesNone)
{
    // The whole file is 78 bytes: 54 of headers and two rows of 9 bytes padded to 12. Cutting at
    // 30 ends inside the info header, and cutting at 60 leaves 6 of the 24 pixel bytes.
    const Bytes good = bmp_fixture::TrueColour(3, 2, 24, IndexedPixels());
    // Its first 54 bytes are complete headers with neither palette nor stream behind them.
    const Bytes rle = bmp_fixture::RunLength(3, 2, 8, kPalette, kIndices);
    const std::string text = "this is not an image at all, just some words";
    // The header-only cases pair a bad size with no pixel data. INT32_MIN is there because its
    // negation does not fit in 32 bits, so a negative height cannot simply be flipped.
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

// stb_image_write's output, appended to the Bytes that `context` points to.
void AppendTo(void* context, void* data, int size)
{
    // The library may hand over its output in several pieces, so each call appends and none
    // replaces what came before.
    auto* bytes = static_cast<const std::uint8_t*>(data);
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
}

// What one of stb_image_write's writers gives for a 3 × 2 image (ARGB, top row first).
template <typename Write>
Bytes StbWritten(const Pixels& pixels, Write write)
{
    // The writers take bytes in the order red, green, blue, alpha. 0x80FF0000 therefore becomes FF
    // 00 00 80.
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t p : pixels)
        rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), std::uint8_t(p >> 24)});
    Bytes out;
    // The caller's lambda picks the format and passes the size. This function supplies only the
    // callback, its context and the pixels, and out must outlive the call.
    write(&AppendTo, &out, rgba.data());
    return out;
}

// A TGA of 32-bit pixels, bottom row first; with `runs`, each pixel a run packet of one.
Bytes Tga(int width, int height, const Pixels& pixels, bool runs)
{
    // The first 12 of the 18 header bytes: type 2 is plain true colour and type 10 run-length true
    // colour. The zeros mean no ID text, no colour map and an origin of (0, 0).
    Bytes out {0, 0, std::uint8_t(runs ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bmp_fixture::Put(out, std::uint32_t(width), 2);
    bmp_fixture::Put(out, std::uint32_t(height), 2);
    out.insert(out.end(), {32, 8});  // bits per pixel, 8 alpha bits, bottom-left origin
    // Rows go out from the last to the first, to match the bottom-left origin declared in the
    // header.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            // The high bit marks a run packet and the low seven bits hold the length minus one, so
            // 0x80 repeats the next pixel once.
            if (runs)
                out.push_back(0x80);
            bmp_fixture::Put(out, pixels[std::size_t(y) * width + x], 4);  // blue, green, red, alpha
        }
    }
    return out;
}

// PNG and TGA are lossless and must match exactly, alpha included. JPEG stores no alpha, so its
// case starts from the opaque picture and allows each channel to be off by up to 48.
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
        // The loop indexes both vectors by the expected size, so a shorter result has to stop the
        // test here.
        ASSERT_EQ(image->pixels.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            for (int shift : {0, 8, 16, 24}) {
                // Both channels are turned into int before subtracting. As unsigned values, a
                // result one below the wanted value would wrap to a huge difference.
                const int got = int(image->pixels[i] >> shift & 0xFF), want = int(c.expected[i] >> shift & 0xFF);
                EXPECT_LE(std::abs(got - want), c.tolerance) << "pixel " << i << ", bits " << shift;
            }
        }
    }
}

// stb_image reads more formats than textures come in; those never reach it. Its 16-bit
// PNM conversion to four channels reads past its own buffer.
TEST(ImageDecode, FormatsOtherThanBmpPngJpegAndTgaGiveNone)
{
    // Joins a text header and the given number of filler bytes. The counts match what the headers
    // promise, such as 64 × 64 × 2 for 16-bit grey and 2 × 2 × 3 for the PPM, so a refusal comes
    // from the format and not from missing data.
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

TEST(PixelConvert, FormatsKeepTheirTopBits)
{
    // Red keeps its top 5 bits: 0xFF >> 3 = 31, and 31 << 11 = 0xF800. Green has 6 bits in this
    // format, hence 63 << 5 = 0x07E0 below.
    EXPECT_EQ(gfx::ConvertPixel(0xFFFF0000, D3DFMT_R5G6B5), 0xF800u);
    EXPECT_EQ(gfx::ConvertPixel(0xFF00FF00, D3DFMT_R5G6B5), 0x07E0u);
    // The single alpha bit is the top bit of the 8-bit alpha, so the switch lies between 127 and
    // 128.
    EXPECT_EQ(gfx::ConvertPixel(0x80FFFFFF, D3DFMT_A1R5G5B5), 0xFFFFu) << "alpha 128 keeps the bit";
    EXPECT_EQ(gfx::ConvertPixel(0x7F0000FF, D3DFMT_A1R5G5B5), 0x001Fu) << "alpha 127 drops it";
    EXPECT_EQ(gfx::ConvertPixel(0x12345678, D3DFMT_A8R8G8B8), 0x12345678u);
    // A depth format has no colour channels to fill, and the result is 0.
    EXPECT_EQ(gfx::ConvertPixel(0x12345678, D3DFMT_D16), 0u);
}

TEST(PixelConvert, HalvingAveragesEachChannelAndRepeatsAnOddEdge)
{
    const Pixels twoByTwo {0xFF000000, 0xFFFFFFFF, 0x00000000, 0xFF804020};
    // Each channel is averaged by itself and rounded to nearest. Alpha is 765 / 4 = 191.25, giving
    // 0xBF, and red is 383 / 4 = 95.75, giving 0x60. The transparent pixel counts as a full
    // quarter of the colour; there is no weighting by alpha.
    EXPECT_EQ(gfx::HalveImage(twoByTwo, 2, 2, 1, 1), (Pixels {0xBF605048}));
    const Pixels threeByOne {0xFF000000, 0xFF000000, 0xFFFFFFFF};
    // Width 3 halves to 1, and that one box covers columns 0 and 1, so the white third pixel has
    // no part in it. The missing second row is filled by repeating the first; counted as zeros it
    // would pull alpha down to about half.
    EXPECT_EQ(gfx::HalveImage(threeByOne, 3, 1, 1, 1), (Pixels {0xFF000000}));
}

// Fixture for the tests that need a device: an engine brought up at 800 × 600 on a scripted
// adapter, new for each test.
struct TextureFiles : ::testing::Test {
    TextureFiles()
    {
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        // Must come before Initialize. Capturing the shared_ptr by value keeps the script alive
        // for as long as the engine keeps this function.
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
        const DisplayMode mode {800, 600, D3DFMT_X8R8G8B8};
        // A failed start is only recorded here, since ASSERT macros do not work in constructors.
        // Each test checks started before it loads anything.
        started = IsTrue(engine.Initialize(nullptr)) && IsTrue(engine.SetRes(&mode, 0, kFalse16));
    }
    // Puts a texel's bytes together from the lowest up, for 16-bit and 32-bit formats alike. Going
    // through the pitch keeps it right when rows carry padding.
    static std::uint32_t Word(const gfx::Texture& t, std::uint32_t level, std::uint32_t x, std::uint32_t y)
    {
        const std::uint32_t bpp = gfx::Texture::BytesPerPixel(t.Format());
        const auto bytes = t.LevelBytes(level);
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < bpp; ++i)
            value |= std::uint32_t(bytes[y * t.Pitch(level) + x * bpp + i]) << (8 * i);
        return value;
    }
    // Declared before engine, so it is built first and destroyed last.
    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    cls3dEngine engine;
    bool started = false;
};

// Editable decides first and gives 32 bits with or without a key. Only for textures that are not
// editable does the key choose between one alpha bit and none.
TEST_F(TextureFiles, FormatFollowsEditableThenKey)
{
    ASSERT_TRUE(started);
    const std::string file = bmp_fixture::WriteFile("format.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    const struct {
        D3DCOLOR key;
        Bool16 editable;
        std::int32_t format;
    } cases[] = {
        {0, kFalse16, D3DFMT_R5G6B5},
        {0xFFFF00FF, kFalse16, D3DFMT_A1R5G5B5},
        {0xFFFF00FF, kTrue16, D3DFMT_A8R8G8B8},
        {0, kTrue16, D3DFMT_A8R8G8B8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::unique_ptr<gfx::Texture> t = LoadTextureFile(file, c.key, 1, c.editable);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Format(), c.format);
        EXPECT_EQ(t->Pool(), D3DPOOL_MANAGED);
        EXPECT_EQ(t->Usage(), 0u);
        EXPECT_EQ(t->Width(), 3u);
    }
}

// A 24-bit file has no alpha and decodes with 0xFF there, so a key must carry 0xFF in its top byte
// to match.
TEST_F(TextureFiles, ColourKeyMatchesTheWholeArgbWord)
{
    ASSERT_TRUE(started);
    // Pixel 3 is opaque magenta (0xFFFF00FF) in the 24-bit file.
    const std::string file = bmp_fixture::WriteFile("key.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    const auto keyed = LoadTextureFile(file, 0xFFFF00FF, 1, kTrue16);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(Word(*keyed, 0, 0, 1), 0x00000000u) << "the keyed pixel is transparent black";
    EXPECT_EQ(Word(*keyed, 0, 0, 0), 0xFFFF0000u);

    const auto alphaLess = LoadTextureFile(file, 0x00FF00FF, 1, kTrue16);
    ASSERT_NE(alphaLess, nullptr);
    EXPECT_EQ(Word(*alphaLess, 0, 0, 1), 0xFFFF00FFu) << "a key without the alpha byte matches nothing";

    const auto oneBit = LoadTextureFile(file, 0xFFFF00FF, 1, kFalse16);
    ASSERT_NE(oneBit, nullptr);
    EXPECT_EQ(Word(*oneBit, 0, 0, 1), 0x0000u);
    // 0x8000 for the alpha bit plus 31 << 5 = 0x03E0 for green.
    EXPECT_EQ(Word(*oneBit, 0, 1, 0), 0x83E0u) << "green keeps its alpha bit";
}

TEST_F(TextureFiles, MipLevelsAreBoxFilteredDownTheChain)
{
    ASSERT_TRUE(started);
    Pixels pixels(16, 0xFF000000);
    pixels[0] = pixels[1] = pixels[4] = pixels[5] = 0xFFFFFFFF;  // top-left 2 × 2 white
    pixels[2] = 0xFF808080;
    const std::string file = bmp_fixture::WriteFile("mips.bmp", bmp_fixture::TrueColour(4, 4, 24, pixels));

    // Level count 0 means the chain goes down to 1 × 1, three levels for a 4 × 4 image.
    const auto full = LoadTextureFile(file, 0, 0, kTrue16);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->LevelCount(), 3u);
    EXPECT_EQ(Word(*full, 1, 0, 0), 0xFFFFFFFFu);
    // One grey of 128 and three blacks average to 32, which is 0x20.
    EXPECT_EQ(Word(*full, 1, 1, 0), 0xFF202020u);
    EXPECT_EQ(Word(*full, 1, 0, 1), 0xFF000000u);
    // The four level 1 texels are 255, 32, 0 and 0. Their mean of 71.75 rounds up to 72, or 0x48.
    EXPECT_EQ(Word(*full, 2, 0, 0), 0xFF484848u) << "level 2 filters level 1, not the image";

    const auto two = LoadTextureFile(file, 0, 2, kFalse16);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->LevelCount(), 2u);
    // Without key or editing the texture is R5G6B5, where white is 0xFFFF.
    EXPECT_EQ(Word(*two, 1, 0, 0), 0xFFFFu);
}

TEST_F(TextureFiles, UnusableFilesGiveNone)
{
    ASSERT_TRUE(started);
    const Bytes good = bmp_fixture::TrueColour(3, 2, 24, IndexedPixels());
    // The cut falls inside the 54 bytes of headers.
    const std::string truncated = bmp_fixture::WriteFile("cut.bmp", Bytes(good.begin(), good.begin() + 40));
    const std::string text = bmp_fixture::WriteFile("text.bmp", Bytes(80, 'x'));
    const std::string missing = (std::filesystem::path(text).parent_path() / "missing.bmp").string();
    // Besides two bad files and a missing one, the list ends with a directory, which exists but
    // cannot be read as an image.
    for (const std::string& file : {truncated, text, missing, std::filesystem::path(text).parent_path().string()}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(LoadTextureFile(file, 0, 1, kFalse16), nullptr);
    }
}

TEST_F(TextureFiles, FileNameCaseDoesNotMatter)
{
    ASSERT_TRUE(started);
    const std::filesystem::path file =
        bmp_fixture::WriteFile("plum0.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    EXPECT_NE(LoadTextureFile((file.parent_path() / "PLUM0.BMP").string(), 0, 1, kFalse16), nullptr);
}

// Uses no fixture, so no engine exists and Device has to be null. Since the file itself is good,
// only the lack of a device can explain the null result.
TEST(TextureFileWithoutDevice, GivesNone)
{
    ASSERT_EQ(Device, nullptr);
    const std::string file = bmp_fixture::WriteFile("nodevice.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    EXPECT_EQ(LoadTextureFile(file, 0, 1, kFalse16), nullptr);
}

}  // namespace
