// Everything a device remembers between calls: render and texture-stage states, transforms,
// lights, material, texture, viewport, clip planes, vertex format and sources. The device
// marks what changed; a renderer applies only that at the next draw.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/gfx/device/adapter_types.h"
#include "platform/gfx/device/d3d_types.h"

namespace gfx {

class Texture;
class VertexBuffer;
class IndexBuffer;

inline constexpr std::uint32_t kRenderStateCount = 256;
inline constexpr std::uint32_t kStageCount = 8;
inline constexpr std::uint32_t kStageStateCount = 32;
inline constexpr std::uint32_t kClipPlaneCount = 6;

struct Viewport {
    std::uint32_t X = 0;
    std::uint32_t Y = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;

    bool operator==(const Viewport&) const = default;
};

struct LightSlot {
    D3DLIGHT8 light {};
    bool enabled = false;
    bool defined = false;  // given a record by SetLight or LightEnable; gaps stay undefined
};

// Which parts of the state changed since the renderer last applied them.
struct DirtyState {
    std::bitset<kRenderStateCount> renderStates;
    std::bitset<kStageStateCount> stage0States;  // only stage 0 is drawn with
    bool world = false;
    bool view = false;
    bool projection = false;
    bool lights = false;  // any light record or enable switch
    bool material = false;
    bool texture = false;  // stage 0's texture
    bool viewport = false;
    std::bitset<kClipPlaneCount> clipPlanes;
    bool vertexFormat = false;

    void MarkAll();
    void Clear() { *this = DirtyState {}; }
};

struct DeviceState {
    std::array<std::uint32_t, kRenderStateCount> renderStates {};
    std::array<std::array<std::uint32_t, kStageStateCount>, kStageCount> stageStates {};
    D3DMATRIX world {};
    D3DMATRIX view {};
    D3DMATRIX projection {};
    std::vector<LightSlot> lights;  // by index; grows as lights are set
    D3DMATERIAL8 material {};
    std::array<Texture*, kStageCount> textures {};
    Viewport viewport {};
    std::array<D3DPLANE, kClipPlaneCount> clipPlanes {};
    std::uint32_t vertexFormat = 0;
    VertexBuffer* streamSource = nullptr;
    std::uint32_t streamStride = 0;
    IndexBuffer* indices = nullptr;
    std::uint32_t baseVertexIndex = 0;

    // The state of a freshly created or reset device: the platform defaults, depth
    // testing on when the parameters ask for a depth buffer, the viewport over the
    // whole back buffer.
    static DeviceState Defaults(const PresentParameters& parameters);
};

}  // namespace gfx
