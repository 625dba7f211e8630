// The renderer of tests: it counts and records what it is asked to do, and keeps a back
// buffer that clears paint with their colour and draws with a pattern of pixel places, so
// a read-back shows what was cleared, what was drawn over, and in which order it comes.
#include "platform/gfx/device/null_renderer.h"

#include <algorithm>
#include <new>

#include "platform/gfx/device/d3d_constants.h"

namespace gfx {

namespace {

// Stands in for a real renderer by writing to a plain pixel array and to public records. Reset
// sizes the array, Clear and Draw paint the current viewport after Clip has cut it to the buffer,
// and ReadBackBuffer copies the result out. m_patterned links the two painters: Draw sets it to
// skip repeated work, while a painted clear and Reset empty it because the pattern is gone.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

std::uint32_t Extent(std::int32_t size)
{
    return size > 0 ? std::uint32_t(size) : 0u;
}

}  // namespace

std::uint32_t NullRenderer::PatternAt(std::uint32_t x, std::uint32_t y)
{
    // Column 0x123 and row 0x245 give high bits 0x12 and the pixel 0xFF234512. Only four high bits
    // of each are kept, so the pattern repeats after 4096.
    const std::uint32_t highBits = ((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF);
    return kOpaqueBlack | (x & 0xFF) << 16 | (y & 0xFF) << 8 | highBits;
}

bool NullRenderer::Reset(const PresentParameters& newParameters)
{
    // Refused resets are counted as well.
    ++resetCount;
    m_patterned.reset();
    if (resetAccepts && !resetAccepts(newParameters)) {
        // Without a buffer, later paints do nothing and a read-back fails, while `parameters`
        // keeps its previous value.
        m_backBuffer.clear();
        return false;
    }
    try {
        const std::size_t pixels =
            std::size_t(Extent(newParameters.BackBufferWidth)) * Extent(newParameters.BackBufferHeight);
        m_backBuffer.assign(pixels, kOpaqueBlack);
    } catch (const std::bad_alloc&) {
        m_backBuffer.clear();
        return false;
    }
    // Stored only once the buffer exists, so that its size and these dimensions agree.
    parameters = newParameters;
    return true;
}

bool NullRenderer::Clip(const Viewport& viewport, std::uint32_t& right, std::uint32_t& bottom) const
{
    // The viewport is within the back buffer (the device checks it); clip all the same,
    // since a failed reset leaves no buffer.
    const std::uint32_t width = Extent(parameters.BackBufferWidth);
    const std::uint32_t height = Extent(parameters.BackBufferHeight);
    if (m_backBuffer.empty() || m_backBuffer.size() != std::size_t(width) * height) {
        return false;
    }
    // Right and bottom are exclusive: X 600 with width 100 in a 640-wide buffer ends at 640. The
    // 64-bit sum cannot wrap, and a viewport that starts past the edge makes the paint loops run
    // zero times.
    right = std::uint32_t(std::min<std::uint64_t>(width, std::uint64_t(viewport.X) + viewport.Width));
    bottom = std::uint32_t(std::min<std::uint64_t>(height, std::uint64_t(viewport.Y) + viewport.Height));
    return true;
}

bool NullRenderer::Clear(const DeviceState& state, const DirtyState& /*dirty*/, std::uint32_t flags, D3DCOLOR color,
                         float z, std::uint32_t stencil)
{
    if (keepRecords) {
        clears.push_back({flags, color, z, stencil, state.viewport});
    }
    // The record is already made, so a clear of depth or stencil alone still shows up in `clears`.
    // The pixels do not change on this path, so m_patterned stays valid.
    if ((flags & D3DCLEAR_TARGET) == 0 || !paintClears) {
        return true;
    }
    const Viewport& viewport = state.viewport;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    if (!Clip(viewport, right, bottom)) {
        return true;
    }
    m_patterned.reset();
    const std::size_t width = std::size_t(Extent(parameters.BackBufferWidth));
    for (std::uint32_t y = viewport.Y; y < bottom; ++y) {
        for (std::uint32_t x = viewport.X; x < right; ++x) {
            // Alpha is forced to 255 whatever the clear colour says, as in the pattern.
            m_backBuffer[y * width + x] = color | kOpaqueBlack;
        }
    }
    return true;
}

void NullRenderer::PaintPattern(const Viewport& viewport)
{
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    // The comparison covers the depth range too, so a change of MinZ alone repaints the same
    // pixels. Only the last viewport is remembered; switching between two repaints each time.
    if (m_patterned == viewport || !Clip(viewport, right, bottom)) {
        return;
    }
    const std::size_t width = std::size_t(Extent(parameters.BackBufferWidth));
    for (std::uint32_t y = viewport.Y; y < bottom; ++y) {
        for (std::uint32_t x = viewport.X; x < right; ++x) {
            m_backBuffer[y * width + x] = PatternAt(x, y);
        }
    }
    m_patterned = viewport;
}

bool NullRenderer::Draw(const DeviceState& state, const DirtyState& dirty, const DrawCall& call)
{
    ++drawCount;
    if (!keepRecords) {
        return true;
    }
    PaintPattern(state.viewport);
    DrawRecord record {call, state, {}};
    if (call.userVertices) {
        const auto* first = static_cast<const std::uint8_t*>(call.userVertices);
        // The copy starts at vertex 0 because indices count from there: minIndex 2 with 3 vertices
        // at stride 24 copies 120 bytes.
        record.userVertexBytes.assign(first, first + size_t(call.minIndex + call.numVertices) * call.stride);
    }
    draws.push_back(std::move(record));
    // Pushed together with the draw, so the same position in both lists belongs to one draw. It
    // has to be a copy, since the device empties its set once the draw succeeds.
    drawDirty.push_back(dirty);
    return true;
}

bool NullRenderer::Present()
{
    // The back buffer is left as it is, so it can still be read after a present.
    ++presentCount;
    return true;
}

bool NullRenderer::ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    // The outputs are left untouched when there is no buffer to read.
    if (m_backBuffer.empty()) {
        return false;
    }
    pixels = m_backBuffer;
    width = parameters.BackBufferWidth;
    height = parameters.BackBufferHeight;
    return true;
}

}  // namespace gfx
