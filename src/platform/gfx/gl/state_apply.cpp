// The draw-time state pass: depth, stencil, blending, rasterisation and write masks,
// the viewport, and the order in which the other groups are applied.
#include "platform/gfx/gl/state_apply.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/tables.h"

namespace gfx::gl {

namespace {

using convert::AnyDirty;
using convert::On;
using tables::Lookup;

// The render states a program's key is made from (with the lights, the material for the
// shortcuts, stage 0's states and the vertex layout).
constexpr std::uint32_t kKeyStates[] = {
    D3DRS_LIGHTING,
    D3DRS_SPECULARENABLE,
    D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS,
    D3DRS_COLORVERTEX,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_FOGENABLE,
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGVERTEXMODE,
    D3DRS_RANGEFOGENABLE,
};

// The speed work's switch: KESTRANE_SPEED_WORK=0 draws every state with its own, exact
// program. Read here until platform/os answers it for the whole program.
bool SpeedWorkWanted()
{
    // The variable is read once, at the first call, so a later change to the environment has no
    // effect. Only the exact text "0" turns the shortcuts off; unset, empty or any other text
    // leaves them on.
    static const bool wanted = [] {
        const char* value = std::getenv("KESTRANE_SPEED_WORK");
        return value == nullptr || std::string_view(value) != "0";
    }();
    return wanted;
}

// Compares just what the key takes from a layout: which elements are present and the coordinate
// sets. Layouts that differ in anything else count as the same and keep the key.
bool SameLayoutForKey(const VertexLayout& a, const VertexLayout& b)
{
    return a.pretransformed == b.pretransformed && a.HasNormal() == b.HasNormal() && a.HasDiffuse() == b.HasDiffuse() &&
           a.HasSpecular() == b.HasSpecular() && a.texCoordSets == b.texCoordSets;
}

}  // namespace

// The initialisers run in the order the members are declared, so m_context must stay declared
// before m_gl and m_programs, which are made from it after the parameter has been moved away.
GlStateApplier::GlStateApplier(std::shared_ptr<GlContext> context, const GlFeatures& features)
    : m_context(std::move(context)), m_gl(m_context->state), m_features(features), m_programs(m_context)
{ }

void GlStateApplier::SetFixedState()
{
    // Calls made through `gl` go past the state cache, which keeps no record of them. The scissor
    // test does go through the cache.
    GlCalls& gl = m_context->calls;
    gl(glFrontFace, GL_CW);  // the device's front faces are clockwise on screen
    if (m_features.provokingVertex) {
        gl(glProvokingVertex, GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex's colour
    }
    gl(glPixelStorei, GL_UNPACK_ALIGNMENT, 1);  // texture rows of 16-bit pixels need not be 4-aligned
    m_gl.Enable(GL_SCISSOR_TEST, true);
    MakeWhiteTexture();
}

void GlStateApplier::UseDepthBits(int bits)
{
    if (bits != m_depthBits) {
        m_depthBits = bits;
        // The bits reach the program through the shade block and no dirty mark covers them, so the
        // next ApplyForDraw is told to refill it.
        m_shadeStale = true;
    }
}

bool GlStateApplier::ApplyForDraw(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout,
                                  int targetHeight, std::uint32_t& texCoordSets)
{
    // Applied at every draw without asking for a dirty mark: the GL rectangle also depends on
    // targetHeight, which can change while the device's viewport does not. The cache drops the
    // repeats.
    ApplyViewport(state.viewport, targetHeight);
    ApplyDepthAndStencil(state, dirty);
    ApplyBlendAndRaster(state, dirty);
    // Not tied to dirty marks either, since a clear or blit may have opened the masks since the
    // last draw.
    ApplyWriteMasks(WriteMasksOf(state));
    ApplyTransforms(state, dirty, layout);
    // Version 0 means the block was never filled, so the first draw fills it even when nothing is
    // marked.
    if (dirty.material || m_material.version == 0) {
        FillMaterial(state);
    }
    if (m_shadeStale || dirty.viewport ||
        AnyDirty(dirty, {D3DRS_AMBIENT, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_FOGCOLOR, D3DRS_ZBIAS,
                         D3DRS_TEXTUREFACTOR})) {
        FillShade(state);
        m_shadeStale = false;
    }
    // ProgramKeyFor takes the switch as an input, so a key made under the other setting is dropped
    // and made again below.
    if (const bool shortcuts = SpeedWorkWanted(); shortcuts != m_shortcuts) {
        m_shortcuts = shortcuts;
        m_key.reset();
    }
    if (!m_key || KeyInputsChanged(state, dirty, layout)) {
        const ProgramKey key =
            ProgramKeyFor(state, layout, std::min(kProgramLights, m_features.maxLights), m_shortcuts);
        // A mark only says that an input may have changed. When the new key equals the old one,
        // the program is kept and no lookup is made.
        if (!m_key || !(key == *m_key)) {
            m_key = key;
            m_program = nullptr;
        }
        // Noted even when the key came out equal, so that the next draw is compared with the
        // newest layout.
        m_keyLayout = layout;
        m_keyReadsLaterStages = key.stageCount > 1 || key.sampled[1] != 0;
    }
    if (m_program == nullptr) {
        // On failure m_key stays and m_program stays null, so the next draw asks again. The caller
        // gets false with texCoordSets untouched, though the viewport, depth, blend and mask state
        // has already been set.
        m_program = m_programs.Use(*m_key);
        if (m_program == nullptr) {
            return false;
        }
    }
    m_gl.UseProgram(m_program->name);
    GiveBlocks(*m_program);
    ApplyTextures(state, *m_key);
    texCoordSets = m_key->TexCoordSetsRead();
    return true;
}

// Stages after the first have no marks of their own: while the key reads one of them, it
// is made again at every draw; while it ends at the second, that one is watched.
bool GlStateApplier::KeyInputsChanged(const DeviceState& state, const DirtyState& dirty,
                                      const VertexLayout& layout) const
{
    // Testing m_keyLayout first keeps the dereference valid. m_key is not tested here:
    // ApplyForDraw calls this only when it holds a key.
    if (m_keyReadsLaterStages || !m_keyLayout || !SameLayoutForKey(layout, *m_keyLayout)) {
        return true;
    }
    // With one stage in the key, the second was off when the key was made; an operation other than
    // D3DTOP_DISABLE there now means that the key must grow.
    if (m_key->stageCount == 1 && state.stageStates[1][D3DTSS_COLOROP] != D3DTOP_DISABLE) {
        return true;
    }
    // The material shapes the key only while shortcuts are on. Otherwise its change just refills
    // the material block.
    if (dirty.stage0States.any() || dirty.lights || (m_shortcuts && dirty.material)) {
        return true;
    }
    // A render state that ProgramKeyFor starts to read must be added to kKeyStates, or a change to
    // it would keep the old program. States such as D3DRS_FOGSTART and D3DRS_AMBIENT are left out
    // because they refill the shade block instead.
    for (std::uint32_t s : kKeyStates) {
        if (dirty.renderStates.test(s)) {
            return true;
        }
    }
    return false;
}

void GlStateApplier::ApplyViewport(const Viewport& viewport, int targetHeight)
{
    // The device counts Y from the top, GL from the bottom.
    const GLint x = GLint(viewport.X);
    // Gives the viewport's bottom edge: with a target 480 high, Y 20 and Height 100, y is 480 - 20
    // - 100 = 360. The casts keep the subtraction signed, so a viewport reaching below the target
    // gives a negative y.
    const GLint y = targetHeight - GLint(viewport.Y) - GLint(viewport.Height);
    const auto width = GLsizei(viewport.Width);
    const auto height = GLsizei(viewport.Height);
    m_gl.Viewport(x, y, width, height);
    m_gl.Scissor(x, y, width, height);
    m_gl.DepthRange(viewport.MinZ, viewport.MaxZ);
}

void GlStateApplier::ApplyDepthAndStencil(const DeviceState& state, const DirtyState& dirty)
{
    const auto& rs = state.renderStates;
    if (AnyDirty(dirty, {D3DRS_ZENABLE, D3DRS_ZFUNC})) {
        // Without the depth test GL writes no depth either, as the device does.
        m_gl.Enable(GL_DEPTH_TEST, On(rs[D3DRS_ZENABLE]));
        // A value without an entry in the table leaves GL's last function in place; the other
        // lookups in this pass do the same, except the one for culling.
        if (auto func = Lookup(tables::kCompareFuncs, rs[D3DRS_ZFUNC])) {
            m_gl.DepthFunc(*func);
        }
    }
    if (AnyDirty(dirty, {D3DRS_STENCILENABLE, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK})) {
        m_gl.Enable(GL_STENCIL_TEST, On(rs[D3DRS_STENCILENABLE]));
        if (auto func = Lookup(tables::kCompareFuncs, rs[D3DRS_STENCILFUNC])) {
            // GL takes function, reference and mask in one call, so a change to any of them sends
            // all three.
            m_gl.StencilFunc(*func, GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
        }
    }
    if (AnyDirty(dirty, {D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS})) {
        auto fail = Lookup(tables::kStencilOps, rs[D3DRS_STENCILFAIL]);
        auto zfail = Lookup(tables::kStencilOps, rs[D3DRS_STENCILZFAIL]);
        auto pass = Lookup(tables::kStencilOps, rs[D3DRS_STENCILPASS]);
        // One call sets all three operations, so a single value missing from the table holds back
        // the other two as well.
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
        if (src && dst) {
            m_gl.BlendFunc(*src, *dst);
        }
    }
    if (AnyDirty(dirty, {D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC})) {
        m_gl.Enable(GL_ALPHA_TEST, On(rs[D3DRS_ALPHATESTENABLE]));
        if (auto func = Lookup(tables::kCompareFuncs, rs[D3DRS_ALPHAFUNC])) {
            // Only the low eight bits count, scaled to GL's range of 0 to 1: 0x80 gives 128 / 255,
            // about 0.502, and 0x1FF gives 1.0.
            m_gl.AlphaFunc(*func, GLclampf(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        }
    }
    if (AnyDirty(dirty, {D3DRS_CULLMODE})) {
        const auto face = Lookup(tables::kCullFaces, rs[D3DRS_CULLMODE]);
        // Here a missing entry has a meaning: a mode that names no face turns culling off, and the
        // face set before stays in GL unused.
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
    // One bit per channel, from red at 1 to alpha at 8: a value of 7 writes the colour and leaves
    // alpha alone, and 0 writes no channel.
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
    // Remembered for the RestoreWriteMasks that takes no state. OpenWriteMasks leaves this copy
    // alone, which is what makes the way back possible.
    m_masks = masks;
    m_gl.ColorMask(masks.red, masks.green, masks.blue, masks.alpha);
    m_gl.DepthMask(masks.depth);
    m_gl.StencilMask(masks.stencil);
}

void GlStateApplier::OpenWriteMasks(bool color, bool depth, bool stencil)
{
    // A false argument leaves that mask as it is; it does not close it.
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

void GlStateApplier::RestoreWriteMasks(const DeviceState& state)
{
    // Works the masks out afresh, so it also picks up render states changed since the last draw.
    ApplyWriteMasks(WriteMasksOf(state));
}

void GlStateApplier::RestoreWriteMasks()
{
    // Puts back the masks last applied, for callers without a device state at hand. Before any
    // were applied these are the defaults, with everything writable.
    ApplyWriteMasks(m_masks);
}

}  // namespace gfx::gl
