#include "platform/gfx/gl/read_back.h"

#include <cstring>

namespace gfx::gl {

namespace {

void DrainErrors(GlCalls& gl)
{
    for (int i = 0; i < 32 && gl(glGetError) != GL_NO_ERROR; ++i) { }
}

// A row of R, G, B, A (or B, G, R, A) bytes as ARGB words with alpha 255.
void CopyAsArgb(const std::uint8_t* from, std::uint32_t* to, std::size_t count, bool redFirst)
{
    const int r = redFirst ? 0 : 2, b = redFirst ? 2 : 0;
    for (std::size_t x = 0; x < count; ++x, from += 4)
        to[x] = 0xFF000000u | std::uint32_t(from[r]) << 16 | std::uint32_t(from[1]) << 8 | from[b];
}

}  // namespace

bool GlReadBack::Start(GlCalls& gl, GlRenderTarget& target)
{
    if (!target.Ready()) {
        return false;
    }
    Slot* free = nullptr;
    for (Slot& slot : m_slots) {
        if (slot.use == Use::Free) {
            free = &slot;
            break;
        }
    }
    if (free == nullptr) {
        return false;
    }
    Slot& slot = *free;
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
    // The colour buffer's own byte order, so that the copy is a plain one: a framebuffer
    // object's R, G, B, A; a window's B, G, R, A (X's pixels).
    const bool redFirst = !target.InWindow();
    gl(glReadPixels, 0, 0, target.Width(), target.Height(), redFirst ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    if (gl(glGetError) != GL_NO_ERROR) {
        slot.capacity = 0;  // the storage may not be there: made again next time
        return false;
    }
    slot.width = target.Width();
    slot.height = target.Height();
    slot.presents = m_presents;
    slot.order = m_started++;
    slot.redFirst = redFirst;
    slot.use = Use::Reading;
    ++m_pending;
    return true;
}

bool GlReadBack::Lend(GlCalls& gl, os::PixelRows& rows, int& index, bool wait)
{
    Slot* oldest = nullptr;
    for (Slot& slot : m_slots) {
        if (slot.use == Use::Reading && (oldest == nullptr || slot.order < oldest->order)) {
            oldest = &slot;
        }
    }
    if (oldest == nullptr || (!wait && m_presents - oldest->presents < 2)) {
        return false;
    }
    Slot& slot = *oldest;
    --m_pending;
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, slot.buffer);
    const auto* bytes = static_cast<const std::uint8_t*>(gl(glMapBuffer, GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    if (bytes == nullptr) {
        slot.use = Use::Free;
        return false;
    }
    slot.use = Use::Lent;
    rows.bytes = bytes;
    rows.width = slot.width;
    rows.height = slot.height;
    rows.stride = std::size_t(slot.width) * 4;
    rows.bottomUp = true;
    rows.redFirst = slot.redFirst;
    index = int(&slot - m_slots.data());
    return true;
}

void GlReadBack::Return(GlCalls& gl, int index)
{
    if (index < 0 || index >= kSlots || m_slots[std::size_t(index)].use != Use::Lent) {
        return;
    }
    Slot& slot = m_slots[std::size_t(index)];
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, slot.buffer);
    gl(glUnmapBuffer, GL_PIXEL_PACK_BUFFER);
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    slot.use = Use::Free;
}

bool GlReadBack::Collect(GlCalls& gl, std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait)
{
    os::PixelRows rows;
    int index = 0;
    if (!Lend(gl, rows, index, wait)) {
        return false;
    }
    const std::size_t w = std::size_t(rows.width);
    const std::size_t h = std::size_t(rows.height);
    bool ok = true;
    try {
        pixels.resize(w * h);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        for (std::size_t y = 0; y < h; ++y) {
            // GL's rows run bottom up
            CopyAsArgb(rows.bytes + (h - 1 - y) * rows.stride, pixels.data() + y * w, w, rows.redFirst);
        }
    }
    Slot& slot = m_slots[std::size_t(index)];
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, slot.buffer);
    ok = gl(glUnmapBuffer, GL_PIXEL_PACK_BUFFER) == GL_TRUE && ok;  // false: the data was lost meanwhile
    gl(glBindBuffer, GL_PIXEL_PACK_BUFFER, 0);
    slot.use = Use::Free;
    if (ok) {
        width = rows.width;
        height = rows.height;
    }
    return ok;
}

}  // namespace gfx::gl
