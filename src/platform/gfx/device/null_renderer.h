// A renderer that draws nothing and remembers what it was asked to do, for tests
// without a display.
#pragma once

#include <functional>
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

    // What a test sets.
    bool presentable = true;
    bool keepRecords = true;                                     // off for benchmarks: only the counters move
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
    // What clears paint, for ReadBackBuffer; empty until a successful Reset.
    std::vector<std::uint32_t> m_backBuffer;
};

}  // namespace gfx
