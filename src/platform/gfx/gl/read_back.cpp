#include "platform/gfx/gl/read_back.h"

#include <cstring>

namespace gfx::gl {

namespace {

void DrainErrors(GlCalls& gl)
{
    for (int i = 0; i < 32 && gl(glGetError) != GL_NO_ERROR; ++i) { }
}

// A row with alpha 255, four pixels at a time: this copy is the frame's share of a snapshot.
void CopyOpaque(const std::uint32_t* from, std::uint32_t* to, std::size_t count)
{
    using Four = std::uint32_t __attribute__((vector_size(16)));
    constexpr Four kOpaque = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        Four four;
        std::memcpy(&four, from + x, sizeof four);
        four |= kOpaque;
        std::memcpy(to + x, &four, sizeof four);
    }
    for (; x < count; ++x) {
        to[x] = from[x] | 0xFF000000u;
    }
}

}  // namespace

bool GlReadBack::Start(GlCalls& gl, GlRenderTarget& target)
{
    if (m_pending == kSlots || !target.Ready()) {
        return false;
    }
    Slot& slot = m_slots[std::size_t((m_oldest + m_pending) % kSlots)];
    const GLsizeiptr bytes = GLsizeiptr(target.Width()) * GLsizeiptr(target.Height()) * 4;
    DrainErrors(gl);
    if (slot.buffer == 0) {
        gl(glGenBuffers, 1, &slot.buffer);
    }
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, slot.buffer);
    if (slot.capacity < bytes) {
        // Made once for the back-buffer size; a stream of reads then allocates nothing.
        gl(glBufferData, GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        slot.capacity = bytes;
    }
    target.BindFinishedForReading(gl);
    gl(glPixelStorei, GL_PACK_ALIGNMENT, 4);
    // BGRA bytes are ARGB little-endian words; into the bound buffer, from offset 0.
    gl(glReadPixels, 0, 0, target.Width(), target.Height(), GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    if (gl(glGetError) != GL_NO_ERROR) {
        slot.capacity = 0;  // the storage may not be there: made again next time
        return false;
    }
    slot.width = target.Width();
    slot.height = target.Height();
    slot.presents = m_presents;
    ++m_pending;
    return true;
}

bool GlReadBack::Collect(GlCalls& gl, std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait)
{
    if (m_pending == 0) {
        return false;
    }
    Slot& slot = m_slots[std::size_t(m_oldest)];
    if (!wait && m_presents - slot.presents < 2) {
        return false;
    }
    m_oldest = (m_oldest + 1) % kSlots;
    --m_pending;

    const std::size_t w = std::size_t(slot.width);
    const std::size_t h = std::size_t(slot.height);
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, slot.buffer);
    const auto* rows = static_cast<const std::uint32_t*>(gl(glMapBuffer, GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    bool ok = rows != nullptr;
    if (ok) {
        try {
            pixels.resize(w * h);
        } catch (...) {
            ok = false;
        }
    }
    if (ok) {
        for (std::size_t y = 0; y < h; ++y) {
            CopyOpaque(rows + (h - 1 - y) * w, pixels.data() + y * w, w);  // GL's rows run bottom up
        }
    }
    if (rows != nullptr) {
        ok = gl(glUnmapBuffer, GL_PIXEL_PACK_BUFFER) == GL_TRUE && ok;  // false: the data was lost meanwhile
    }
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    if (ok) {
        width = slot.width;
        height = slot.height;
    }
    return ok;
}

}  // namespace gfx::gl
