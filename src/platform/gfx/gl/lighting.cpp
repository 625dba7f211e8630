// Transforms, clip planes, and the uniform blocks of lights, material and shading. Lights
// and clip planes are given in world space: both are carried into eye space on the CPU,
// again whenever the view moves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/state_apply.h"
#include "platform/gfx/math/d3dx_math.h"

namespace gfx::gl {

namespace {

using convert::ColorOf;
using convert::FloatOf;
using convert::ToGl;

// The device's clip depth runs 0..w, GL's −w..w: z' = 2z − w.
constexpr D3DMATRIX kDepthRemap = {
    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f,
};

// The device's pixel centres lie on whole numbers, GL's half a pixel further on (right,
// and down the device's rows). An edge through pixel centres covers them on its top and
// left sides only; GL's rule for such centres differs (Mesa leaves out the top row), so
// everything moves a fraction of a pixel less: centres on a top or left edge fall inside,
// on the others outside.
constexpr float kEdgeNudge = 1.0f / 256.0f;
constexpr float kCentreShift = 0.5f - kEdgeNudge;

// Pre-transformed vertices are pixels of the render target with y down and depth 0..1.
Matrix16 ScreenProjection(const Viewport& viewport)
{
    const float width = float(std::max(viewport.Width, 1u));
    const float height = float(std::max(viewport.Height, 1u));
    D3DMATRIX m {};
    m._11 = 2.0f / width;
    m._22 = -2.0f / height;
    m._33 = 2.0f;
    m._41 = 2.0f * (kCentreShift - float(viewport.X)) / width - 1.0f;
    m._42 = 2.0f * (float(viewport.Y) + height - kCentreShift) / height - 1.0f;
    m._43 = -1.0f;
    m._44 = 1.0f;
    return ToGl(m);
}

// Clip space moved by the same fraction of a pixel as screen vertices: x' = x + s·w.
D3DMATRIX PixelCentreShift(const Viewport& viewport)
{
    D3DMATRIX m = math::MatrixIdentity();
    m._41 = 2.0f * kCentreShift / float(std::max(viewport.Width, 1u));
    m._42 = -2.0f * kCentreShift / float(std::max(viewport.Height, 1u));
    return m;
}

Float4 Point(const D3DVECTOR& v, float w)
{
    return {v.x, v.y, v.z, w};
}

D3DVECTOR Unit(const D3DVECTOR& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? D3DVECTOR {v.x / length, v.y / length, v.z / length} : v;
}

// One z-bias level in depth-buffer values: 2^-20 of the range, and never less than one
// unit of the buffer, so that a level parts coplanar surfaces on any depth format.
float ZBiasStep(int depthBits)
{
    const float unit = depthBits > 0 ? 1.0f / float((1u << depthBits) - 1u) : 0.0f;
    return std::max(1.0f / 1048576.0f, unit);
}

constexpr std::uint32_t kMostZBias = 16;

}  // namespace

void GlStateApplier::ApplyTransforms(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout)
{
    if (dirty.world || dirty.view) {
        m_worldView = ToGl(math::MatrixMultiply(state.world, state.view));
    }
    if (dirty.projection || dirty.viewport) {
        m_projection = ToGl(math::MatrixMultiply(math::MatrixMultiply(state.projection, kDepthRemap),
                                                 PixelCentreShift(state.viewport)));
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
        FillLights(state);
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
        // eye space: the world plane is kept as it is. The programs clip with the eye position.
        const D3DPLANE& world = state.clipPlanes[std::size_t(i)];
        const D3DPLANE eye = math::PlaneCarriedBy(world, state.view).value_or(world);
        const GLdouble equation[4] = {eye.a, eye.b, eye.c, eye.d};
        m_gl.LoadMatrix(GL_MODELVIEW, ToGl(math::MatrixIdentity()));
        m_context->calls(glClipPlane, GL_CLIP_PLANE0 + GLenum(i), equation);
        m_planeStale.reset(std::size_t(i));
    }
}

// The lights in the order the programs take them, placed in view space. Light colours are
// unscaled: a diffuse of 196 saturates anything it reaches.
void GlStateApplier::FillLights(const DeviceState& state)
{
    std::array<Float4, kLightRows * kProgramLights> rows {};
    int i = 0;
    ForEachProgramLight(state, std::min(kProgramLights, m_features.maxLights), [&](const D3DLIGHT8& light) {
        Float4* row = &rows[std::size_t(i++ * kLightRows)];
        row[kLightDiffuse] = ColorOf(light.Diffuse);
        row[kLightSpecular] = ColorOf(light.Specular);
        row[kLightAmbient] = ColorOf(light.Ambient);
        row[kLightPosition] = Point(math::Vec3TransformCoord(light.Position, state.view), light.Range);
        row[kLightDirection] = Point(Unit(math::Vec3TransformNormal(light.Direction, state.view)), light.Falloff);
        row[kLightAttenuation] = {light.Attenuation0, light.Attenuation1, light.Attenuation2, 0.0f};
        row[kLightCones] = {std::cos(light.Theta * 0.5f), std::cos(light.Phi * 0.5f), 0.0f, 0.0f};
    });
    Publish(m_lights, rows);
}

void GlStateApplier::FillMaterial(const DeviceState& state)
{
    const D3DMATERIAL8& m = state.material;
    std::array<Float4, kMaterialRows> rows {};
    rows[kMaterialDiffuse] = ColorOf(m.Diffuse);
    rows[kMaterialAmbient] = ColorOf(m.Ambient);
    rows[kMaterialSpecular] = ColorOf(m.Specular);
    rows[kMaterialEmissive] = ColorOf(m.Emissive);
    rows[kMaterialPower] = {m.Power, 0.0f, 0.0f, 0.0f};
    Publish(m_material, rows);
}

// Fog distances, the depth the programs fog and bias with, and the constant colours.
void GlStateApplier::FillShade(const DeviceState& state)
{
    const auto& rs = state.renderStates;
    const Viewport& viewport = state.viewport;
    std::array<Float4, kShadeRows> rows {};
    rows[kShadeAmbient] = ColorOf(rs[D3DRS_AMBIENT]);
    const float start = FloatOf(rs[D3DRS_FOGSTART]);
    const float end = FloatOf(rs[D3DRS_FOGEND]);
    rows[kShadeFog] = {start, end, FloatOf(rs[D3DRS_FOGDENSITY]), end != start ? 1.0f / (end - start) : 0.0f};
    const float depthScale = viewport.MaxZ > viewport.MinZ ? 1.0f / (viewport.MaxZ - viewport.MinZ) : 1.0f;
    const float bias = float(std::min(rs[D3DRS_ZBIAS], kMostZBias)) * ZBiasStep(m_depthBits) * depthScale;
    rows[kShadeDepth] = {viewport.MinZ, depthScale, bias, 2.0f * bias};
    rows[kShadeFogColour] = ColorOf(rs[D3DRS_FOGCOLOR]);
    rows[kShadeFactor] = ColorOf(rs[D3DRS_TEXTUREFACTOR]);
    Publish(m_shade, rows);
}

template <std::size_t Rows>
void GlStateApplier::Publish(Block<Rows>& block, const std::array<Float4, Rows>& rows)
{
    if (block.version != 0 && block.rows == rows) {
        return;
    }
    block.rows = rows;
    block.version = ++m_lastVersion;
}

// The blocks the program reads that changed since it was last given them.
void GlStateApplier::GiveBlocks(GlProgram& program)
{
    const std::pair<const std::uint64_t*, const Float4*> blocks[kUniformBlocks] = {
        {&m_lights.version, m_lights.rows.data()},
        {&m_material.version, m_material.rows.data()},
        {&m_shade.version, m_shade.rows.data()},
    };
    for (std::size_t i = 0; i < std::size_t(kUniformBlocks); ++i) {
        const auto [version, rows] = blocks[i];
        if (program.locations[i] < 0 || program.versions[i] == *version) {
            continue;
        }
        m_context->calls(glUniform4fv, program.locations[i], program.rows[i], rows->data());
        program.versions[i] = *version;
    }
}

}  // namespace gfx::gl
