// The back end a device draws with: OpenGL on a real window, or nothing at all for tests.
// The device owns the state; a renderer turns it into pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/device/adapter_types.h"
#include "platform/gfx/device/device_state.h"
#include "platform/os/bmp_file.h"

namespace gfx {

class VertexBuffer;
class IndexBuffer;

// One draw: where the vertices and indices come from and how many primitives.
struct DrawCall {
    std::uint32_t primitiveType = 0;  // D3DPT_*
    std::uint32_t primitiveCount = 0;
    std::uint32_t vertexFormat = 0;  // FVF of the vertices
    std::uint32_t stride = 0;        // bytes per vertex
    // Vertices: a buffer from `startVertex` on, or memory of the caller.
    const VertexBuffer* vertexBuffer = nullptr;
    const void* userVertices = nullptr;
    std::uint32_t startVertex = 0;
    // Indices (none for a plain draw): a buffer from `startIndex` on, or memory.
    const IndexBuffer* indexBuffer = nullptr;
    const void* userIndices = nullptr;
    std::int32_t indexFormat = 0;  // D3DFMT_INDEX16 or D3DFMT_INDEX32
    std::uint32_t startIndex = 0;
    std::uint32_t baseVertexIndex = 0;
    std::uint32_t minIndex = 0;
    std::uint32_t numVertices = 0;  // vertices the indices reach, from minIndex on
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Takes a new back buffer size, format, depth format and sample count; false when
    // the platform refuses them (the renderer then keeps nothing it can draw with).
    virtual bool Reset(const PresentParameters& parameters) = 0;
    // False while the window cannot show the device's pictures (minimised, or a
    // full-screen window without the focus): the device is lost then.
    virtual bool IsPresentable() = 0;

    // `dirty` says what changed in `state` since the last draw (everything after a
    // reset). The device clears it after a successful Draw, not after Clear: a renderer
    // that applies part of the state for a clear must skip it itself at the next draw.
    virtual bool Clear(const DeviceState& state, const DirtyState& dirty, std::uint32_t flags, D3DCOLOR color, float z,
                       std::uint32_t stencil) = 0;
    virtual bool Draw(const DeviceState& state, const DirtyState& dirty, const DrawCall& call) = 0;
    virtual bool Present() = 0;
    virtual void ShowCursor(bool show) = 0;

    // The back buffer as it is now, top row first, as ARGB words (alpha 255).
    virtual bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) = 0;

    // Reading the back buffer without waiting for it. StartBackBufferRead has the picture
    // as it is now copied into a buffer of the renderer's and returns at once; false when
    // the renderer cannot (ReadBackBuffer is then the way) or every buffer is taken.
    // CollectBackBufferRead hands over the oldest copy started, as ReadBackBuffer would
    // have read it then, once it is there (at once with `wait`); false when none is there.
    virtual bool StartBackBufferRead() { return false; }
    virtual bool CollectBackBufferRead(std::vector<std::uint32_t>& /*pixels*/, int& /*width*/, int& /*height*/,
                                       bool /*wait*/)
    {
        return false;
    }
    virtual int BackBufferReadsPending() const { return 0; }
    // The oldest copy started, lent out as the renderer holds it (no copy): the rows stay
    // as they are until ReturnBackBufferRead(slot); false as for CollectBackBufferRead.
    virtual bool LendBackBufferRead(os::PixelRows& /*rows*/, int& /*slot*/, bool /*wait*/) { return false; }
    virtual void ReturnBackBufferRead(int /*slot*/) { }
};

}  // namespace gfx
