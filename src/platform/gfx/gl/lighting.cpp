// Transforms, lights, clip planes, material and fog. Lights and clip planes are given in
// world space: lights go to GL through the view alone, planes already carried into eye
// space; both again whenever the view moves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/state_apply.h"
#include "platform/gfx/gl/tables.h"
#include "platform/gfx/math/d3dx_math.h"

namespace gfx::gl {

namespace {

using convert::AnyDirty;
using convert::ColorOf;
using convert::FloatOf;
using convert::On;
using convert::ToGl;

constexpr float kDegreesPerRadian = 57.29577951308232f;
constexpr Float4 kBlack = {0.0f, 0.0f, 0.0f, 1.0f};

// The device's clip depth runs 0..w, GL's −w..w: z' = 2z − w.
constexpr D3DMATRIX kDepthRemap = {
    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f,
};

// Pre-transformed vertices are pixels of the render target with y down and depth 0..1.
// The device's pixel centres lie on whole numbers, GL's half a pixel further on. An edge
// through pixel centres covers them on its top and left sides only; GL's rule for such
// centres differs (Mesa leaves out the top row), so everything moves a fraction of a
// pixel up and left: centres on a top or left edge fall inside, on the others outside.
constexpr float kEdgeNudge = 1.0f / 256.0f;

Matrix16 ScreenProjection(const Viewport& viewport)
{
    const float width = float(std::max(viewport.Width, 1u));
    const float height = float(std::max(viewport.Height, 1u));
    D3DMATRIX m {};
    m._11 = 2.0f / width;
    m._22 = -2.0f / height;
    m._33 = 2.0f;
    m._41 = 2.0f * (0.5f - kEdgeNudge - float(viewport.X)) / width - 1.0f;
    m._42 = 2.0f * (float(viewport.Y) + height - 0.5f + kEdgeNudge) / height - 1.0f;
    m._43 = -1.0f;
    m._44 = 1.0f;
    return ToGl(m);
}

// Which material colour follows the vertex colour, from the material-source states.
// GL can follow one (or ambient and diffuse together); diffuse goes first.
GLenum ColorMaterialMode(const DeviceState& state)
{
    const auto& rs = state.renderStates;
    const bool diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    const bool ambient = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    if (diffuse) {
        return ambient ? GL_AMBIENT_AND_DIFFUSE : GL_DIFFUSE;
    }
    if (ambient) {
        return GL_AMBIENT;
    }
    if (rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1) {
        return GL_EMISSION;
    }
    return rs[D3DRS_SPECULARMATERIALSOURCE] == D3DMCS_COLOR1 ? GL_SPECULAR : 0;
}

bool NotNegative(const D3DCOLORVALUE& c)
{
    return c.r >= 0.0f && c.g >= 0.0f && c.b >= 0.0f;
}

// True when the lit colour of every vertex is opaque white with no specular part, whatever
// its normal and place: an emissive colour of 1 or more that no light term can lower (no
// negative colour, attenuation or material), a diffuse alpha of 1 or more, and no specular
// material colour. (A vertex exactly at a point light without constant attenuation, where
// GL's attenuation divides by zero, is the one place this is not shown to hold.) The unlit white the vertices then get is the same picture, without
// lighting every vertex.
bool LitColourIsWhite(const DeviceState& state)
{
    const D3DMATERIAL8& m = state.material;
    const bool specular = On(state.renderStates[D3DRS_SPECULARENABLE]);
    if (!(m.Emissive.r >= 1.0f && m.Emissive.g >= 1.0f && m.Emissive.b >= 1.0f) || !(m.Diffuse.a >= 1.0f) ||
        !NotNegative(m.Ambient) || !NotNegative(m.Diffuse) ||
        (specular && !(m.Specular.r == 0.0f && m.Specular.g == 0.0f && m.Specular.b == 0.0f))) {
        return false;
    }
    for (const LightSlot& slot : state.lights) {
        if (!slot.defined || !slot.enabled) {
            continue;
        }
        const D3DLIGHT8& light = slot.light;
        const bool attenuated = light.Type != D3DLIGHT_DIRECTIONAL;
        if (!NotNegative(light.Ambient) || !NotNegative(light.Diffuse) ||
            (attenuated && !(light.Attenuation0 >= 0.0f && light.Attenuation1 >= 0.0f && light.Attenuation2 >= 0.0f &&
                             light.Attenuation0 + light.Attenuation1 + light.Attenuation2 > 0.0f))) {
            return false;
        }
    }
    return true;
}

bool Tracked(GLenum colorMaterial, GLenum pname)
{
    if (colorMaterial == GL_AMBIENT_AND_DIFFUSE) {
        return pname == GL_AMBIENT || pname == GL_DIFFUSE;
    }
    return colorMaterial == pname;
}

}  // namespace

void GlStateApplier::ApplyTransforms(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout)
{
    if (dirty.world || dirty.view) {
        m_worldView = ToGl(math::MatrixMultiply(state.world, state.view));
    }
    if (dirty.projection) {
        m_projection = ToGl(math::MatrixMultiply(state.projection, kDepthRemap));
    }
    PlaceLightsAndPlanes(state, dirty);
    if (layout.pretransformed) {
        m_gl.LoadMatrix(GL_PROJECTION, ScreenProjection(state.viewport));
        m_gl.LoadMatrix(GL_MODELVIEW, ToGl(math::MatrixIdentity()));
    } else {
        m_gl.LoadMatrix(GL_PROJECTION, m_projection);
        m_gl.LoadMatrix(GL_MODELVIEW, m_worldView);
    }
    const std::uint32_t planes = state.renderStates[D3DRS_CLIPPLANEENABLE];
    const int planeCount = std::min<int>(kClipPlaneCount, m_features.maxClipPlanes);
    for (int i = 0; i < planeCount; ++i) {
        m_gl.Enable(GL_CLIP_PLANE0 + GLenum(i), !layout.pretransformed && (planes & (1u << i)) != 0);
    }
}

// Done for every draw that brings changes, pre-transformed or not, so none is lost.
void GlStateApplier::PlaceLightsAndPlanes(const DeviceState& state, const DirtyState& dirty)
{
    const bool viewMoved = !m_placementView || (dirty.view && !convert::SameMatrix(*m_placementView, state.view));
    if (viewMoved) {
        m_placementView = state.view;
        m_planeStale.set();
    }
    m_planeStale |= dirty.clipPlanes;
    if (dirty.lights || viewMoved) {
        ApplyLights(state, viewMoved);
    }
    const std::uint32_t enabled = state.renderStates[D3DRS_CLIPPLANEENABLE];
    const int planeCount = std::min<int>(kClipPlaneCount, m_features.maxClipPlanes);
    for (int i = 0; i < planeCount; ++i) {
        if (!m_planeStale.test(std::size_t(i)) || (enabled & (1u << i)) == 0) {
            continue;  // a plane switched on later is still stale then
        }
        // GL would carry the plane through its own inverse of the modelview in force; the
        // plane goes in already in eye space instead, with the identity loaded, so no earlier
        // (projective, singular) world transform can leak into it. A singular view has no
        // eye space: the world plane is kept as it is.
        const D3DPLANE& world = state.clipPlanes[std::size_t(i)];
        const D3DPLANE eye = math::PlaneCarriedBy(world, state.view).value_or(world);
        const GLdouble equation[4] = {eye.a, eye.b, eye.c, eye.d};
        m_gl.LoadMatrix(GL_MODELVIEW, ToGl(math::MatrixIdentity()));
        m_context->calls(glClipPlane, GL_CLIP_PLANE0 + GLenum(i), equation);
        m_planeStale.reset(std::size_t(i));
    }
}

// GL has a few lights by number; the device's enabled lights take them in index order.
void GlStateApplier::ApplyLights(const DeviceState& state, bool viewMoved)
{
    const int slots = std::min<int>(int(m_lightSlots.size()), m_features.maxLights);
    int slot = 0;
    for (const LightSlot& light : state.lights) {
        if (slot == slots) {
            break;
        }
        if (light.defined && light.enabled) {
            SpecifyLight(slot, light.light, state.view, viewMoved);
            ++slot;
        }
    }
    for (; slot < slots; ++slot) {
        m_gl.Enable(GL_LIGHT0 + GLenum(slot), false);
        m_lightSlots[std::size_t(slot)].reset();  // a slot off is placed anew when it comes back
    }
}

// Light colours are unscaled: a diffuse of 196 saturates anything it reaches. The
// device's Range (no light beyond it) has no GL counterpart and is not applied.
void GlStateApplier::SpecifyLight(int slot, const D3DLIGHT8& light, const D3DMATRIX& view, bool viewMoved)
{
    GlCalls& gl = m_context->calls;
    const GLenum name = GL_LIGHT0 + GLenum(slot);
    std::optional<D3DLIGHT8>& held = m_lightSlots[std::size_t(slot)];
    const bool changed = !held || std::memcmp(&*held, &light, sizeof(light)) != 0;
    const bool spot = light.Type == D3DLIGHT_SPOT;
    if (changed) {
        gl(glLightfv, name, GL_AMBIENT, ColorOf(light.Ambient).data());
        gl(glLightfv, name, GL_DIFFUSE, ColorOf(light.Diffuse).data());
        gl(glLightfv, name, GL_SPECULAR, ColorOf(light.Specular).data());
        gl(glLightf, name, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        gl(glLightf, name, GL_LINEAR_ATTENUATION, light.Attenuation1);
        gl(glLightf, name, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        // The outer cone (Phi) bounds GL's cut-off; the inner one (Theta) has no counterpart.
        const float cutoff = spot ? std::clamp(light.Phi * 0.5f * kDegreesPerRadian, 0.0f, 90.0f) : 180.0f;
        gl(glLightf, name, GL_SPOT_CUTOFF, cutoff);
        gl(glLightf, name, GL_SPOT_EXPONENT, spot ? std::clamp(light.Falloff, 0.0f, 128.0f) : 0.0f);
    }
    if (changed || viewMoved) {
        m_gl.LoadMatrix(GL_MODELVIEW, ToGl(view));
        if (light.Type == D3DLIGHT_DIRECTIONAL) {
            // GL wants the direction towards the light.
            const GLfloat towards[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
            gl(glLightfv, name, GL_POSITION, towards);
        } else {
            const GLfloat position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
            gl(glLightfv, name, GL_POSITION, position);
        }
        if (spot) {
            const GLfloat direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            gl(glLightfv, name, GL_SPOT_DIRECTION, direction);
        }
    }
    held = light;
    m_gl.Enable(name, true);
}

bool GlStateApplier::ApplyLighting(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout)
{
    const auto& rs = state.renderStates;
    // Vertices without colours are white when unlit (vertex_input.cpp).
    const bool lit =
        On(rs[D3DRS_LIGHTING]) && !layout.pretransformed && (layout.HasDiffuse() || !LitColourIsWhite(state));
    m_gl.Enable(GL_LIGHTING, lit);
    if (AnyDirty(dirty, {D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER, D3DRS_AMBIENT})) {
        m_gl.Enable(GL_NORMALIZE, On(rs[D3DRS_NORMALIZENORMALS]));
        m_gl.LocalViewer(On(rs[D3DRS_LOCALVIEWER]));
        m_gl.LightModelAmbient(ColorOf(rs[D3DRS_AMBIENT]));
    }
    // With vertex colours on, a material colour comes from each vertex.
    const GLenum tracking = lit && layout.HasDiffuse() && On(rs[D3DRS_COLORVERTEX]) ? ColorMaterialMode(state) : 0;
    const bool trackingChanged = tracking != m_colorMaterial;
    if (trackingChanged) {
        if (m_colorMaterial != 0) {
            m_gl.ForgetMaterial(m_colorMaterial);  // GL left the vertex colour in it
        }
        if (tracking != 0) {
            m_gl.ColorMaterial(tracking);
        }
        m_gl.Enable(GL_COLOR_MATERIAL, tracking != 0);
        m_colorMaterial = tracking;
    }
    if (trackingChanged || dirty.material || AnyDirty(dirty, {D3DRS_SPECULARENABLE})) {
        ApplyMaterial(state);
    }
    return lit;
}

void GlStateApplier::ApplyMaterial(const DeviceState& state)
{
    const D3DMATERIAL8& m = state.material;
    const bool specular = On(state.renderStates[D3DRS_SPECULARENABLE]);
    const std::pair<GLenum, Float4> colours[] = {
        {GL_AMBIENT, ColorOf(m.Ambient)},
        {GL_DIFFUSE, ColorOf(m.Diffuse)},
        {GL_SPECULAR, specular ? ColorOf(m.Specular) : kBlack},
        {GL_EMISSION, ColorOf(m.Emissive)},
    };
    for (const auto& [pname, colour] : colours) {
        if (!Tracked(m_colorMaterial, pname)) {
            m_gl.Material(pname, colour);
        }
    }
    m_gl.Shininess(std::clamp(m.Power, 0.0f, 128.0f));
}

// Table fog, when set, goes before vertex fog; both use the eye depth.
void GlStateApplier::ApplyFog(const DeviceState& state, const VertexLayout& layout)
{
    const auto& rs = state.renderStates;
    const std::uint32_t mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    const auto glMode = tables::Lookup(tables::kFogModes, mode);
    const bool fogged = On(rs[D3DRS_FOGENABLE]) && glMode && !layout.pretransformed;
    m_gl.Enable(GL_FOG, fogged);
    if (!fogged) {
        return;
    }
    m_gl.Fog(GL_FOG_MODE, GLint(*glMode));
    m_gl.Fog(GL_FOG_START, FloatOf(rs[D3DRS_FOGSTART]));
    m_gl.Fog(GL_FOG_END, FloatOf(rs[D3DRS_FOGEND]));
    m_gl.Fog(GL_FOG_DENSITY, FloatOf(rs[D3DRS_FOGDENSITY]));
    m_gl.FogColor(ColorOf(rs[D3DRS_FOGCOLOR]));
}

}  // namespace gfx::gl
