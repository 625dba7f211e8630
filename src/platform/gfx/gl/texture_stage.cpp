// Texture stage 0: the bound texture with the stage's filters and addressing, and the
// stage's colour and alpha operations as a GL combine texture environment.
#include <algorithm>
#include <cstdio>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/state_apply.h"
#include "platform/gfx/gl/tables.h"

namespace gfx::gl {

namespace {

constexpr std::uint32_t kArgSourceMask = 0x0F;
constexpr std::uint32_t kArgComplement = 0x10;
constexpr std::uint32_t kArgAlphaReplicate = 0x20;

struct Combine {
    GLint function = GL_MODULATE;
    std::uint32_t arg0 = D3DTA_TEXTURE;
    std::uint32_t arg1 = D3DTA_CURRENT;
};

// Stage 0's CURRENT is the diffuse colour, GL's primary colour. GL's PREVIOUS on the first
// unit is the same colour, but Mesa reads that one from a constant where the colour does not
// vary, which gives the draw other fragment inputs (see ReadingDiffuse).
GLint Source(std::uint32_t arg)
{
    const auto source = tables::Lookup(tables::kArgSources, arg & kArgSourceMask);
    return GLint(source.value_or(GL_PRIMARY_COLOR));
}

GLint ColorOperand(std::uint32_t arg)
{
    const bool complement = (arg & kArgComplement) != 0;
    if (arg & kArgAlphaReplicate) {
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    }
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

GLint AlphaOperand(std::uint32_t arg)
{
    return (arg & kArgComplement) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
}

// An operation the stage does not know modulates, the stage's usual operation.
Combine CombineOf(std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2)
{
    switch (op) {
    case D3DTOP_DISABLE:
        return {GL_REPLACE, D3DTA_CURRENT, D3DTA_CURRENT};
    case D3DTOP_SELECTARG1:
        return {GL_REPLACE, arg1, arg1};
    case D3DTOP_SELECTARG2:
        return {GL_REPLACE, arg2, arg2};
    default:
        return {GL_MODULATE, arg1, arg2};
    }
}

// On an opaque white diffuse colour the texture alone is the texture times the diffuse,
// to the bit. Drawn so, every textured draw reads the whole diffuse colour and the texture
// coordinates and nothing else, and a software rasteriser that builds its triangle setup
// per set of fragment inputs (llvmpipe, 3 to 4 ms a build) builds one for all of them.
Combine ReadingDiffuse(Combine combine, bool whiteDiffuse)
{
    if (whiteDiffuse && combine.function == GL_REPLACE && combine.arg0 == D3DTA_TEXTURE) {
        return {GL_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE};
    }
    return combine;
}

GLint MagFilter(std::uint32_t filter)
{
    return filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
}

GLint MinFilter(std::uint32_t filter, std::uint32_t mipFilter)
{
    const bool nearest = filter == D3DTEXF_POINT || filter == D3DTEXF_NONE;
    switch (mipFilter) {
    case D3DTEXF_NONE:
        return nearest ? GL_NEAREST : GL_LINEAR;
    case D3DTEXF_POINT:
        return nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    default:
        return nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    }
}

GLint Wrap(std::uint32_t address)
{
    return GLint(tables::Lookup(tables::kTextureAddress, address).value_or(GL_REPEAT));
}

}  // namespace

void GlStateApplier::MakeWhiteTexture()
{
    GlCalls& gl = m_context->calls;
    const std::uint32_t white = 0xFFFFFFFFu;
    gl(glGenTextures, 1, &m_whiteTexture);
    m_gl.BindTexture(m_whiteTexture);
    gl(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl(glTexImage2D, GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
}

// With no texture set the stage still runs, on a white texel: MODULATE gives the
// diffuse colour, and a texture argument alone reads white.
void GlStateApplier::ApplyTextureStage(const DeviceState& state, const DirtyState& dirty, bool whiteDiffuse)
{
    const auto& ts = state.stageStates[0];
    const bool stageOn = ts[D3DTSS_COLOROP] != D3DTOP_DISABLE;
    m_gl.Enable(GL_TEXTURE_2D, stageOn);
    if (stageOn) {
        GlObject* texture = state.textures[0] != nullptr ? PrepareTexture(m_context, *state.textures[0]) : nullptr;
        if (texture != nullptr) {
            ApplySampler(*texture, state);
        } else {
            m_gl.BindTexture(m_whiteTexture);
        }
    }
    if (dirty.stage0States.any() || convert::AnyDirty(dirty, {D3DRS_TEXTUREFACTOR}) ||
        m_combinedOnWhite != whiteDiffuse) {
        ApplyCombine(state, whiteDiffuse);
        m_combinedOnWhite = whiteDiffuse;
    }
}

void GlStateApplier::ApplySampler(GlObject& texture, const DeviceState& state)
{
    const auto& ts = state.stageStates[0];
    SamplerParams wanted;
    wanted.magFilter = MagFilter(ts[D3DTSS_MAGFILTER]);
    wanted.minFilter = MinFilter(ts[D3DTSS_MINFILTER], ts[D3DTSS_MIPFILTER]);
    wanted.wrapS = Wrap(ts[D3DTSS_ADDRESSU]);
    wanted.wrapT = Wrap(ts[D3DTSS_ADDRESSV]);
    const bool anisotropic = ts[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC || ts[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC;
    if (m_features.anisotropy && anisotropic) {
        wanted.anisotropy = std::clamp(GLfloat(ts[D3DTSS_MAXANISOTROPY]), 1.0f, m_features.maxAnisotropy);
        NoteAnisotropyCap();
    }
    SamplerParams& held = texture.sampler;
    if (held == wanted) {
        return;
    }
    GlCalls& gl = m_context->calls;
    const std::pair<GLenum, GLint SamplerParams::*> integers[] = {
        {GL_TEXTURE_MAG_FILTER, &SamplerParams::magFilter},
        {GL_TEXTURE_MIN_FILTER, &SamplerParams::minFilter},
        {GL_TEXTURE_WRAP_S, &SamplerParams::wrapS},
        {GL_TEXTURE_WRAP_T, &SamplerParams::wrapT},
    };
    for (const auto& [pname, field] : integers) {
        if (held.*field != wanted.*field) {
            gl(glTexParameteri, GL_TEXTURE_2D, pname, wanted.*field);
        }
    }
    if (held.anisotropy != wanted.anisotropy && m_features.anisotropy) {
        gl(glTexParameterf, GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, wanted.anisotropy);
    }
    held = wanted;
}

// Once, the first time anisotropic filtering is asked for on a renderer that caps it.
void GlStateApplier::NoteAnisotropyCap()
{
    if (m_anisotropyCapNoted || !m_features.AnisotropyCapped())
        return;
    m_anisotropyCapNoted = true;
    std::fprintf(stderr,
                 "kestrane: %s renders in software: anisotropic filtering is limited to %gx (of %gx) so that the "
                 "ride keeps moving\n",
                 m_features.renderer.c_str(), double(m_features.maxAnisotropy), double(m_features.driverMaxAnisotropy));
}

void GlStateApplier::ApplyCombine(const DeviceState& state, bool whiteDiffuse)
{
    const auto& ts = state.stageStates[0];
    const Combine rgb =
        ReadingDiffuse(CombineOf(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]), whiteDiffuse);
    // Alpha switched off while colour runs passes the diffuse alpha on.
    const Combine alpha =
        ReadingDiffuse(CombineOf(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]), whiteDiffuse);
    m_gl.TexEnv(GL_COMBINE_RGB, rgb.function);
    m_gl.TexEnv(GL_SRC0_RGB, Source(rgb.arg0));
    m_gl.TexEnv(GL_OPERAND0_RGB, ColorOperand(rgb.arg0));
    m_gl.TexEnv(GL_SRC1_RGB, Source(rgb.arg1));
    m_gl.TexEnv(GL_OPERAND1_RGB, ColorOperand(rgb.arg1));
    m_gl.TexEnv(GL_COMBINE_ALPHA, alpha.function);
    m_gl.TexEnv(GL_SRC0_ALPHA, Source(alpha.arg0));
    m_gl.TexEnv(GL_OPERAND0_ALPHA, AlphaOperand(alpha.arg0));
    m_gl.TexEnv(GL_SRC1_ALPHA, Source(alpha.arg1));
    m_gl.TexEnv(GL_OPERAND1_ALPHA, AlphaOperand(alpha.arg1));
    m_gl.TexEnvColor(convert::ColorOf(state.renderStates[D3DRS_TEXTUREFACTOR]));
}

}  // namespace gfx::gl
