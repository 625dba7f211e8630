// The textures of the stages a program reads, each on the unit of its stage's number,
// with the stage's filters and addressing. The stages' operations are the program's.
#include <algorithm>
#include <cstdio>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/state_apply.h"
#include "platform/gfx/gl/tables.h"

namespace gfx::gl {

namespace {

// Magnification has no mip levels to choose between, so the filter comes down to two cases: point
// and none give the nearest texel, and every other code, anisotropic included, blends linearly.
GLint MagFilter(std::uint32_t filter)
{
    return filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
}

// GL folds both filters into one enum: the first half is the filter within a level, the second the
// choice between levels. Linear with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST; with no
// mip filter the plain enum keeps sampling on the base level.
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

// A code the table lacks, such as 0 or 4, falls back to repeating.
GLint Wrap(std::uint32_t address)
{
    return GLint(tables::Lookup(tables::kTextureAddress, address).value_or(GL_REPEAT));
}

}  // namespace

void GlStateApplier::MakeWhiteTexture()
{
    GlCalls& gl = m_context->calls;
    // All four bytes are 0xFF, so the texel is opaque white whatever the channel or byte order.
    const std::uint32_t white = 0xFFFFFFFFu;
    gl(glGenTextures, 1, &m_whiteTexture);
    m_gl.BindTexture(m_whiteTexture);
    gl(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl(glTexImage2D, GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
}

// A stage without a texture still runs, on a white texel: MODULATE gives the diffuse
// colour, and a texture argument alone reads white.
void GlStateApplier::ApplyTextures(const DeviceState& state, const ProgramKey& key)
{
    for (int stage = 0; stage < kProgramStages; ++stage) {
        if (!key.sampled[std::size_t(stage)]) {
            continue;
        }
        // The unit is selected first because glTexParameter acts on the texture bound to the
        // active unit, and ApplySampler relies on that.
        m_gl.ActiveTexture(stage);
        Texture* bound = state.textures[std::size_t(stage)];
        GlObject* texture = bound != nullptr ? PrepareTexture(m_context, *bound) : nullptr;
        if (texture != nullptr) {
            ApplySampler(*texture, state, stage);
        } else {
            // Taken both for an empty stage and for a texture that PrepareTexture could not
            // supply.
            m_gl.BindTexture(stage, m_whiteTexture);
        }
    }
}

void GlStateApplier::ApplySampler(GlObject& texture, const DeviceState& state, int stage)
{
    // These parameters live in the GL texture object, not in the unit, so the texture carries a
    // record of what it was last given and only differences are sent.
    const auto& ts = state.stageStates[std::size_t(stage)];
    SamplerParams wanted;
    wanted.magFilter = MagFilter(ts[D3DTSS_MAGFILTER]);
    wanted.minFilter = MinFilter(ts[D3DTSS_MINFILTER], ts[D3DTSS_MIPFILTER]);
    wanted.wrapS = Wrap(ts[D3DTSS_ADDRESSU]);
    wanted.wrapT = Wrap(ts[D3DTSS_ADDRESSV]);
    const bool anisotropic = ts[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC || ts[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC;
    if (m_features.anisotropy && anisotropic) {
        // The lower bound turns a requested 0 into 1, which is no anisotropy; with a limit of 4, a
        // request for 16 becomes 4.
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
    // The anisotropy parameter belongs to an extension, so it is not sent where the feature is
    // off.
    if (held.anisotropy != wanted.anisotropy && m_features.anisotropy) {
        gl(glTexParameterf, GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, wanted.anisotropy);
    }
    // The record must follow the GL calls: the comparisons above need the old values.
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

}  // namespace gfx::gl
