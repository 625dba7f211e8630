// Device resources: textures with lockable mip levels, vertex buffers and index buffers.
// Each keeps its bytes in memory (so it survives a device reset, like the managed pool);
// a renderer keeps its own copy (a GL object) and refreshes it when the version moves.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace gfx {

// What a renderer keeps for one resource; it releases its own objects when destroyed.
class RendererObject {
public:
    virtual ~RendererObject() = default;
};

class Resource {
public:
    virtual ~Resource() = default;

    std::uint32_t Pool() const { return m_pool; }
    std::uint32_t Usage() const { return m_usage; }
    // Moves on every unlock, so a renderer knows its copy is stale.
    std::uint64_t Version() const { return m_version; }

    // The renderer's copy; owned here so that it goes away with the resource.
    std::unique_ptr<RendererObject> rendererObject;

protected:
    Resource(std::uint32_t usage, std::uint32_t pool) : m_usage(usage), m_pool(pool) { }
    void Touch() { ++m_version; }

private:
    std::uint32_t m_usage;
    std::uint32_t m_pool;
    std::uint64_t m_version = 1;
};

struct LockedRect {
    std::int32_t Pitch = 0;  // bytes from one row to the next
    void* pBits = nullptr;
};

// A 2D texture of one of the formats D3DFMT_A8R8G8B8, X8R8G8B8, R5G6B5, A1R5G5B5,
// X1R5G5B5, A4R4G4B4; pixels are stored as the format says, little-endian words.
class Texture final : public Resource {
public:
    // levels 0 means the whole chain down to 1 × 1. Creation of another format, a zero
    // size or a size above 16384 fails (Create returns none).
    static std::unique_ptr<Texture> Create(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                           std::uint32_t usage, std::int32_t format, std::uint32_t pool);

    std::uint32_t LevelCount() const { return std::uint32_t(m_levels.size()); }
    std::int32_t Format() const { return m_format; }
    std::uint32_t Width(std::uint32_t level = 0) const;  // 0 for a level that does not exist
    std::uint32_t Height(std::uint32_t level = 0) const;
    std::uint32_t Pitch(std::uint32_t level = 0) const;
    static std::uint32_t BytesPerPixel(std::int32_t format);  // 0 for an unknown format

    // Lock gives the level's bytes for reading and writing; false for a level that does
    // not exist or is already locked. Unlock marks the texture changed.
    bool LockRect(std::uint32_t level, LockedRect& out);
    bool UnlockRect(std::uint32_t level);
    std::span<const std::uint8_t> LevelBytes(std::uint32_t level) const;

private:
    struct Level {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t pitch = 0;
        std::vector<std::uint8_t> bytes;
        bool locked = false;
    };
    Texture(std::uint32_t usage, std::int32_t format, std::uint32_t pool) : Resource(usage, pool), m_format(format) { }

    std::int32_t m_format;
    std::vector<Level> m_levels;
};

// Vertex and index buffers: a block of bytes that is locked for writing and drawn from.
class Buffer : public Resource {
public:
    std::uint32_t Length() const { return std::uint32_t(m_bytes.size()); }
    // Lock of [offset, offset + size); size 0 means to the end. False outside the buffer
    // or when already locked.
    bool Lock(std::uint32_t offset, std::uint32_t size, std::uint8_t*& out);
    bool Unlock();
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

protected:
    Buffer(std::uint32_t length, std::uint32_t usage, std::uint32_t pool)
        : Resource(usage, pool), m_bytes(length, 0) { }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_locked = false;
};

class VertexBuffer final : public Buffer {
public:
    VertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool)
        : Buffer(length, usage, pool), m_fvf(fvf)
    { }
    std::uint32_t FVF() const { return m_fvf; }

private:
    std::uint32_t m_fvf;
};

class IndexBuffer final : public Buffer {
public:
    // format: D3DFMT_INDEX16 or D3DFMT_INDEX32.
    IndexBuffer(std::uint32_t length, std::uint32_t usage, std::int32_t format, std::uint32_t pool)
        : Buffer(length, usage, pool), m_format(format)
    { }
    std::int32_t Format() const { return m_format; }

    // The last index range the device scanned and found within its vertices; an
    // unchanged buffer drawn again over the same range is not scanned again.
    struct CheckedRange {
        std::uint64_t version = 0;
        std::uint32_t start = 0;
        std::uint64_t count = 0;
        std::uint32_t low = 0;
        std::uint32_t range = 0;
        bool operator==(const CheckedRange&) const = default;
    };
    mutable CheckedRange lastChecked;

private:
    std::int32_t m_format;
};

// Bytes of one vertex of a flexible vertex format (position, rhw, normal, diffuse,
// specular, texture coordinate sets); 0 for a format without a position.
std::uint32_t VertexSize(std::uint32_t fvf);

}  // namespace gfx
