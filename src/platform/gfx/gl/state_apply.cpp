// The draw-time state pass: depth, stencil, blending, rasterisation and write masks,
// the viewport, and the order in which the other groups are applied.
#include "platform/gfx/gl/state_apply.h"

#include <utility>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/tables.h"

namespace gfx::gl {

namespace {

using convert::AnyDirty;
using convert::On;
using tables::Lookup;

// Polygon-offset units per step of z-bias. One unit already parts coplanar surfaces on
// Mesa; a few more leave room for rasterisers that interpolate depth less exactly, and
// the 16 steps of the range stay far below a visible gap.
constexpr GLfloat kZBiasUnits = 4.0f;

}  // namespace

// Turns the device's render states into calls on the context's state cache, one group at a time
// before each draw. Dirty flags decide which depth, stencil, blend and raster groups are looked
// at, while the viewport and write masks are handed over every time and left to the cache to
// compare. The write masks last taken from the state stay in m_masks, so a clear or blit can open
// them and have them put back. m_gl refers into the context, so m_context must be initialised
// before it and keeps it alive.
GlStateApplier::GlStateApplier(std::shared_ptr<GlContext> context, const GlFeatures& features)
    : m_context(std::move(context)), m_gl(m_context->state), m_features(features)
{ }

void GlStateApplier::SetFixedState()
{
    // These raw calls bypass the state cache, which has no slot for these settings.
    GlCalls& gl = m_context->calls;
    gl(glFrontFace, GL_CW);  // the device's front faces are clockwise on screen
    gl(glLightModeli, GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);  // specular after texturing
    if (m_features.provokingVertex) {
        gl(glProvokingVertex, GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex's colour
    }
    gl(glPixelStorei, GL_UNPACK_ALIGNMENT, 1);  // texture rows of 16-bit pixels need not be 4-aligned
    // The combine functions and sources of a texture stage take effect only in this mode; GL
    // starts in GL_MODULATE.
    m_gl.TexEnv(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    m_gl.Enable(GL_SCISSOR_TEST, true);
    MakeWhiteTexture();
}

void GlStateApplier::ApplyForDraw(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout,
                                  int targetHeight)
{
    // No dirty flags here or for the write masks: a clear or blit may have changed them in GL
    // while the device state stayed the same.
    ApplyViewport(state.viewport, targetHeight);
    ApplyDepthAndStencil(state, dirty);
    ApplyBlendAndRaster(state, dirty);
    ApplyWriteMasks(WriteMasksOf(state));
    ApplyTransforms(state, dirty, layout);
    // Lighting must come before the texture stage, because its result decides whether the diffuse
    // input there counts as plain white.
    const bool lit = ApplyLighting(state, dirty, layout);
    ApplyFog(state, layout);
    // Unlit vertices without colours are opaque white (vertex_input.cpp).
    ApplyTextureStage(state, dirty, !lit && !layout.HasDiffuse());
}

void GlStateApplier::ApplyViewport(const Viewport& viewport, int targetHeight)
{
    // The device counts Y from the top, GL from the bottom.
    const GLint x = GLint(viewport.X);
    // GL wants the bottom edge: with a 480-high target, Y 100 and Height 200 give 480 - 100 - 200
    // = 180. The sum is signed, so a viewport reaching below the target gives a negative y instead
    // of wrapping.
    const GLint y = targetHeight - GLint(viewport.Y) - GLint(viewport.Height);
    const auto width = GLsizei(viewport.Width);
    const auto height = GLsizei(viewport.Height);
    m_gl.Viewport(x, y, width, height);
    // glClear heeds the scissor box but ignores the viewport, so both get the same rectangle.
    m_gl.Scissor(x, y, width, height);
    m_gl.DepthRange(viewport.MinZ, viewport.MaxZ);
}

void GlStateApplier::ApplyDepthAndStencil(const DeviceState& state, const DirtyState& dirty)
{
    const auto& rs = state.renderStates;
    if (AnyDirty(dirty, {D3DRS_ZENABLE, D3DRS_ZFUNC})) {
        // Without the depth test GL writes no depth either, as the device does.
        m_gl.Enable(GL_DEPTH_TEST, On(rs[D3DRS_ZENABLE]));
        if (auto func = Lookup(tables::kCompareFuncs, rs[D3DRS_ZFUNC])) {
            m_gl.DepthFunc(*func);
        }
    }
    if (AnyDirty(dirty, {D3DRS_ZBIAS})) {
        const bool biased = rs[D3DRS_ZBIAS] != 0;
        // Each switch covers polygons drawn in one fill mode; setting all three means a later
        // change of D3DRS_FILLMODE needs no work here.
        m_gl.Enable(GL_POLYGON_OFFSET_FILL, biased);
        m_gl.Enable(GL_POLYGON_OFFSET_LINE, biased);
        m_gl.Enable(GL_POLYGON_OFFSET_POINT, biased);
        if (biased) {
            // Negative units pull the surface towards the viewer: a bias of 16 gives -64. The zero
            // factor keeps the offset independent of the polygon's slope.
            m_gl.PolygonOffset(0.0f, -GLfloat(rs[D3DRS_ZBIAS]) * kZBiasUnits);
        }
    }
    if (AnyDirty(dirty, {D3DRS_STENCILENABLE, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK})) {
        m_gl.Enable(GL_STENCIL_TEST, On(rs[D3DRS_STENCILENABLE]));
        if (auto func = Lookup(tables::kCompareFuncs, rs[D3DRS_STENCILFUNC])) {
            // Function, reference and mask share one GL call, so a change to one sends all three.
            // The stencil write mask goes through ApplyWriteMasks instead.
            m_gl.StencilFunc(*func, GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
        }
    }
    if (AnyDirty(dirty, {D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS})) {
        auto fail = Lookup(tables::kStencilOps, rs[D3DRS_STENCILFAIL]);
        auto zfail = Lookup(tables::kStencilOps, rs[D3DRS_STENCILZFAIL]);
        auto pass = Lookup(tables::kStencilOps, rs[D3DRS_STENCILPASS]);
        // GL takes the three operations together, so one code without a table entry keeps all
        // three as they were.
        if (fail && zfail && pass) {
            m_gl.StencilOp(*fail, *zfail, *pass);
        }
    }
}

void GlStateApplier::ApplyBlendAndRaster(const DeviceState& state, const DirtyState& dirty)
{
    const auto& rs = state.renderStates;
    if (AnyDirty(dirty, {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND})) {
        m_gl.Enable(GL_BLEND, On(rs[D3DRS_ALPHABLENDENABLE]));
        auto src = Lookup(tables::kBlendFactors, rs[D3DRS_SRCBLEND]);
        auto dst = Lookup(tables::kBlendFactors, rs[D3DRS_DESTBLEND]);
        // Both factors must be known, since GL cannot set one alone; the blend switch above is
        // applied either way.
        if (src && dst) {
            m_gl.BlendFunc(*src, *dst);
        }
    }
    if (AnyDirty(dirty, {D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC})) {
        m_gl.Enable(GL_ALPHA_TEST, On(rs[D3DRS_ALPHATESTENABLE]));
        if (auto func = Lookup(tables::kCompareFuncs, rs[D3DRS_ALPHAFUNC])) {
            // Only the low byte counts, scaled to GL's 0 to 1 range: 0x80 gives 128 / 255, about
            // 0.502, and so does 0x180.
            m_gl.AlphaFunc(*func, GLclampf(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        }
    }
    if (AnyDirty(dirty, {D3DRS_CULLMODE})) {
        // Here a missing entry has a meaning: code 1 is a hole in the table and turns culling off,
        // as an unknown code does. D3DCULL_CCW finds GL_BACK.
        const auto face = Lookup(tables::kCullFaces, rs[D3DRS_CULLMODE]);
        m_gl.Enable(GL_CULL_FACE, face.has_value());
        if (face) {
            m_gl.CullFace(*face);
        }
    }
    if (AnyDirty(dirty, {D3DRS_FILLMODE, D3DRS_SHADEMODE})) {
        if (auto fill = Lookup(tables::kFillModes, rs[D3DRS_FILLMODE])) {
            m_gl.PolygonMode(*fill);
        }
        if (auto shade = Lookup(tables::kShadeModes, rs[D3DRS_SHADEMODE])) {
            m_gl.ShadeModel(*shade);
        }
    }
    if (AnyDirty(dirty, {D3DRS_DITHERENABLE, D3DRS_MULTISAMPLEANTIALIAS})) {
        m_gl.Enable(GL_DITHER, On(rs[D3DRS_DITHERENABLE]));
        m_gl.Enable(GL_MULTISAMPLE, On(rs[D3DRS_MULTISAMPLEANTIALIAS]));
    }
}

GlStateApplier::WriteMasks GlStateApplier::WriteMasksOf(const DeviceState& state)
{
    const auto& rs = state.renderStates;
    // One bit per channel: 7 opens red, green and blue and closes alpha.
    const std::uint32_t channels = rs[D3DRS_COLORWRITEENABLE];
    WriteMasks masks;
    masks.red = (channels & 1) != 0;
    masks.green = (channels & 2) != 0;
    masks.blue = (channels & 4) != 0;
    masks.alpha = (channels & 8) != 0;
    masks.depth = On(rs[D3DRS_ZWRITEENABLE]);
    masks.stencil = rs[D3DRS_STENCILWRITEMASK];
    return masks;
}

void GlStateApplier::ApplyWriteMasks(const WriteMasks& masks)
{
    // Remembered so that RestoreWriteMasks can work without a device state.
    m_masks = masks;
    m_gl.ColorMask(masks.red, masks.green, masks.blue, masks.alpha);
    m_gl.DepthMask(masks.depth);
    m_gl.StencilMask(masks.stencil);
}

// Leaves m_masks untouched, so the state's masks can still be restored. A false argument keeps
// that mask as it is; it does not close it.
void GlStateApplier::OpenWriteMasks(bool color, bool depth, bool stencil)
{
    if (color) {
        m_gl.ColorMask(true, true, true, true);
    }
    if (depth) {
        m_gl.DepthMask(true);
    }
    if (stencil) {
        m_gl.StencilMask(0xFFFFFFFFu);
    }
}

// Works the masks out again, so changes made to the state since the last draw are included and
// become the remembered ones.
void GlStateApplier::RestoreWriteMasks(const DeviceState& state)
{
    ApplyWriteMasks(WriteMasksOf(state));
}

// Brings back the masks last applied from a state; before the first such call that means
// everything open.
void GlStateApplier::RestoreWriteMasks()
{
    ApplyWriteMasks(m_masks);
}

}  // namespace gfx::gl
