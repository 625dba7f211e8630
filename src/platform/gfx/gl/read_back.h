// Reading the back buffer through pixel pack buffers: a read is started into one of a few
// buffers and collected two frames later, when the copy is long done, so that neither the
// frame that starts it nor the one that maps it waits for it. No sync objects: each costs
// the driver an allocation, and two frames are time enough.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/gl/gl_api.h"
#include "platform/gfx/gl/render_target.h"

namespace gfx::gl {

class GlReadBack {
public:
    // Reads in flight at most: a read started in frame N is collected in N + 2, and a spare.
    static constexpr int kSlots = 3;

    // Counts the frames shown: a read is due two presents after the one of its frame.
    void FramePresented() { ++m_presents; }
    // The scissor must be off (a multisampled picture is resolved with a blit), and the
    // caller binds the back buffer for drawing again. False when every buffer holds a
    // read not yet collected, or GL refuses.
    bool Start(GlCalls& gl, GlRenderTarget& target);
    // The oldest read, top row first as ARGB words with alpha 255, once its frame was shown
    // two frames ago (at once with `wait`: mapping the buffer then waits for the copy).
    // False when there is none, or it is not due yet.
    bool Collect(GlCalls& gl, std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait);
    int Pending() const { return m_pending; }

private:
    struct Slot {
        GLuint buffer = 0;
        GLsizeiptr capacity = 0;
        int width = 0;
        int height = 0;
        std::uint64_t presents = 0;  // frames shown before it was started
    };

    std::array<Slot, kSlots> m_slots {};
    int m_oldest = 0;
    int m_pending = 0;
    std::uint64_t m_presents = 0;
};

}  // namespace gfx::gl
