// What a generated program depends on: the device states that change the code of the
// fixed-function rules (vertex layout, lighting, lights by type, material sources, fog,
// each texture stage's operations and arguments), resolved into a small value that is
// compared and hashed. Values the code only reads (colours, ranges, fog distances) are
// uniforms and stay out of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gfx/device/device_state.h"
#include "platform/gfx/gl/vertex_input.h"

namespace gfx::gl {

inline constexpr int kProgramLights = 8;
inline constexpr int kProgramStages = 8;
inline constexpr std::uint8_t kNoTexCoords = 0xFF;

// Where a lit vertex takes a material colour from, once the vertex format is known.
enum class ColourSource : std::uint8_t {
    Material,
    VertexDiffuse,
    VertexSpecular,
};

enum class FogSource : std::uint8_t {
    None,
    Vertex,         // per vertex from the view-space depth (or range), interpolated
    SpecularAlpha,  // the vertex's own specular alpha is the factor
    Table,          // per pixel from the depth
};

// One texture stage: D3DTOP_* operations and D3DTA_* arguments (source and modifiers).
// Arguments an operation does not read are 0, so that such states share a program.
struct StageKey {
    std::uint8_t colorOp = 0;
    std::uint8_t alphaOp = 0;
    std::array<std::uint8_t, 3> colorArgs {};  // arg0, arg1, arg2
    std::array<std::uint8_t, 3> alphaArgs {};
    std::uint8_t toTemp = 0;  // the result goes to the temporary register, not to current

    bool operator==(const StageKey&) const = default;
};

// Every member is a byte, so the value has no padding and hashes by its bytes.
struct ProgramKey {
    std::uint8_t pretransformed = 0;
    std::uint8_t vertexNormal = 0;
    std::uint8_t vertexDiffuse = 0;
    std::uint8_t vertexSpecular = 0;

    std::uint8_t lit = 0;
    std::uint8_t localViewer = 0;
    std::uint8_t normalizeNormals = 0;
    std::uint8_t specularEnable = 0;
    ColourSource diffuseSource = ColourSource::Material;
    ColourSource ambientSource = ColourSource::Material;
    ColourSource specularSource = ColourSource::Material;
    ColourSource emissiveSource = ColourSource::Material;
    std::uint8_t lightCount = 0;
    std::array<std::uint8_t, kProgramLights> lightTypes {};  // D3DLIGHT_*

    FogSource fog = FogSource::None;
    std::uint8_t fogMode = 0;  // D3DFOG_* for Vertex and Table
    std::uint8_t rangeFog = 0;

    std::uint8_t stageCount = 0;  // stages before the first whose colour operation is DISABLE
    std::array<StageKey, kProgramStages> stages {};
    // Per stage whether its texture is read, and the coordinate set it reads (kNoTexCoords
    // when the vertex has none); a stage after the last may be read by PREMODULATE.
    std::array<std::uint8_t, kProgramStages> sampled {};
    std::array<std::uint8_t, kProgramStages> texCoordSets {};

    bool operator==(const ProgramKey&) const = default;
    // The texture coordinate sets the program reads, one bit per set.
    std::uint32_t TexCoordSetsRead() const;
};

struct ProgramKeyHash {
    std::size_t operator()(const ProgramKey& key) const;
};

// The lights a program lights with: the device's enabled lights of a known type, in index
// order, at most `limit` of them. Calls `each(light)` for each.
template <typename Each>
void ForEachProgramLight(const DeviceState& state, int limit, Each each)
{
    int count = 0;
    for (const LightSlot& slot : state.lights) {
        if (count == limit) {
            return;
        }
        const std::int32_t type = slot.light.Type;
        const bool known = type == D3DLIGHT_POINT || type == D3DLIGHT_SPOT || type == D3DLIGHT_DIRECTIONAL;
        if (slot.defined && slot.enabled && known) {
            each(slot.light);
            ++count;
        }
    }
}

// The program for `state` drawn with `layout`, with up to `maxLights` lights. With
// `shortcuts`, states that give the same picture through a cheaper program get that one:
// a lit colour that is provably opaque white is drawn unlit, and a texture selected alone
// over an opaque white diffuse colour is modulated with it.
ProgramKey ProgramKeyFor(const DeviceState& state, const VertexLayout& layout, int maxLights, bool shortcuts);

// Which arguments (bit 0: arg0, bit 1: arg1, bit 2: arg2) an operation reads.
std::uint32_t ArgumentsRead(std::uint32_t op);

}  // namespace gfx::gl
