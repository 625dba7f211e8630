// Reading the back buffer through pixel pack buffers: a read is started into one of a few
// buffers and collected a frame or two later, when the copy is done, so that the frame
// that starts it does not wait for it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/gl/gl_api.h"
#include "platform/gfx/gl/render_target.h"

namespace gfx::gl {

class GlReadBack {
public:
    // Reads in flight at most: a read started in frame N is collected in N + 1 or N + 2.
    static constexpr int kSlots = 3;

    // `fences`: the context has sync objects, so a read can be asked whether it is done;
    // without them a read counts as done two starts later, and collecting it waits.
    void UseFences(bool fences) { m_fences = fences; }
    // The scissor must be off (a multisampled picture is resolved with a blit), and the
    // caller binds the back buffer for drawing again. False when every buffer holds a
    // read not yet collected, or GL refuses.
    bool Start(GlCalls& gl, GlRenderTarget& target);
    // The oldest read, top row first as ARGB words with alpha 255, once it is done (or
    // waiting for it with `wait`). False when there is none, or it is not done yet.
    bool Collect(GlCalls& gl, std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait);
    int Pending() const { return m_pending; }

private:
    struct Slot {
        GLuint buffer = 0;
        GLsizeiptr capacity = 0;
        GLsync fence = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t started = 0;  // which start it was
    };
    bool Done(GlCalls& gl, Slot& slot, bool wait);

    std::array<Slot, kSlots> m_slots {};
    int m_oldest = 0;
    int m_pending = 0;
    std::uint64_t m_starts = 0;
    bool m_fences = false;
};

}  // namespace gfx::gl
