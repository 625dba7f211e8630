// A renderer that draws nothing and remembers what it was asked to do, for tests
// without a display.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/gfx/device/renderer.h"

namespace gfx {

class NullRenderer final : public Renderer {
public:
    struct ClearRecord {
        std::uint32_t flags;
        D3DCOLOR color;
        float z;
        std::uint32_t stencil;
        Viewport viewport;
    };
    struct DrawRecord {
        DrawCall call;
        DeviceState state;  // the state the draw was made with
        // A copy of the caller's vertices for a draw from user memory, whose pointer
        // is gone once the draw returns.
        std::vector<std::uint8_t> userVertexBytes;
    };

    bool Reset(const PresentParameters& parameters) override;
    bool IsPresentable() override { return presentable; }
    bool Clear(const DeviceState& state, const DirtyState& dirty, std::uint32_t flags, D3DCOLOR color, float z,
               std::uint32_t stencil) override;
    bool Draw(const DeviceState& state, const DirtyState& dirty, const DrawCall& call) override;
    bool Present() override;
    void ShowCursor(bool show) override { cursorShown = show; }
    bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) override;

    // What a draw leaves in its viewport: every pixel names its own place, so that a
    // read-back shows whether rows or colour channels changed places on the way. Red is
    // the low byte of the column, green the low byte of the row, blue the column's high
    // bits over the row's (0xXY); alpha is 255. Distinct for every pixel up to 4096 x 4096.
    static std::uint32_t PatternAt(std::uint32_t x, std::uint32_t y);

    // What a test sets.
    bool presentable = true;
    // Off for benchmarks and long rides: only the counters move, and draws leave the
    // back buffer as the clears left it.
    bool keepRecords = true;
    // Off for benchmarks of the caller's CPU: clears leave the back buffer as it was too,
    // so that painting a large one does not hide the caller's cost in its noise.
    bool paintClears = true;
    std::function<bool(const PresentParameters&)> resetAccepts;  // none: every reset succeeds

    // What a test reads.
    PresentParameters parameters {};
    std::vector<ClearRecord> clears;
    std::vector<DrawRecord> draws;
    std::vector<DirtyState> drawDirty;  // the dirty set each draw received
    std::uint64_t drawCount = 0;
    std::uint64_t presentCount = 0;
    std::uint32_t resetCount = 0;
    bool cursorShown = true;

private:
    // Clips the rectangle to the back buffer; false when there is no buffer to paint.
    bool Clip(const Viewport& viewport, std::uint32_t& right, std::uint32_t& bottom) const;
    void PaintPattern(const Viewport& viewport);

    // What clears and draws paint, for ReadBackBuffer; empty until a successful Reset.
    std::vector<std::uint32_t> m_backBuffer;
    // The viewport last painted with the pattern since the last target clear: a draw
    // into it again would paint the same pixels.
    std::optional<Viewport> m_patterned;
};

}  // namespace gfx
