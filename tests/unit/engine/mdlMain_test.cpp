// mdlMain: the record builders (colour words, materials, lights, screen vertices, the
// step-ordered rotation matrix, the mirror point of a target plane) and LoadTextureFile,
// which makes textures from image files on the engine's device.
#include "engine/mdlMain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gtest/matchers.h"
#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/resources.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

using testkit::ColorValueNear;
using testkit::VecNear;

constexpr float kPi = std::numbers::pi_v<float>;
// Colours made from whole bytes, and the rotation that turns nothing, must not pick up rounding.
constexpr float kExact = 0.0f;

// ---------------------------------------------------------------------------------------
// Colour words

TEST(MdlMainColor, MakeColorIsOpaqueWithTheBytesInArgbOrder)
{
    struct Row {
        int red, green, blue;
        std::uint32_t expected;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, 0xFF000000u},  // opaque black, not the word 0
        {255, 0, 0, 0xFFFF0000u},
        {0, 255, 0, 0xFF00FF00u},
        {0, 0, 255, 0xFF0000FFu},
        {0x12, 0x34, 0x56, 0xFF123456u},
        // Only the low 8 bits of each argument count.
        {256 + 10, 0, 0, 0xFF0A0000u},
        {0, 256 + 10, 512 + 1, 0xFF000A01u},
        {-1, 0, 0, 0xFFFF0000u},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MakeColor(row.red, row.green, row.blue), row.expected)
            << row.red << ", " << row.green << ", " << row.blue;
    }
}

TEST(MdlMainColor, MakeColorAPutsAlphaInTheTopByte)
{
    struct Row {
        int alpha, red, green, blue;
        std::uint32_t expected;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, 0, 0x00000000u},
        {0x80, 0x12, 0x34, 0x56, 0x80123456u},
        {256 + 1, 0, 0, 0, 0x01000000u},
        {0x1FF, 0x2FF, 0x3FF, 0x4FF, 0xFFFFFFFFu},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MakeColorA(row.alpha, row.red, row.green, row.blue), row.expected)
            << row.alpha << ", " << row.red << ", " << row.green << ", " << row.blue;
    }
}

// ---------------------------------------------------------------------------------------
// Materials, lights, screen vertices

TEST(MdlMainMaterial, WhiteOpaqueIsTheEnginesDefault)
{
    const D3DMATERIAL8 material = MakeMaterial(255, 255, 255, 0, 0, 0, 0.0f, 0);
    EXPECT_TRUE(ColorValueNear(material.Diffuse, {1, 1, 1, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(material.Ambient, {1, 1, 1, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(material.Specular, {1, 1, 1, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(material.Emissive, {0, 0, 0, 1}, kExact));
    EXPECT_EQ(material.Power, 0.0f);
}

TEST(MdlMainMaterial, FullTransparencyClearsOnlyTheDiffuseAlpha)
{
    const D3DMATERIAL8 material = MakeMaterial(0, 0, 0, 0, 0, 0, 0.0f, 255);
    EXPECT_EQ(material.Diffuse.a, 0.0f);
    EXPECT_EQ(material.Ambient.a, 1.0f);
    EXPECT_EQ(material.Emissive.a, 1.0f);
}

TEST(MdlMainMaterial, BytesAreScaledToUnitsAndSpecularStaysWhite)
{
    const D3DMATERIAL8 material = MakeMaterial(128, 51, 0, 255, 102, 256 + 51, 12.5f, 51);
    EXPECT_TRUE(ColorValueNear(material.Diffuse, {128 / 255.0f, 0.2f, 0, 0.8f}, kExact));
    EXPECT_TRUE(ColorValueNear(material.Ambient, {128 / 255.0f, 0.2f, 0, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(material.Specular, {1, 1, 1, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(material.Emissive, {1, 0.4f, 0.2f, 1}, kExact));
    EXPECT_EQ(material.Power, 12.5f);
}

TEST(MdlMainLight, ColoursAreUnscaledAndTheFixedTermsAreSet)
{
    const D3DLIGHT8 light = MakeLight(D3DLIGHT_DIRECTIONAL, 196, 196, 256 + 196, 10, 20, 30, {1, 2, 3}, {0, -1, 0},
                                      500.0f, 0.25f, 0.5f, 1.5f);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_TRUE(ColorValueNear(light.Diffuse, {196, 196, 196, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(light.Ambient, {196, 196, 196, 1}, kExact));
    EXPECT_TRUE(ColorValueNear(light.Specular, {10, 20, 30, 1}, kExact));
    EXPECT_TRUE(VecNear(light.Position, {1, 2, 3}));
    EXPECT_TRUE(VecNear(light.Direction, {0, -1, 0}));
    EXPECT_EQ(light.Range, 500.0f);
    EXPECT_EQ(light.Falloff, 1.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
    EXPECT_EQ(light.Attenuation1, 0.25f);
    EXPECT_EQ(light.Attenuation2, 0.0f);
    EXPECT_EQ(light.Theta, 0.5f);
    EXPECT_EQ(light.Phi, 1.5f);
}

TEST(MdlMainScreenVertex, LiesAtDepthZeroWithRhwOne)
{
    const ScreenVertex vertex = MakeScreenVertex(10.5f, 20.0f, 0x80FF0000u, 0.25f, 0.75f);
    EXPECT_EQ(vertex.x, 10.5f);
    EXPECT_EQ(vertex.y, 20.0f);
    EXPECT_EQ(vertex.z, 0.0f);
    EXPECT_EQ(vertex.rhw, 1.0f);
    EXPECT_EQ(vertex.color, 0x80FF0000u);
    EXPECT_EQ(vertex.u, 0.25f);
    EXPECT_EQ(vertex.v, 0.75f);
}

// ---------------------------------------------------------------------------------------
// Rotation by steps

TEST(MdlMainRotation, AppliesEachAxisAtItsStep)
{
    // Three different turns, a quarter about x, a quarter back about y and a half about
    // z, so that every order and every mix-up of axis and angle ends elsewhere:
    //   about x: y to z, z to -y;   about y: x to z, z to -x;   about z: x to -x, y to -y.
    constexpr D3DVECTOR kTurns = {kPi / 2, -kPi / 2, kPi};
    struct Row {
        const char* name;
        D3DVECTOR angles, order;
        D3DVECTOR x, y;  // where the x and y axes end up; two axes fix a turn
    };
    const std::vector<Row> rows = {
        // The six orders: the left factor is applied first.
        {"x, y, z", kTurns, {0, 1, 2}, {0, 0, 1}, {1, 0, 0}},
        {"x, z, y", kTurns, {0, 2, 1}, {0, 0, -1}, {-1, 0, 0}},
        {"y, x, z", kTurns, {1, 0, 2}, {0, 1, 0}, {0, 0, 1}},
        {"y, z, x", kTurns, {2, 0, 1}, {0, -1, 0}, {0, 0, -1}},
        {"z, x, y", kTurns, {1, 2, 0}, {0, 0, -1}, {1, 0, 0}},
        {"z, y, x", kTurns, {2, 1, 0}, {0, 1, 0}, {0, 0, -1}},
        // A zero angle adds nothing: only y, then z.
        {"x not turned", {0, -kPi / 2, kPi}, {0, 1, 2}, {0, 0, 1}, {0, -1, 0}},
        {"half turn about y alone", {0, kPi, 0}, {0, 1, 2}, {-1, 0, 0}, {0, 1, 0}},
        // A step that no component names turns about the previous step's axis again;
        // at a step that two components name, x goes before y and y before z.
        {"step 1 unnamed: x, x, y", kTurns, {0, 2, 2}, {0, 0, 1}, {0, -1, 0}},
        {"step 1 unnamed: y, y, x", kTurns, {2, 0, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"step 2 unnamed: x, y, y", kTurns, {0, 1, 1}, {-1, 0, 0}, {0, 0, -1}},
        {"nothing named: x three times", kTurns, {5, 5, 5}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Row& row : rows) {
        const D3DMATRIX m = MakeRotationMatrix(row.angles, row.order);
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, m), row.x)) << row.name;
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({0, 1, 0}, m), row.y)) << row.name;
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({0, 0, 0}, m), {0, 0, 0})) << row.name << ": no move";
    }
    // No turn at all is the identity, exactly.
    EXPECT_TRUE(testkit::MatrixNear(MakeRotationMatrix({0, 0, 0}, {0, 1, 2}), gfx::math::MatrixIdentity(), kExact));
}

TEST(MdlMainRotation, OrderChangesWhereAPointEndsUp)
{
    // Quarter turns about y and x: y first sends x to -z and then up to +y.
    const D3DVECTOR angles = {kPi / 2, kPi / 2, 0};
    const D3DMATRIX yFirst = MakeRotationMatrix(angles, {1, 0, 2});
    const D3DMATRIX xFirst = MakeRotationMatrix(angles, {0, 1, 2});
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, yFirst), {0, 1, 0}));
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, xFirst), {0, 0, -1}));
}

// ---------------------------------------------------------------------------------------
// Mirror point

TargetPlane Target(const D3DPLANE& plane, const D3DVECTOR& normal)
{
    TargetPlane target {};
    target.Normal = normal;
    target.Plane = plane;
    return target;
}

TEST(MdlMainMirror, ReflectsAlongTheNormal)
{
    struct Row {
        const char* name;
        TargetPlane target;
        D3DVECTOR point, expected;
    };
    const D3DPLANE ground = {0, 1, 0, 0};
    const std::vector<Row> rows = {
        {"above the ground", Target(ground, {0, 1, 0}), {0, 5, 0}, {0, -5, 0}},
        {"on the plane", Target(ground, {0, 1, 0}), {3, 0, -2}, {3, 0, -2}},
        {"long normal", Target(ground, {0, 3, 0}), {1, 2, 3}, {1, -2, 3}},
        {"normal pointing down", Target(ground, {0, -1, 0}), {1, 2, 3}, {1, -2, 3}},
        {"tilted unnormalised plane", Target({1, 1, 1, -3}, {1, 1, 1}), {0, 0, 0}, {2, 2, 2}},
        // The image follows Normal even when it is not perpendicular to the plane.
        {"slanted normal", Target(ground, {1, 1, 0}), {0, 5, 0}, {-10, -5, 0}},
        // No line from the point along Normal reaches the plane: the point stays put.
        {"normal parallel to the plane", Target(ground, {1, 0, 0}), {0, 5, 0}, {0, 5, 0}},
        {"zero normal", Target(ground, {0, 0, 0}), {0, 5, 0}, {0, 5, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(VecNear(MirrorPoint(row.target, row.point), row.expected)) << row.name;
    }
}

// ---------------------------------------------------------------------------------------
// Textures from image files: colour key on the full ARGB word, formats, mip chains, files
// that cannot be used, and no device at all.

using bmp_fixture::Bytes;
using bmp_fixture::IndexedPixels;
using Pixels = std::vector<std::uint32_t>;

// The engine's device, on which LoadTextureFile makes its textures.
struct TextureFiles : ::testing::Test {
    static std::uint32_t Word(const gfx::Texture& t, std::uint32_t level, std::uint32_t x, std::uint32_t y)
    {
        const std::uint32_t bpp = gfx::Texture::BytesPerPixel(t.Format());
        const auto bytes = t.LevelBytes(level);
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < bpp; ++i)
            value |= std::uint32_t(bytes[y * t.Pitch(level) + x * bpp + i]) << (8 * i);
        return value;
    }
    ScriptedEngine scripted {800, 600};
};

TEST_F(TextureFiles, FormatFollowsEditableThenKey)
{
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

TEST_F(TextureFiles, ColourKeyMatchesTheWholeArgbWord)
{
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
    EXPECT_EQ(Word(*oneBit, 0, 1, 0), 0x83E0u) << "green keeps its alpha bit";
}

TEST_F(TextureFiles, MipLevelsAreBoxFilteredDownTheChain)
{
    Pixels pixels(16, 0xFF000000);
    pixels[0] = pixels[1] = pixels[4] = pixels[5] = 0xFFFFFFFF;  // top-left 2 × 2 white
    pixels[2] = 0xFF808080;
    const std::string file = bmp_fixture::WriteFile("mips.bmp", bmp_fixture::TrueColour(4, 4, 24, pixels));

    const auto full = LoadTextureFile(file, 0, 0, kTrue16);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->LevelCount(), 3u);
    EXPECT_EQ(Word(*full, 1, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Word(*full, 1, 1, 0), 0xFF202020u);
    EXPECT_EQ(Word(*full, 1, 0, 1), 0xFF000000u);
    EXPECT_EQ(Word(*full, 2, 0, 0), 0xFF484848u) << "level 2 filters level 1, not the image";

    const auto two = LoadTextureFile(file, 0, 2, kFalse16);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->LevelCount(), 2u);
    EXPECT_EQ(Word(*two, 1, 0, 0), 0xFFFFu);
}

TEST_F(TextureFiles, UnusableFilesGiveNone)
{
    const Bytes good = bmp_fixture::TrueColour(3, 2, 24, IndexedPixels());
    const std::string truncated = bmp_fixture::WriteFile("cut.bmp", Bytes(good.begin(), good.begin() + 40));
    const std::string text = bmp_fixture::WriteFile("text.bmp", Bytes(80, 'x'));
    const std::string missing = (std::filesystem::path(text).parent_path() / "missing.bmp").string();
    for (const std::string& file : {truncated, text, missing, std::filesystem::path(text).parent_path().string()}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(LoadTextureFile(file, 0, 1, kFalse16), nullptr);
    }
}

// The reason a user is told for each kind of file that gives no texture.
TEST_F(TextureFiles, UnusableFilesSayWhy)
{
    const Bytes good = bmp_fixture::TrueColour(3, 2, 24, IndexedPixels());
    const std::filesystem::path folder = std::filesystem::path(bmp_fixture::WriteFile("good.bmp", good)).parent_path();
    const struct {
        const char* name;
        std::string file;
        const char* why;
    } cases[] = {
        {"missing", (folder / "nowhere.bmp").string(), "cannot be read: no such file"},
        {"a directory", folder.string(), "cannot be read: not a regular file"},
        {"empty", bmp_fixture::WriteFile("empty.bmp", Bytes()), "empty file"},
        {"a BMP cut short", bmp_fixture::WriteFile("cut.bmp", Bytes(good.begin(), good.begin() + 40)),
         "a BMP that cannot be decoded (cut short, damaged or too large)"},
        {"not an image", bmp_fixture::WriteFile("text.bmp", Bytes(80, 'x')), "not an image file that can be decoded"},
        {"a good one", (folder / "good.bmp").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = "left over";
        const std::unique_ptr<gfx::Texture> texture = LoadTextureFile(c.file, 0, 1, kFalse16, why);
        EXPECT_EQ(texture != nullptr, std::string(c.why).empty());
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(TextureFiles, FileNameCaseDoesNotMatter)
{
    const std::filesystem::path file =
        bmp_fixture::WriteFile("plum0.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    EXPECT_NE(LoadTextureFile((file.parent_path() / "PLUM0.BMP").string(), 0, 1, kFalse16), nullptr);
}

TEST(TextureFileWithoutDevice, GivesNone)
{
    ASSERT_EQ(Device, nullptr);
    const std::string file = bmp_fixture::WriteFile("nodevice.bmp", bmp_fixture::TrueColour(3, 2, 24, IndexedPixels()));
    EXPECT_EQ(LoadTextureFile(file, 0, 1, kFalse16), nullptr);
    std::string why;
    EXPECT_EQ(LoadTextureFile(file, 0, 1, kFalse16, why), nullptr);
    EXPECT_EQ(why, "no graphics device");
}

}  // namespace
