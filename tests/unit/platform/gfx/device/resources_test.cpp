// Device resources: texture mip chains, pitches and locks; buffer lock bounds; the size
// of a vertex of each flexible vertex format.
#include "platform/gfx/device/resources.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/d3d_types.h"

namespace {

using gfx::IndexBuffer;
using gfx::LockedRect;
using gfx::Texture;
using gfx::VertexBuffer;

// ---------------------------------------------------------------------------------------
// Textures

TEST(GfxTexture, MipChainHalvesEachSideDownToOne)
{
    struct Level {
        std::uint32_t width, height;
    };
    struct Row {
        std::uint32_t width, height, levelsAsked;
        std::vector<Level> levels;
    };
    // Each side is halved with the remainder dropped and never falls below 1, so 5 x 3 goes to 2 x
    // 1 and then to 1 x 1. The chain ends at the first level where both sides are 1.
    const std::vector<Row> rows = {
        // 0 asks for the whole chain; a long side keeps halving after the short one is 1.
        {256, 64, 0, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {5, 3, 0, {{5, 3}, {2, 1}, {1, 1}}},
        {1, 1, 0, {{1, 1}}},
        {256, 64, 3, {{256, 64}, {128, 32}, {64, 16}}},
        // More levels than the chain has give the chain.
        {16, 16, 10, {{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
    };
    for (const Row& row : rows) {
        auto texture = Texture::Create(row.width, row.height, row.levelsAsked, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        ASSERT_TRUE(texture) << row.width << " x " << row.height;
        ASSERT_EQ(texture->LevelCount(), row.levels.size()) << row.width << " x " << row.height;
        for (std::uint32_t i = 0; i < row.levels.size(); ++i) {
            EXPECT_EQ(texture->Width(i), row.levels[i].width) << "level " << i;
            EXPECT_EQ(texture->Height(i), row.levels[i].height) << "level " << i;
            // Rows are packed without padding: the pitch is exactly the width times the 4 bytes of
            // a pixel, and the level's size is pitch times height.
            EXPECT_EQ(texture->Pitch(i), row.levels[i].width * 4) << "level " << i;
            EXPECT_EQ(texture->LevelBytes(i).size(), std::size_t(row.levels[i].width) * 4 * row.levels[i].height);
        }
        // The first index past the chain. The getters answer it with 0 or an empty range, so a
        // caller can ask without checking LevelCount first.
        const auto beyond = std::uint32_t(row.levels.size());
        EXPECT_EQ(texture->Width(beyond), 0u);
        EXPECT_EQ(texture->Pitch(beyond), 0u);
        EXPECT_TRUE(texture->LevelBytes(beyond).empty());
    }
}

TEST(GfxTexture, FormatsGiveBytesPerPixelAndPitch)
{
    struct Row {
        std::int32_t format;
        std::uint32_t bytesPerPixel;
    };
    // A format counts as supported when its size is not 0. R8G8B8 and A8 are real colour formats
    // but are refused like the index and depth formats, and Create then returns null.
    const Row rows[] = {
        {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R5G6B5, 2},  {D3DFMT_X1R5G5B5, 2},
        {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_R8G8B8, 0},  {D3DFMT_A8, 0},
        {D3DFMT_X4R4G4B4, 0}, {D3DFMT_UNKNOWN, 0},  {D3DFMT_INDEX16, 0}, {D3DFMT_D16, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Texture::BytesPerPixel(row.format), row.bytesPerPixel) << "format " << row.format;
        auto texture = Texture::Create(6, 4, 1, 0, row.format, D3DPOOL_MANAGED);
        ASSERT_EQ(texture != nullptr, row.bytesPerPixel != 0) << "format " << row.format;
        if (texture) {
            EXPECT_EQ(texture->Format(), row.format);
            EXPECT_EQ(texture->Pitch(0), 6 * row.bytesPerPixel);
        }
    }
}

// Each refused size has only one side out of range, so width and height are shown to be checked
// separately, at both ends.
TEST(GfxTexture, SizesOutsideOneTo16384AreRefused)
{
    EXPECT_FALSE(Texture::Create(0, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED));
    EXPECT_FALSE(Texture::Create(8, 0, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED));
    EXPECT_FALSE(Texture::Create(16385, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED));
    EXPECT_FALSE(Texture::Create(1, 16385, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED));
    auto widest = Texture::Create(16384, 1, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(widest);
    // 16384 is 2 to the 14th, so the long side takes 14 halvings to reach 1, which with the
    // full-size level makes 15.
    EXPECT_EQ(widest->LevelCount(), 15u);
}

// Follows one level through lock, write and unlock. The version number tells that the contents may
// have changed, and it moves at the unlock, when the writing is done.
TEST(GfxTexture, LockGivesTheLevelsBytesOnceAtATime)
{
    auto texture = Texture::Create(8, 4, 2, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(texture);
    const std::uint64_t version = texture->Version();

    LockedRect level0;
    ASSERT_TRUE(texture->LockRect(0, level0));
    // 8 pixels of 2 bytes each.
    EXPECT_EQ(level0.Pitch, 16);
    // The lock hands out the level's own storage, not a copy, so writes land in the texture
    // directly.
    EXPECT_EQ(level0.pBits, texture->LevelBytes(0).data());
    LockedRect again;
    EXPECT_FALSE(texture->LockRect(0, again)) << "already locked";
    LockedRect level1;
    EXPECT_TRUE(texture->LockRect(1, level1)) << "each level locks on its own";
    EXPECT_FALSE(texture->LockRect(2, again)) << "no such level";

    // Byte 1 of the last row: 16 * 3 + 1 = 49 of the level's 64 bytes. Going through the pitch is
    // how a caller has to step from row to row.
    static_cast<std::uint8_t*>(level0.pBits)[level0.Pitch * 3 + 1] = 0x5A;
    EXPECT_EQ(texture->Version(), version) << "a lock alone changes nothing yet";
    ASSERT_TRUE(texture->UnlockRect(0));
    EXPECT_GT(texture->Version(), version);
    EXPECT_EQ(texture->LevelBytes(0)[16 * 3 + 1], 0x5A);

    const std::uint64_t unlocked = texture->Version();
    EXPECT_FALSE(texture->UnlockRect(0)) << "not locked";
    EXPECT_FALSE(texture->UnlockRect(5)) << "no such level";
    // A refused unlock must not look like a change.
    EXPECT_EQ(texture->Version(), unlocked);
    EXPECT_TRUE(texture->LockRect(0, again)) << "locks again after the unlock";
}

// ---------------------------------------------------------------------------------------
// Buffers

TEST(GfxBuffer, LockMustFitTheBuffer)
{
    struct Row {
        const char* name;
        std::uint32_t offset, size;
        bool valid;
    };
    // Size 0 means everything from the offset to the end, so offset 50 locks 50 bytes, while at
    // offset 100 nothing is left and the lock is refused. In 32 bits 1 + 0xFFFFFFFF wraps to 0 and
    // 0xFFFFFFFF + 2 to 1, both of which would pass a plain test of the sum against 100.
    const Row rows[] = {
        {"size 0 is the whole buffer", 0, 0, true},
        {"the whole buffer by size", 0, 100, true},
        {"the last byte", 99, 1, true},
        {"from the middle to the end", 50, 0, true},
        {"one byte beyond", 99, 2, false},
        {"offset at the end", 100, 0, false},
        {"offset beyond the end", 101, 1, false},
        {"size wraps 32 bits", 1, 0xFFFFFFFFu, false},
        {"offset + size wraps to 1", 0xFFFFFFFFu, 2, false},
    };
    VertexBuffer buffer(100, 0, 274, D3DPOOL_MANAGED);
    for (const Row& row : rows) {
        std::uint8_t* bytes = nullptr;
        EXPECT_EQ(buffer.Lock(row.offset, row.size, bytes), row.valid) << row.name;
        if (row.valid) {
            // The pointer already includes the offset, so a caller writes from index 0.
            EXPECT_EQ(bytes, buffer.Bytes().data() + row.offset) << row.name;
            // Rows share one buffer that takes a single lock at a time; without this unlock the
            // next valid row would be refused.
            EXPECT_TRUE(buffer.Unlock());
        }
    }
}

TEST(GfxBuffer, OneLockAtATimeAndUnlockMarksTheChange)
{
    IndexBuffer buffer(8, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    EXPECT_EQ(buffer.Length(), 8u);
    const std::uint64_t version = buffer.Version();
    EXPECT_FALSE(buffer.Unlock()) << "not locked";
    EXPECT_EQ(buffer.Version(), version);

    std::uint8_t* bytes = nullptr;
    // Locks bytes 2 and 3, so bytes[0] below is byte 2 of the buffer.
    ASSERT_TRUE(buffer.Lock(2, 2, bytes));
    std::uint8_t* second = nullptr;
    // Refused although bytes 4 and 5 do not overlap the first lock: a lock holds the whole buffer,
    // whatever its range.
    EXPECT_FALSE(buffer.Lock(4, 2, second)) << "already locked";
    bytes[0] = 7;
    ASSERT_TRUE(buffer.Unlock());
    EXPECT_GT(buffer.Version(), version);
    EXPECT_EQ(buffer.Bytes()[2], 7);
    // Also shows that the write stayed inside the locked range.
    EXPECT_EQ(buffer.Bytes()[0], 0) << "a new buffer is zero";
}

// ---------------------------------------------------------------------------------------
// Vertex sizes

TEST(GfxVertexSize, SumsTheFieldsOfTheFormat)
{
    constexpr std::uint32_t kPointSize = 0x20;
    constexpr std::uint32_t kSpecular = 0x80;
    constexpr std::uint32_t kTex2 = 0x200;
    constexpr std::uint32_t kXyzBlend1 = 0x6;
    struct Row {
        const char* name;
        std::uint32_t fvf;
        std::uint32_t size;
    };
    // The size is a sum over the format's fields: position 12, normal 12 and one coordinate set 8
    // make 32. The set count is in units of 0x100, so 0x800 is eight sets and 12 + 8 * 8 = 76.
    // Without a size code a set has two floats; in the sized row code 2 means four and code 3
    // means one, giving 12 + 16 + 4 = 32.
    const Row rows[] = {
        // Positions.
        {"xyz", D3DFVF_XYZ, 12},
        {"xyz rhw", D3DFVF_XYZRHW, 16},
        // The formats the system draws with.
        {"mesh and polygon vertex", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {"screen vertex", kScreenVertexFormat, 28},
        // Each further field.
        {"normal", D3DFVF_XYZ | D3DFVF_NORMAL, 24},
        {"point size", D3DFVF_XYZ | kPointSize, 16},
        {"diffuse and specular", D3DFVF_XYZ | D3DFVF_DIFFUSE | kSpecular, 20},
        {"two coordinate sets", D3DFVF_XYZ | kTex2, 28},
        {"eight coordinate sets", D3DFVF_XYZ | 0x800, 76},
        // Coordinate-set sizes from bit 16 on: 4 floats in set 0, 1 float in set 1.
        {"sized coordinate sets", D3DFVF_XYZ | kTex2 | (2u << 16) | (3u << 18), 32},
        // Nothing to draw with.
        {"no fields", 0, 0},
        {"no position", D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 0},
        {"blend weights", kXyzBlend1, 0},
        {"nine coordinate sets", D3DFVF_XYZ | 0x900, 0},
    };
    for (const Row& row : rows) {
        // 0 is the answer for a format that cannot be drawn, such as one with no position or with
        // more than eight coordinate sets, so callers must test for it before using the size as a
        // stride or divisor.
        EXPECT_EQ(gfx::VertexSize(row.fvf), row.size) << row.name;
    }
}

}  // namespace
