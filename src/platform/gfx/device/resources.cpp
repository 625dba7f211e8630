// Textures with their mip chains, lockable buffers, and the size of a vertex of a given
// flexible vertex format. All bytes live in memory; renderers copy them when Version moves.
#include "platform/gfx/device/resources.h"

#include <algorithm>
#include <new>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/d3d_types.h"

namespace gfx {

namespace {

// Keeps the pixels, vertices and indices of textures and buffers in memory and controls access to
// them through locks. Texture::Create lays out the mip levels once, after which LockRect lends out
// a level's bytes and UnlockRect ends the loan; Buffer does the same with a single block. Both
// unlocks call Touch, which moves the version that renderers compare with their own copy.
// VertexSize stands apart and works out a vertex's bytes from its format bits alone.
constexpr std::uint32_t kMaxTextureSize = 16384;

// The levels of a full chain down to 1 × 1.
std::uint32_t FullChainLength(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t levels = 1;
    // The longer side decides, since the chain ends only when both sides are 1: 256 × 64 halves
    // eight times and so has 9 levels.
    for (std::uint32_t size = std::max(width, height); size > 1; size >>= 1) {
        ++levels;
    }
    return levels;
}

}  // namespace

std::unique_ptr<Texture> Texture::Create(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                         std::uint32_t usage, std::int32_t format, std::uint32_t pool)
{
    const std::uint32_t bytesPerPixel = BytesPerPixel(format);
    if (bytesPerPixel == 0 || width == 0 || height == 0) {
        return nullptr;
    }
    if (width > kMaxTextureSize || height > kMaxTextureSize) {
        return nullptr;
    }
    const std::uint32_t fullChain = FullChainLength(width, height);
    // A request for more levels than the chain can hold is cut to the full chain and does not
    // fail.
    const std::uint32_t count = (levels == 0 || levels > fullChain) ? fullChain : levels;
    // Running out of memory at any level gives the same empty result as a bad argument, and the
    // levels already allocated are released with the texture.
    try {
        std::unique_ptr<Texture> texture(new Texture(usage, format, pool));
        texture->m_levels.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Level& level = texture->m_levels[i];
            // The shorter side reaches 1 first and must stay there: level 7 of a 256 × 64 texture
            // is 2 × 1, although 64 >> 7 is 0.
            level.width = std::max(1u, width >> i);
            level.height = std::max(1u, height >> i);
            // Rows are packed without padding. At the size limit a row is 16384 × 4 = 65536 bytes,
            // so the 32-bit pitch cannot overflow.
            level.pitch = level.width * bytesPerPixel;
            level.bytes.assign(std::size_t(level.pitch) * level.height, 0);
        }
        return texture;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::uint32_t Texture::Width(std::uint32_t level) const
{
    return level < m_levels.size() ? m_levels[level].width : 0;
}

std::uint32_t Texture::Height(std::uint32_t level) const
{
    return level < m_levels.size() ? m_levels[level].height : 0;
}

std::uint32_t Texture::Pitch(std::uint32_t level) const
{
    return level < m_levels.size() ? m_levels[level].pitch : 0;
}

std::uint32_t Texture::BytesPerPixel(std::int32_t format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

bool Texture::LockRect(std::uint32_t level, LockedRect& out)
{
    if (level >= m_levels.size() || m_levels[level].locked) {
        return false;
    }
    Level& locked = m_levels[level];
    locked.locked = true;
    out.Pitch = std::int32_t(locked.pitch);
    // The pointer leads straight into the level's storage, which is not resized after Create, so
    // writes through it need no copying back. Locks are per level: two levels can be locked at
    // once.
    out.pBits = locked.bytes.data();
    return true;
}

bool Texture::UnlockRect(std::uint32_t level)
{
    if (level >= m_levels.size() || !m_levels[level].locked) {
        return false;
    }
    m_levels[level].locked = false;
    // The version moves at unlock, once the caller has finished writing, and it covers the whole
    // texture, not just this level.
    Touch();
    return true;
}

std::span<const std::uint8_t> Texture::LevelBytes(std::uint32_t level) const
{
    if (level >= m_levels.size()) {
        return {};
    }
    return m_levels[level].bytes;
}

bool Buffer::Lock(std::uint32_t offset, std::uint32_t size, std::uint8_t*& out)
{
    const std::uint64_t length = m_bytes.size();
    // An empty buffer can never be locked, because even offset 0 is not below its length.
    if (m_locked || offset >= length) {
        return false;
    }
    // 64-bit sums: offset + size cannot wrap around to a small number.
    if (size != 0 && std::uint64_t(offset) + size > length) {
        return false;
    }
    m_locked = true;
    out = m_bytes.data() + offset;
    return true;
}

bool Buffer::Unlock()
{
    if (!m_locked) {
        return false;
    }
    m_locked = false;
    Touch();
    return true;
}

std::uint32_t VertexSize(std::uint32_t fvf)
{
    constexpr std::uint32_t kPositionMask = 0x00E;
    constexpr std::uint32_t kPointSize = 0x020;
    constexpr std::uint32_t kSpecular = 0x080;
    constexpr std::uint32_t kMaxTexCoordSets = 8;
    // Floats per coordinate set by its two size bits from bit 16 on: 2, 3, 4 or 1.
    constexpr std::uint32_t kCoordFloats[4] = {2, 3, 4, 1};

    std::uint32_t size = 0;
    switch (fvf & kPositionMask) {
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
        size = 16;
        break;
    default:
        return 0;  // no position, or blend weights, which nothing here draws with
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & kPointSize)
        size += 4;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & kSpecular)
        size += 4;

    // Bits 8 to 11 hold the number of coordinate sets. The field could express up to 15, but the
    // size bits above it have room for only 8 sets.
    const std::uint32_t sets = (fvf >> 8) & 0xF;
    if (sets > kMaxTexCoordSets) {
        return 0;
    }
    for (std::uint32_t set = 0; set < sets; ++set) {
        // Each set has its own pair of size bits, and 00 means two floats. A vertex with XYZRHW,
        // diffuse and one such set takes 16 + 4 + 8 = 28 bytes.
        size += 4 * kCoordFloats[(fvf >> (16 + 2 * set)) & 3];
    }
    return size;
}

}  // namespace gfx
