// Resolving the device state into the key of its program: which rules apply, in the
// order the fixed-function pipeline applies them.
#include "platform/gfx/gl/program_key.h"

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"

namespace gfx::gl {

namespace {

using convert::On;

constexpr std::uint32_t kArg0 = 1;
constexpr std::uint32_t kArg1 = 2;
constexpr std::uint32_t kArg2 = 4;
constexpr std::uint32_t kArgModifiers = D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE;
constexpr std::uint8_t kPassCurrent = D3DTOP_SELECTARG1;

bool NotNegative(const D3DCOLORVALUE& c)
{
    return c.r >= 0.0f && c.g >= 0.0f && c.b >= 0.0f;
}

// True when the lit colour of every vertex is opaque white with no specular part, whatever
// its normal and place: an emissive colour of 1 or more that no light term can lower (no
// negative colour, attenuation or material), a diffuse alpha of 1 or more, and no specular
// material colour. (A vertex exactly at a point light without constant attenuation, where
// the attenuation divides by zero, is the one place this is not shown to hold.)
bool LitColourIsWhite(const DeviceState& state, int maxLights)
{
    const D3DMATERIAL8& m = state.material;
    const bool specular = On(state.renderStates[D3DRS_SPECULARENABLE]);
    if (!(m.Emissive.r >= 1.0f && m.Emissive.g >= 1.0f && m.Emissive.b >= 1.0f) || !(m.Diffuse.a >= 1.0f) ||
        !NotNegative(m.Ambient) || !NotNegative(m.Diffuse) ||
        (specular && !(m.Specular.r == 0.0f && m.Specular.g == 0.0f && m.Specular.b == 0.0f))) {
        return false;
    }
    bool white = true;
    ForEachProgramLight(state, maxLights, [&](const D3DLIGHT8& light) {
        const bool attenuated = light.Type != D3DLIGHT_DIRECTIONAL;
        if (!NotNegative(light.Ambient) || !NotNegative(light.Diffuse) ||
            (attenuated && !(light.Attenuation0 >= 0.0f && light.Attenuation1 >= 0.0f && light.Attenuation2 >= 0.0f &&
                             light.Attenuation0 + light.Attenuation1 + light.Attenuation2 > 0.0f))) {
            white = false;
        }
    });
    return white;
}

ColourSource SourceOf(std::uint32_t materialSource, bool colourVertex, const VertexLayout& layout)
{
    if (colourVertex && materialSource == D3DMCS_COLOR1 && layout.HasDiffuse()) {
        return ColourSource::VertexDiffuse;
    }
    if (colourVertex && materialSource == D3DMCS_COLOR2 && layout.HasSpecular()) {
        return ColourSource::VertexSpecular;
    }
    return ColourSource::Material;  // a colour the vertex lacks comes from the material
}

void KeyLighting(ProgramKey& key, const DeviceState& state, const VertexLayout& layout, int maxLights)
{
    const auto& rs = state.renderStates;
    key.localViewer = On(rs[D3DRS_LOCALVIEWER]);
    key.normalizeNormals = On(rs[D3DRS_NORMALIZENORMALS]);
    const bool colourVertex = On(rs[D3DRS_COLORVERTEX]);
    key.diffuseSource = SourceOf(rs[D3DRS_DIFFUSEMATERIALSOURCE], colourVertex, layout);
    key.ambientSource = SourceOf(rs[D3DRS_AMBIENTMATERIALSOURCE], colourVertex, layout);
    key.specularSource = SourceOf(rs[D3DRS_SPECULARMATERIALSOURCE], colourVertex, layout);
    key.emissiveSource = SourceOf(rs[D3DRS_EMISSIVEMATERIALSOURCE], colourVertex, layout);
    ForEachProgramLight(state, maxLights,
                        [&](const D3DLIGHT8& light) { key.lightTypes[key.lightCount++] = std::uint8_t(light.Type); });
}

// Table fog first; screen vertices carry their own factor; then vertex fog; with neither
// mode set, a vertex's own specular alpha is its factor.
void KeyFog(ProgramKey& key, const DeviceState& state, const VertexLayout& layout)
{
    const auto& rs = state.renderStates;
    if (!On(rs[D3DRS_FOGENABLE])) {
        return;
    }
    const auto known = [](std::uint32_t mode) { return mode >= D3DFOG_EXP && mode <= D3DFOG_LINEAR; };
    if (known(rs[D3DRS_FOGTABLEMODE])) {
        key.fog = FogSource::Table;
        key.fogMode = std::uint8_t(rs[D3DRS_FOGTABLEMODE]);
    } else if (!layout.pretransformed && known(rs[D3DRS_FOGVERTEXMODE])) {
        key.fog = FogSource::Vertex;
        key.fogMode = std::uint8_t(rs[D3DRS_FOGVERTEXMODE]);
        key.rangeFog = On(rs[D3DRS_RANGEFOGENABLE]);
    } else if (layout.HasSpecular()) {
        key.fog = FogSource::SpecularAlpha;
    }
}

bool KnownOp(std::uint32_t op)
{
    return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP && op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE;
}

// An argument as the program reads it: its source (an unknown one reads current) and modifiers.
std::uint8_t ArgumentOf(std::uint32_t arg)
{
    const std::uint32_t source = arg & D3DTA_SELECTMASK;
    return std::uint8_t((source <= D3DTA_TEMP ? source : D3DTA_CURRENT) | (arg & kArgModifiers));
}

// The operation and the arguments it reads. A disabled alpha operation under a running
// colour one, an operation the device does not know and the bump-mapping ones (no texture
// format of the device holds the signed offsets they read) pass current on.
void KeyOperation(std::uint32_t op, const std::array<std::uint32_t, 3>& args, std::uint8_t& keyOp,
                  std::array<std::uint8_t, 3>& keyArgs)
{
    if (!KnownOp(op) || op == D3DTOP_DISABLE) {
        keyOp = kPassCurrent;
        keyArgs = {0, D3DTA_CURRENT, 0};
        return;
    }
    keyOp = std::uint8_t(op);
    const std::uint32_t read = ArgumentsRead(op);
    for (std::size_t i = 0; i < 3; ++i) {
        keyArgs[i] = (read & (1u << i)) != 0 ? ArgumentOf(args[i]) : 0;
    }
}

bool ReadsSource(const StageKey& stage, std::uint32_t source)
{
    for (std::size_t i = 0; i < 3; ++i) {
        const bool colourReads = (ArgumentsRead(stage.colorOp) & (1u << i)) != 0;
        const bool alphaReads = (ArgumentsRead(stage.alphaOp) & (1u << i)) != 0;
        if ((colourReads && (stage.colorArgs[i] & D3DTA_SELECTMASK) == source) ||
            (alphaReads && (stage.alphaArgs[i] & D3DTA_SELECTMASK) == source)) {
            return true;
        }
    }
    return false;
}

bool ReadsOwnTexture(const StageKey& stage)
{
    const auto blendsByTexture = [](std::uint8_t op) {
        return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM;
    };
    return ReadsSource(stage, D3DTA_TEXTURE) || blendsByTexture(stage.colorOp) || blendsByTexture(stage.alphaOp);
}

// On an opaque white diffuse colour the texture alone is the texture times the diffuse, to
// the bit: drawn so, such draws share the program of the modulating ones.
void ModulateOnWhite(std::uint8_t& op, std::array<std::uint8_t, 3>& args)
{
    const bool textureAlone =
        (op == D3DTOP_SELECTARG1 && args[1] == D3DTA_TEXTURE) || (op == D3DTOP_SELECTARG2 && args[2] == D3DTA_TEXTURE);
    if (textureAlone) {
        op = D3DTOP_MODULATE;
        args = {0, D3DTA_TEXTURE, D3DTA_DIFFUSE};
    }
}

void KeyStages(ProgramKey& key, const DeviceState& state, const VertexLayout& layout, bool whiteDiffuse)
{
    for (std::size_t i = 0; i < std::size_t(kProgramStages); ++i) {
        const auto& ts = state.stageStates[i];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            break;
        }
        StageKey& stage = key.stages[i];
        KeyOperation(ts[D3DTSS_COLOROP], {ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]},
                     stage.colorOp, stage.colorArgs);
        KeyOperation(ts[D3DTSS_ALPHAOP], {ts[D3DTSS_ALPHAARG0], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]},
                     stage.alphaOp, stage.alphaArgs);
        if (stage.colorOp == D3DTOP_DOTPRODUCT3) {  // its result goes to alpha as well
            stage.alphaOp = D3DTOP_DOTPRODUCT3;
            stage.alphaArgs = stage.colorArgs;
        }
        if (whiteDiffuse && i == 0) {
            ModulateOnWhite(stage.colorOp, stage.colorArgs);
            ModulateOnWhite(stage.alphaOp, stage.alphaArgs);
        }
        stage.toTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        key.stageCount = std::uint8_t(i + 1);
        if (ReadsOwnTexture(stage)) {
            key.sampled[i] = 1;
        }
        const bool premodulates = stage.colorOp == D3DTOP_PREMODULATE || stage.alphaOp == D3DTOP_PREMODULATE;
        if (premodulates && i + 1 < std::size_t(kProgramStages)) {
            key.sampled[i + 1] = 1;
        }
    }
    for (std::size_t i = 0; i < std::size_t(kProgramStages); ++i) {
        const std::uint32_t set = state.stageStates[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        const bool present = set < std::uint32_t(layout.texCoordSets);
        key.texCoordSets[i] = key.sampled[i] && present ? std::uint8_t(set) : kNoTexCoords;
    }
}

}  // namespace

std::uint32_t ArgumentsRead(std::uint32_t op)
{
    switch (op) {
    case D3DTOP_SELECTARG1:
    case D3DTOP_PREMODULATE:
        return kArg1;
    case D3DTOP_SELECTARG2:
        return kArg2;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP:
        return kArg0 | kArg1 | kArg2;
    default:
        return KnownOp(op) && op != D3DTOP_DISABLE ? kArg1 | kArg2 : 0;
    }
}

std::uint32_t ProgramKey::TexCoordSetsRead() const
{
    std::uint32_t sets = 0;
    for (std::uint8_t set : texCoordSets) {
        if (set != kNoTexCoords) {
            sets |= 1u << set;
        }
    }
    return sets;
}

std::size_t ProgramKeyHash::operator()(const ProgramKey& key) const
{
    static_assert(sizeof(ProgramKey) == 17 + kProgramLights + kProgramStages * (sizeof(StageKey) + 2),
                  "a member that is not a byte would bring padding into the hash");
    // FNV-1a over the bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < sizeof(key); ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return std::size_t(hash);
}

ProgramKey ProgramKeyFor(const DeviceState& state, const VertexLayout& layout, int maxLights, bool shortcuts)
{
    const auto& rs = state.renderStates;
    ProgramKey key;
    key.pretransformed = layout.pretransformed;
    key.vertexNormal = layout.HasNormal();
    key.vertexDiffuse = layout.HasDiffuse();
    key.vertexSpecular = layout.HasSpecular();
    key.specularEnable = On(rs[D3DRS_SPECULARENABLE]);
    bool lit = On(rs[D3DRS_LIGHTING]) && !layout.pretransformed;
    // Unlit, a vertex without colours is opaque white with no specular part.
    if (shortcuts && lit && !layout.HasDiffuse() && !layout.HasSpecular() && LitColourIsWhite(state, maxLights)) {
        lit = false;
    }
    key.lit = lit;
    if (lit) {
        KeyLighting(key, state, layout, maxLights);
    }
    KeyFog(key, state, layout);
    KeyStages(key, state, layout, shortcuts && !lit && !layout.HasDiffuse());
    return key;
}

}  // namespace gfx::gl
