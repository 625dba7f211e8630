// The renderer's copy of the GL state it has set: every setter here calls GL only when
// the value differs from the one GL already has, so several device states that map to
// one GL state, or a state set again to its value, cost no GL call.
#pragma once

#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "platform/gfx/gl/gl_api.h"

namespace gfx::gl {

// Remembers the last value sent to GL so that GlState can skip calls that would change nothing.
// Each setter offers its arguments to a slot of this type and calls GL only if Update reports them
// new. An empty slot matches nothing, so a first value goes out even when it equals GL's default.
// Forget empties a slot again when GL's own value is no longer known. Nothing is read back from
// GL, so the slots hold true only while changes to the tracked state pass through here.
template <typename T>
class Cached {
public:
    // True when `value` is new (and is now the one remembered).
    bool Update(const T& value)
    {
        // A float value holding NaN never equals itself, so it is reported as new each time.
        if (m_value && *m_value == value) {
            return false;
        }
        m_value = value;
        return true;
    }
    // The next Update returns true whatever its value.
    void Forget() { m_value.reset(); }
    bool Holds(const T& value) const { return m_value && *m_value == value; }

private:
    // Empty means that GL's value is unknown, not that it is the default.
    std::optional<T> m_value;
};

using Float4 = std::array<GLfloat, 4>;
using Matrix16 = std::array<GLfloat, 16>;

// The texture units and coordinate sets the renderer draws with: one per texture stage.
inline constexpr int kTextureUnits = 8;

class GlState {
public:
    // Only a reference is kept, so the GlCalls object must outlive this one.
    explicit GlState(GlCalls& gl) : m_gl(gl) { }
    GlCalls& Gl() { return m_gl; }

    void Enable(GLenum cap, bool on) { Switch(m_caps, cap, on, glEnable, glDisable); }
    // Client arrays are switched by their own pair of GL functions and so have their own map.
    void ClientArray(GLenum array, bool on) { Switch(m_arrays, array, on, glEnableClientState, glDisableClientState); }

    void BlendFunc(GLenum src, GLenum dst) { Set(m_blendFunc, glBlendFunc, src, dst); }
    void AlphaFunc(GLenum func, GLclampf ref) { Set(m_alphaFunc, glAlphaFunc, func, ref); }
    void DepthFunc(GLenum func) { Set(m_depthFunc, glDepthFunc, func); }
    void DepthMask(bool on) { Set(m_depthMask, glDepthMask, GLboolean(on)); }
    void StencilFunc(GLenum func, GLint ref, GLuint mask) { Set(m_stencilFunc, glStencilFunc, func, ref, mask); }
    void StencilOp(GLenum fail, GLenum zfail, GLenum pass) { Set(m_stencilOp, glStencilOp, fail, zfail, pass); }
    void StencilMask(GLuint mask) { Set(m_stencilMask, glStencilMask, mask); }
    void ColorMask(bool r, bool g, bool b, bool a)
    {
        Set(m_colorMask, glColorMask, GLboolean(r), GLboolean(g), GLboolean(b), GLboolean(a));
    }
    void CullFace(GLenum face) { Set(m_cullFace, glCullFace, face); }
    void PolygonMode(GLenum mode) { Set(m_polygonMode, glPolygonMode, GLenum(GL_FRONT_AND_BACK), mode); }
    void PolygonOffset(GLfloat factor, GLfloat units) { Set(m_polygonOffset, glPolygonOffset, factor, units); }
    void ShadeModel(GLenum mode) { Set(m_shadeModel, glShadeModel, mode); }
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h) { Set(m_viewport, glViewport, x, y, w, h); }
    void Scissor(GLint x, GLint y, GLsizei w, GLsizei h) { Set(m_scissor, glScissor, x, y, w, h); }
    void DepthRange(GLclampd zNear, GLclampd zFar) { Set(m_depthRange, glDepthRange, zNear, zFar); }
    void ClearColor(const Float4& c) { Set(m_clearColor, glClearColor, c[0], c[1], c[2], c[3]); }
    void ClearDepth(GLclampd z) { Set(m_clearDepth, glClearDepth, z); }
    void ClearStencil(GLint s) { Set(m_clearStencil, glClearStencil, s); }
    void UseProgram(GLuint program) { Set(m_program, glUseProgram, program); }

    void LoadMatrix(GLenum mode, const Matrix16& m);
    // The current colour and normal; GL leaves each undefined after a draw from its array.
    void Color(const Float4& c);
    void Normal(GLfloat x, GLfloat y, GLfloat z);
    void ForgetColor() { m_color.Forget(); }
    void ForgetNormal() { m_normal.Forget(); }

    // Texture parameters and binds without a unit go to the active unit.
    void ActiveTexture(int unit);
    // Binds on `unit` (made the active unit).
    void BindTexture(int unit, GLuint name);
    // Binds on the active unit.
    void BindTexture(GLuint name) { BindTexture(m_activeUnit, name); }
    void BindBuffer(GLenum target, GLuint name);
    // After glDelete*: GL unbinds a deleted name, and the name can come back for a new object.
    void ForgetTexture(GLuint name);
    void ForgetBuffer(GLuint name);

    void VertexPointer(GLint size, GLsizei stride, const void* p);
    void NormalPointer(GLsizei stride, const void* p);
    void ColorPointer(GLsizei stride, const void* p);  // BGRA bytes
    // Coordinate set `unit`, read as gl_MultiTexCoord<unit>.
    void TexCoordArray(int unit, bool on);
    void TexCoordPointer(int unit, GLint size, GLsizei stride, const void* p);
    // A generic attribute of normalised BGRA bytes.
    void AttribArray(GLuint index, bool on);
    void AttribPointer(GLuint index, GLsizei stride, const void* p);

private:
    // The buffer bound when a pointer was given is part of what the pointer means.
    using PointerKey = std::tuple<GLuint, GLint, GLsizei, const void*>;

    template <typename... Params>
    void Set(Cached<std::tuple<Params...>>& slot, void (*function)(Params...), std::type_identity_t<Params>... args)
    {
        if (slot.Update(std::tuple<Params...>(args...))) {
            m_gl(function, args...);
        }
    }
    void Switch(std::unordered_map<GLenum, bool>& known, GLenum name, bool on, void (*enable)(GLenum),
                void (*disable)(GLenum));
    bool PointerChanged(Cached<PointerKey>& slot, GLint size, GLsizei stride, const void* p);
    void ForgetPointers();
    void ClientActiveTexture(int unit);

    GlCalls& m_gl;
    // A missing entry means the switch was never set here, which differs from a stored false.
    std::unordered_map<GLenum, bool> m_caps;
    std::unordered_map<GLenum, bool> m_arrays;

    Cached<std::tuple<GLenum, GLenum>> m_blendFunc;
    Cached<std::tuple<GLenum, GLclampf>> m_alphaFunc;
    Cached<std::tuple<GLenum>> m_depthFunc;
    Cached<std::tuple<GLboolean>> m_depthMask;
    Cached<std::tuple<GLenum, GLint, GLuint>> m_stencilFunc;
    Cached<std::tuple<GLenum, GLenum, GLenum>> m_stencilOp;
    Cached<std::tuple<GLuint>> m_stencilMask;
    Cached<std::tuple<GLboolean, GLboolean, GLboolean, GLboolean>> m_colorMask;
    Cached<std::tuple<GLenum>> m_cullFace;
    Cached<std::tuple<GLenum, GLenum>> m_polygonMode;
    Cached<std::tuple<GLfloat, GLfloat>> m_polygonOffset;
    Cached<std::tuple<GLenum>> m_shadeModel;
    Cached<std::tuple<GLint, GLint, GLsizei, GLsizei>> m_viewport;
    Cached<std::tuple<GLint, GLint, GLsizei, GLsizei>> m_scissor;
    Cached<std::tuple<GLclampd, GLclampd>> m_depthRange;
    Cached<std::tuple<GLclampf, GLclampf, GLclampf, GLclampf>> m_clearColor;
    Cached<std::tuple<GLclampd>> m_clearDepth;
    Cached<std::tuple<GLint>> m_clearStencil;
    Cached<std::tuple<GLuint>> m_program;

    Cached<GLenum> m_matrixMode;
    std::unordered_map<GLenum, Cached<Matrix16>> m_matrices;
    Cached<Float4> m_color;
    Cached<std::array<GLfloat, 3>> m_normal;

    int m_activeUnit = 0;  // GL's first, as it starts
    std::optional<int> m_clientActiveUnit;
    std::array<Cached<GLuint>, kTextureUnits> m_textures;
    std::unordered_map<GLenum, Cached<GLuint>> m_buffers;
    GLuint m_arrayBuffer = 0;  // as last bound, for the pointer keys
    Cached<PointerKey> m_vertexPointer;
    Cached<PointerKey> m_normalPointer;
    Cached<PointerKey> m_colorPointer;
    std::array<Cached<bool>, kTextureUnits> m_texCoordArrays;
    std::array<Cached<PointerKey>, kTextureUnits> m_texCoordPointers;
    std::unordered_map<GLuint, Cached<bool>> m_attribArrays;
    std::unordered_map<GLuint, Cached<PointerKey>> m_attribPointers;
};

}  // namespace gfx::gl
