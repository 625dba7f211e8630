// Textures made from image files through the engine's device: colour key on the full ARGB
// word, formats, mip chains, files that cannot be used, and no device at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/device/scripted_adapter.h"
#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/resources.h"

namespace {

using bmp_fixture::Bytes;
using bmp_fixture::IndexedPixels;
using Pixels = std::vector<std::uint32_t>;

// Fixture that runs the real engine on a scripted adapter instead of graphics hardware. GoogleTest
// builds a new one for each test, so a test starts with its own engine and script.
struct TextureFiles : ::testing::Test {
    TextureFiles()
    {
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        // The source has to be in place before Initialize. The lambda holds its own shared_ptr to
        // the script, so the script lives as long as the engine can still call the lambda.
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
        const DisplayMode mode {800, 600, D3DFMT_X8R8G8B8};
        // The && skips SetRes when Initialize fails. ASSERT macros cannot be used in a
        // constructor, so the outcome goes into started and each test asserts it first.
        started = IsTrue(engine.Initialize(nullptr)) && IsTrue(engine.SetRes(&mode, 0, kFalse16));
    }
    // Reads one texel as a number, lowest byte first. Rows are a pitch apart, which may exceed
    // width times bpp. A 16-bit texel fills only the low half: bytes E0 83 give 0x83E0.
    static std::uint32_t Word(const gfx::Texture& t, std::uint32_t level, std::uint32_t x, std::uint32_t y)
    {
        const std::uint32_t bpp = gfx::Texture::BytesPerPixel(t.Format());
        const auto bytes = t.LevelBytes(level);
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < bpp; ++i)
            value |= std::uint32_t(bytes[y * t.Pitch(level) + x * bpp + i]) << (8 * i);
        return value;
    }
    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    cls3dEngine engine;
    bool started = false;
};

// An editable texture is A8R8G8B8 whatever the key. Otherwise a non-zero key needs the one alpha
// bit of A1R5G5B5, and key 0 means no key and gives R5G6B5.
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
        // The width stays 3, not rounded up to a power of two.
        EXPECT_EQ(t->Width(), 3u);
    }
}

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
    // Green becomes 31 << 5 = 0x03E0, and the alpha bit adds 0x8000.
    EXPECT_EQ(Word(*oneBit, 0, 1, 0), 0x83E0u) << "green keeps its alpha bit";
}

TEST_F(TextureFiles, MipLevelsAreBoxFilteredDownTheChain)
{
    ASSERT_TRUE(started);
    Pixels pixels(16, 0xFF000000);
    pixels[0] = pixels[1] = pixels[4] = pixels[5] = 0xFFFFFFFF;  // top-left 2 × 2 white
    pixels[2] = 0xFF808080;
    const std::string file = bmp_fixture::WriteFile("mips.bmp", bmp_fixture::TrueColour(4, 4, 24, pixels));

    // A level count of 0 asks for the full chain: 4 × 4, 2 × 2, 1 × 1.
    const auto full = LoadTextureFile(file, 0, 0, kTrue16);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->LevelCount(), 3u);
    EXPECT_EQ(Word(*full, 1, 0, 0), 0xFFFFFFFFu);
    // The top-right block holds one 0x80 and three zeros: 128 / 4 = 32 = 0x20.
    EXPECT_EQ(Word(*full, 1, 1, 0), 0xFF202020u);
    EXPECT_EQ(Word(*full, 1, 0, 1), 0xFF000000u);
    // (255 + 32 + 0 + 0) / 4 = 71.75, which rounds to 72 = 0x48; cutting off the fraction would
    // give 0x47.
    EXPECT_EQ(Word(*full, 2, 0, 0), 0xFF484848u) << "level 2 filters level 1, not the image";

    const auto two = LoadTextureFile(file, 0, 2, kFalse16);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->LevelCount(), 2u);
    EXPECT_EQ(Word(*two, 1, 0, 0), 0xFFFFu);
}

TEST_F(TextureFiles, UnusableFilesGiveNone)
{
    ASSERT_TRUE(started);
    const Bytes good = bmp_fixture::TrueColour(3, 2, 24, IndexedPixels());
    // 40 bytes end inside the headers, which take 14 + 40 bytes.
    const std::string truncated = bmp_fixture::WriteFile("cut.bmp", Bytes(good.begin(), good.begin() + 40));
    const std::string text = bmp_fixture::WriteFile("text.bmp", Bytes(80, 'x'));
    const std::string missing = (std::filesystem::path(text).parent_path() / "missing.bmp").string();
    // The last entry is the directory itself: a path that exists but is no file.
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

// A plain TEST, so no engine is made here. The global Device must be null even when engine tests
// ran earlier in the same process. The file is a good one, which leaves the absent device as the
// reason for the null result.
TEST(TextureFileWithoutDevice, GivesNone)
{
    ASSERT_EQ(Device, nullptr);
    const std::string file = bmp_fixture::WriteFile("nodevice.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    EXPECT_EQ(LoadTextureFile(file, 0, 1, kFalse16), nullptr);
}

}  // namespace
