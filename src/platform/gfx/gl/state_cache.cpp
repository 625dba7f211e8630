// The GL setters that take arrays, bind names or remember pointers.
#include "platform/gfx/gl/state_cache.h"

namespace gfx::gl {

// Compares each requested value with the one remembered and calls GL only on a difference. The
// Forget methods keep that memory true when GL changes state by itself, through deletion, colour
// tracking or drawing from arrays. Buffers must be bound before pointers are given, because the
// bound name is part of each pointer's key. Switches work alike: a name not yet in the map is
// unknown, so its first call goes out even when it turns something off.
void GlState::Switch(std::unordered_map<GLenum, bool>& known, GLenum name, bool on, void (*enable)(GLenum),
                     void (*disable)(GLenum))
{
    auto found = known.find(name);
    if (found != known.end() && found->second == on) {
        return;
    }
    known[name] = on;
    m_gl(on ? enable : disable, name);
}

void GlState::FogColor(const Float4& c)
{
    if (m_fogColor.Update(c)) {
        m_gl(glFogfv, GL_FOG_COLOR, c.data());
    }
}

void GlState::LightModelAmbient(const Float4& c)
{
    if (m_lightModelAmbient.Update(c)) {
        m_gl(glLightModelfv, GL_LIGHT_MODEL_AMBIENT, c.data());
    }
}

void GlState::TexEnvColor(const Float4& c)
{
    if (m_texEnvColor.Update(c)) {
        m_gl(glTexEnvfv, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c.data());
    }
}

void GlState::Material(GLenum pname, const Float4& c)
{
    // Indexing creates an empty slot for a new pname, so its first colour is sent.
    if (m_material[pname].Update(c)) {
        m_gl(glMaterialfv, GL_FRONT_AND_BACK, pname, c.data());
    }
}

void GlState::Shininess(GLfloat value)
{
    if (m_shininess.Update(value)) {
        m_gl(glMaterialf, GL_FRONT_AND_BACK, GL_SHININESS, value);
    }
}

void GlState::ForgetMaterial(GLenum pname)
{
    // This one enum stands for two material colours, and tracking overwrites both, so both slots
    // are dropped.
    if (pname == GL_AMBIENT_AND_DIFFUSE) {
        m_material[GL_AMBIENT].Forget();
        m_material[GL_DIFFUSE].Forget();
        return;
    }
    m_material[pname].Forget();
}

void GlState::LoadMatrix(GLenum mode, const Matrix16& m)
{
    Cached<Matrix16>& slot = m_matrices[mode];
    // Checked before the matrix mode, so an unchanged matrix costs no glMatrixMode either.
    if (!slot.Update(m)) {
        return;
    }
    // glLoadMatrixf writes to the current mode, so the mode has to be selected first.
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

void GlState::TexCoord(GLfloat s, GLfloat t)
{
    if (m_texCoord.Update({s, t})) {
        m_gl(glTexCoord2f, s, t);
    }
}

void GlState::BindTexture(GLuint name)
{
    if (m_texture.Update(name)) {
        m_gl(glBindTexture, GL_TEXTURE_2D, name);
    }
}

void GlState::BindBuffer(GLenum target, GLuint name)
{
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
    if (m_texture.Holds(name)) {
        // Only records the 0 that GL has already bound; no call is made. If the name returns for a
        // new texture, binding it then reaches GL.
        m_texture.Update(0);
    }
}

void GlState::ForgetBuffer(GLuint name)
{
    // One buffer can be bound to several targets, so every slot is checked.
    for (auto& [target, slot] : m_buffers) {
        if (slot.Holds(name)) {
            slot.Update(0);
        }
    }
    if (m_arrayBuffer == name) {
        m_arrayBuffer = 0;
    }
    // A new buffer could get the deleted name and the same offset, making an equal key although GL
    // still points at the old storage.
    ForgetPointers();
}

void GlState::ForgetPointers()
{
    m_vertexPointer.Forget();
    m_normalPointer.Forget();
    m_colorPointer.Forget();
    m_texCoordPointer.Forget();
}

bool GlState::PointerChanged(Cached<PointerKey>& slot, GLint size, GLsizei stride, const void* p)
{
    // The same layout and offset in another buffer must be given again, because GL captures the
    // array buffer binding with the pointer.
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
    // Normals have three components by definition; the 3 merely fills the key's size field.
    if (PointerChanged(m_normalPointer, 3, stride, p)) {
        m_gl(glNormalPointer, GL_FLOAT, stride, p);
    }
}

void GlState::ColorPointer(GLsizei stride, const void* p)
{
    if (PointerChanged(m_colorPointer, GL_BGRA, stride, p)) {
        // GL_BGRA in place of a size means four components, with blue first in memory.
        m_gl(glColorPointer, GL_BGRA, GL_UNSIGNED_BYTE, stride, p);
    }
}

void GlState::TexCoordPointer(GLint size, GLsizei stride, const void* p)
{
    if (PointerChanged(m_texCoordPointer, size, stride, p)) {
        m_gl(glTexCoordPointer, size, GL_FLOAT, stride, p);
    }
}

}  // namespace gfx::gl
