// The GL setters that take arrays, bind names or remember pointers.
#include "platform/gfx/gl/state_cache.h"

namespace gfx::gl {

void GlState::Switch(std::unordered_map<GLenum, bool>& known, GLenum name, bool on, void (*enable)(GLenum),
                     void (*disable)(GLenum))
{
    // A name not yet in the map is unknown, not off, so the first call for it reaches GL whichever
    // way it switches.
    auto found = known.find(name);
    if (found != known.end() && found->second == on) {
        return;
    }
    known[name] = on;
    m_gl(on ? enable : disable, name);
}

void GlState::LoadMatrix(GLenum mode, const Matrix16& m)
{
    // Each mode has its own remembered matrix. An unchanged one returns before the mode is
    // touched, so GL's matrix mode moves only when a load follows, and it must move first because
    // glLoadMatrixf writes to the current mode.
    Cached<Matrix16>& slot = m_matrices[mode];
    if (!slot.Update(m)) {
        return;
    }
    if (m_matrixMode.Update(mode)) {
        m_gl(glMatrixMode, mode);
    }
    m_gl(glLoadMatrixf, m.data());
}

void GlState::Color(const Float4& c)
{
    if (m_color.Update(c)) {
        m_gl(glColor4fv, c.data());
    }
}

void GlState::Normal(GLfloat x, GLfloat y, GLfloat z)
{
    if (m_normal.Update({x, y, z})) {
        m_gl(glNormal3f, x, y, z);
    }
}

void GlState::ActiveTexture(int unit)
{
    if (unit != m_activeUnit) {
        m_gl(glActiveTexture, GLenum(GL_TEXTURE0 + unit));
        m_activeUnit = unit;
    }
}

void GlState::ClientActiveTexture(int unit)
{
    // Unlike the active unit, this starts unset, and an empty optional equals no unit, so the
    // first call always reaches GL.
    if (m_clientActiveUnit != unit) {
        m_gl(glClientActiveTexture, GLenum(GL_TEXTURE0 + unit));
        m_clientActiveUnit = unit;
    }
}

void GlState::BindTexture(int unit, GLuint name)
{
    // The unit is made active even when the texture is already bound there, because callers may go
    // on to set texture parameters, which act on the active unit.
    ActiveTexture(unit);
    if (m_textures[std::size_t(unit)].Update(name)) {
        m_gl(glBindTexture, GL_TEXTURE_2D, name);
    }
}

void GlState::BindBuffer(GLenum target, GLuint name)
{
    // Only the array buffer matters to vertex pointers; PointerChanged puts this name into every
    // key.
    if (target == GL_ARRAY_BUFFER) {
        m_arrayBuffer = name;
    }
    if (m_buffers[target].Update(name)) {
        m_gl(glBindBuffer, target, name);
    }
}

void GlState::ForgetTexture(GLuint name)
{
    // A deleted name that was bound leaves 0 bound.
    for (Cached<GLuint>& bound : m_textures) {
        if (bound.Holds(name)) {
            bound.Update(0);
        }
    }
}

void GlState::ForgetBuffer(GLuint name)
{
    for (auto& [target, slot] : m_buffers) {
        if (slot.Holds(name)) {
            slot.Update(0);
        }
    }
    if (m_arrayBuffer == name) {
        m_arrayBuffer = 0;
    }
    // The keys hold buffer names. If a new buffer got the deleted name, a pointer with the same
    // offset and stride would look unchanged and its call would be skipped. All keys are dropped,
    // at the cost of one repeated call each.
    ForgetPointers();
}

void GlState::ForgetPointers()
{
    m_vertexPointer.Forget();
    m_normalPointer.Forget();
    m_colorPointer.Forget();
    for (Cached<PointerKey>& pointer : m_texCoordPointers) {
        pointer.Forget();
    }
    for (auto& [index, pointer] : m_attribPointers) {
        pointer.Forget();
    }
}

bool GlState::PointerChanged(Cached<PointerKey>& slot, GLint size, GLsizei stride, const void* p)
{
    // Offset 0 in buffer 5 and offset 0 in buffer 6 give different keys, so the pointer is set
    // again after a change of buffer. The buffer must therefore be bound before the pointer is
    // given.
    return slot.Update(PointerKey(m_arrayBuffer, size, stride, p));
}

void GlState::VertexPointer(GLint size, GLsizei stride, const void* p)
{
    if (PointerChanged(m_vertexPointer, size, stride, p)) {
        m_gl(glVertexPointer, size, GL_FLOAT, stride, p);
    }
}

void GlState::NormalPointer(GLsizei stride, const void* p)
{
    // Normals have three components by definition and glNormalPointer takes no size; the 3 only
    // fills the key.
    if (PointerChanged(m_normalPointer, 3, stride, p)) {
        m_gl(glNormalPointer, GL_FLOAT, stride, p);
    }
}

void GlState::ColorPointer(GLsizei stride, const void* p)
{
    if (PointerChanged(m_colorPointer, GL_BGRA, stride, p)) {
        // GL_BGRA stands in the place of the size and means four components stored blue first; GL
        // accepts it here only with unsigned bytes.
        m_gl(glColorPointer, GL_BGRA, GL_UNSIGNED_BYTE, stride, p);
    }
}

void GlState::TexCoordArray(int unit, bool on)
{
    if (m_texCoordArrays[std::size_t(unit)].Update(on)) {
        // The coordinate array switch belongs to the client active unit, so that unit is selected
        // first, and only when a call is really due.
        ClientActiveTexture(unit);
        m_gl(on ? glEnableClientState : glDisableClientState, GL_TEXTURE_COORD_ARRAY);
    }
}

void GlState::TexCoordPointer(int unit, GLint size, GLsizei stride, const void* p)
{
    if (PointerChanged(m_texCoordPointers[std::size_t(unit)], size, stride, p)) {
        ClientActiveTexture(unit);
        m_gl(glTexCoordPointer, size, GL_FLOAT, stride, p);
    }
}

void GlState::AttribArray(GLuint index, bool on)
{
    if (m_attribArrays[index].Update(on)) {
        m_gl(on ? glEnableVertexAttribArray : glDisableVertexAttribArray, index);
    }
}

void GlState::AttribPointer(GLuint index, GLsizei stride, const void* p)
{
    if (PointerChanged(m_attribPointers[index], GL_BGRA, stride, p)) {
        // GL_TRUE maps bytes 0 to 255 onto 0.0 to 1.0, and GL requires it when the size is
        // GL_BGRA.
        m_gl(glVertexAttribPointer, index, GL_BGRA, GL_UNSIGNED_BYTE, GLboolean(GL_TRUE), stride, p);
    }
}

}  // namespace gfx::gl
