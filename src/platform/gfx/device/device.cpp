// The device's state: every set is checked, stored and read back; a value that differs
// from the one in force marks its part dirty, so a renderer applies only what changed.
#include "platform/gfx/device/device.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace gfx {

namespace {

// Highest light number accepted. The slot list grows to whatever index is asked for, so this caps
// it at 4096 slots.
constexpr std::uint32_t kMaxLightIndex = 4095;

// Records compare by their bytes: that is what "the same value" means to a renderer
// (and it keeps NaN and -0.0 from looking equal or unequal by accident).
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    // memcmp counts padding as well, so T has to be a trivially copyable record without gaps.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// What a light enabled without a record of its own shines with: white, straight ahead.
D3DLIGHT8 DefaultLight()
{
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

}  // namespace

// Takes over the renderer, which must not be null. Everything starts dirty because the setters
// below mark only differences: a default that nobody changes would otherwise never be marked for
// the renderer.
Device::Device(std::unique_ptr<Renderer> renderer, const PresentParameters& parameters)
    : m_renderer(std::move(renderer)), m_parameters(parameters), m_state(DeviceState::Defaults(parameters))
{
    assert(m_renderer != nullptr);
    m_dirty.MarkAll();
}

Device::~Device() = default;

// The result tells whether the number is known, not whether anything changed: setting the value
// already in force returns true and marks nothing.
bool Device::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    if (state >= kRenderStateCount) {
        return false;
    }
    if (m_state.renderStates[state] != value) {
        m_state.renderStates[state] = value;
        m_dirty.renderStates.set(state);
    }
    return true;
}

// An unknown number reads as 0, which can also be a real value.
std::uint32_t Device::GetRenderState(std::uint32_t state) const
{
    return state < kRenderStateCount ? m_state.renderStates[state] : 0;
}

bool Device::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value)
{
    if (stage >= kStageCount || type >= kStageStateCount) {
        return false;
    }
    std::uint32_t& current = m_state.stageStates[stage][type];
    if (current != value) {
        current = value;
        // Later stages are stored and can be read back, but only a change to stage 0 is marked for
        // the renderer.
        if (stage == 0) {
            m_dirty.stage0States.set(type);
        }
    }
    return true;
}

std::uint32_t Device::GetTextureStageState(std::uint32_t stage, std::uint32_t type) const
{
    if (stage >= kStageCount || type >= kStageStateCount) {
        return 0;
    }
    return m_state.stageStates[stage][type];
}

bool Device::SetTransform(std::uint32_t type, const D3DMATRIX& matrix)
{
    // The switch picks a matrix together with its dirty flag, so comparing and marking is written
    // once below. An unknown type returns before either pointer is used.
    D3DMATRIX* slot = nullptr;
    bool* dirty = nullptr;
    switch (type) {
    case D3DTS_WORLD:
        slot = &m_state.world;
        dirty = &m_dirty.world;
        break;
    case D3DTS_VIEW:
        slot = &m_state.view;
        dirty = &m_dirty.view;
        break;
    case D3DTS_PROJECTION:
        slot = &m_state.projection;
        dirty = &m_dirty.projection;
        break;
    default:
        return false;
    }
    if (!SameBytes(*slot, matrix)) {
        *slot = matrix;
        *dirty = true;
    }
    return true;
}

bool Device::GetTransform(std::uint32_t type, D3DMATRIX& out) const
{
    switch (type) {
    case D3DTS_WORLD:
        out = m_state.world;
        return true;
    case D3DTS_VIEW:
        out = m_state.view;
        return true;
    case D3DTS_PROJECTION:
        out = m_state.projection;
        return true;
    default:
        return false;
    }
}

bool Device::SetLight(std::uint32_t index, const D3DLIGHT8& light)
{
    if (index > kMaxLightIndex) {
        return false;
    }
    // Index 5 on an empty list makes six slots. The reference below is taken only after this step,
    // since growing may move the slots.
    if (index >= m_state.lights.size()) {
        m_state.lights.resize(index + 1);
    }
    LightSlot& slot = m_state.lights[index];
    // Testing defined first matters: a first record is stored even if its bytes equal what the
    // slot already holds, or GetLight would go on refusing it.
    if (slot.defined && SameBytes(slot.light, light)) {
        return true;
    }
    // The enabled flag is left alone, so giving a light its record does not switch it on.
    slot.light = light;
    slot.defined = true;
    m_dirty.lights = true;
    return true;
}

bool Device::GetLight(std::uint32_t index, D3DLIGHT8& out) const
{
    if (index >= m_state.lights.size() || !m_state.lights[index].defined) {
        return false;
    }
    out = m_state.lights[index].light;
    return true;
}

bool Device::LightEnable(std::uint32_t index, bool enable)
{
    if (index > kMaxLightIndex) {
        return false;
    }
    if (index >= m_state.lights.size()) {
        m_state.lights.resize(index + 1);
    }
    LightSlot& slot = m_state.lights[index];
    // This happens on disabling too: after LightEnable(7, false) on an untouched slot, GetLight(7)
    // succeeds and gives the default light.
    if (!slot.defined) {
        slot.light = DefaultLight();
        slot.defined = true;
        m_dirty.lights = true;
    }
    if (slot.enabled != enable) {
        slot.enabled = enable;
        m_dirty.lights = true;
    }
    return true;
}

bool Device::GetLightEnable(std::uint32_t index, bool& out) const
{
    if (index >= m_state.lights.size() || !m_state.lights[index].defined) {
        return false;
    }
    out = m_state.lights[index].enabled;
    return true;
}

bool Device::SetMaterial(const D3DMATERIAL8& material)
{
    if (!SameBytes(m_state.material, material)) {
        m_state.material = material;
        m_dirty.material = true;
    }
    return true;
}

bool Device::SetTexture(std::uint32_t stage, Texture* texture)
{
    if (stage >= kStageCount) {
        return false;
    }
    // Compared by address, so new contents in the same texture set no flag here. Null is stored
    // like any other pointer.
    if (m_state.textures[stage] != texture) {
        m_state.textures[stage] = texture;
        if (stage == 0) {
            m_dirty.texture = true;
        }
    }
    return true;
}

Texture* Device::GetTexture(std::uint32_t stage) const
{
    return stage < kStageCount ? m_state.textures[stage] : nullptr;
}

bool Device::SetViewport(const Viewport& viewport)
{
    // 64-bit sums: a huge X or Width cannot wrap around into the back buffer.
    const std::uint64_t right = std::uint64_t(viewport.X) + viewport.Width;
    const std::uint64_t bottom = std::uint64_t(viewport.Y) + viewport.Height;
    const std::int64_t bufferWidth = m_parameters.BackBufferWidth;
    const std::int64_t bufferHeight = m_parameters.BackBufferHeight;
    // Touching the edge is allowed: in a buffer 640 wide, X 600 with Width 40 ends at 640 and
    // passes, while Width 41 fails. A refused viewport leaves the previous one in force.
    if (std::int64_t(right) > bufferWidth || std::int64_t(bottom) > bufferHeight) {
        return false;
    }
    // Written as "inside" so that NaN depths fail too.
    const bool depthInRange =
        viewport.MinZ >= 0.0f && viewport.MinZ <= 1.0f && viewport.MaxZ >= 0.0f && viewport.MaxZ <= 1.0f;
    if (!depthInRange) {
        return false;
    }
    if (!SameBytes(m_state.viewport, viewport)) {
        m_state.viewport = viewport;
        m_dirty.viewport = true;
    }
    return true;
}

bool Device::SetClipPlane(std::uint32_t index, const D3DPLANE& plane)
{
    if (index >= kClipPlaneCount) {
        return false;
    }
    if (!SameBytes(m_state.clipPlanes[index], plane)) {
        m_state.clipPlanes[index] = plane;
        // Each plane has its own bit, so changing one does not mark the others.
        m_dirty.clipPlanes.set(index);
    }
    return true;
}

bool Device::GetClipPlane(std::uint32_t index, D3DPLANE& out) const
{
    if (index >= kClipPlaneCount) {
        return false;
    }
    out = m_state.clipPlanes[index];
    return true;
}

// Takes a word of D3DFVF_ bits, such as kScreenVertexFormat, and stores it without checking the
// combination.
bool Device::SetVertexShader(std::uint32_t fvf)
{
    if (m_state.vertexFormat != fvf) {
        m_state.vertexFormat = fvf;
        m_dirty.vertexFormat = true;
    }
    return true;
}

bool Device::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t stride)
{
    // One stream: every vertex format here is a single interleaved record.
    if (stream != 0) {
        return false;
    }
    // Stored without comparison or dirty mark, unlike the states above; a null buffer is not
    // refused.
    m_state.streamSource = buffer;
    m_state.streamStride = stride;
    return true;
}

// Follows the stream source: buffer and base index are replaced together, and no dirty flag
// records the change.
bool Device::SetIndices(IndexBuffer* buffer, std::uint32_t baseVertexIndex)
{
    m_state.indices = buffer;
    m_state.baseVertexIndex = baseVertexIndex;
    return true;
}

// Goes straight to the renderer: nothing is kept in the state, so there is no value to compare or
// read back.
void Device::ShowCursor(bool show)
{
    m_renderer->ShowCursor(show);
}

}  // namespace gfx
