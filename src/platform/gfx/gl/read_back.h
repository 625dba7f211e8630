// Reading the back buffer through pixel pack buffers: a read is started into one of a few
// buffers and collected two frames later, when the copy is long done, so that neither the
// frame that starts it nor the one that maps it waits for it. No sync objects: each costs
// the driver an allocation, and two frames are time enough.
//
// A collected read is lent out mapped, as GL left it (bottom row first, R, G, B, A bytes:
// the colour buffer's own order, which a software renderer copies fastest), so that the
// frame copies nothing; the buffer is unmapped and taken again when it is given back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/gl/gl_api.h"
#include "platform/gfx/gl/render_target.h"
#include "platform/os/bmp_file.h"

namespace gfx::gl {

class GlReadBack {
public:
    // A read in frame N is collected in N + 2; one lent out is being written while the next
    // waits for the writer, and a spare.
    static constexpr int kSlots = 5;

    // Counts the frames shown: a read is due two presents after the one of its frame.
    void FramePresented() { ++m_presents; }
    // The scissor must be off (a multisampled picture is resolved with a blit), and the
    // caller binds the back buffer for drawing again. False when every buffer holds a
    // read not yet collected or lent out, or GL refuses.
    bool Start(GlCalls& gl, GlRenderTarget& target);
    // The oldest read, once its frame was shown two frames ago (at once with `wait`:
    // mapping the buffer then waits for the copy). Its rows stay as they are until
    // Return(slot). False when there is none, it is not due yet, or it cannot be mapped.
    bool Lend(GlCalls& gl, os::PixelRows& rows, int& slot, bool wait);
    void Return(GlCalls& gl, int slot);
    // The same read copied out, top row first as ARGB words with alpha 255.
    bool Collect(GlCalls& gl, std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait);
    int Pending() const { return m_pending; }

private:
    enum class Use {
        Free,
        Reading,
        Lent
    };
    struct Slot {
        GLuint buffer = 0;
        GLsizeiptr capacity = 0;
        int width = 0;
        int height = 0;
        std::uint64_t presents = 0;  // frames shown before it was started
        std::uint64_t order = 0;     // reads are collected in the order they were started
        bool redFirst = true;        // R, G, B, A bytes; else B, G, R, A
        Use use = Use::Free;
    };

    std::array<Slot, kSlots> m_slots {};
    int m_pending = 0;
    std::uint64_t m_started = 0;
    std::uint64_t m_presents = 0;
};

}  // namespace gfx::gl
