// The adapter source of tests: it answers from the script a test holds, and makes
// devices that draw with a NullRenderer, noting each creation in the script.
#include "kit/device/scripted_adapter.h"

#include <algorithm>
#include <utility>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace testkit {

// Builds a script's usual adapter and answers an adapter source's questions from that script. Each
// query looks its adapter up through Find in the shared script at the time of the call, so a test
// can change the script between two calls and the next answer follows it. An index past the list
// gives an empty, zero or false answer instead of a throw. Device creation runs the scripted
// refusals first and writes its record into the script only once the device exists, so a failed
// attempt leaves the previous record untouched.
ScriptedAdapter AdapterScript::TypicalAdapter()
{
    ScriptedAdapter adapter;
    adapter.caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    adapter.caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    adapter.caps.RasterCaps = D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_ZFOG;
    adapter.caps.ShadeCaps = D3DPSHADECAPS_SPECULARGOURAUDRGB;
    adapter.caps.MaxTextureWidth = 4096;
    adapter.caps.MaxTextureHeight = 4096;
    adapter.caps.MaxAnisotropy = 16;
    adapter.caps.StencilCaps = D3DSTENCILCAPS_DECR;

    // Smallest first, then by format, then by refresh rate.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{640, 480}, {800, 600}, {1024, 768}};
    // The nesting sets the indices a test can ask for: 3 sizes by 2 formats by 2 rates make 12
    // modes, four to a size. Index 0 is 640x480 X8R8G8B8 at 60, and index 7 is 800x600 R5G6B5 at
    // 85.
    for (const auto& [width, height] : sizes) {
        for (const std::int32_t format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            for (const std::int32_t refresh : {60, 85}) {
                adapter.modes.push_back({width, height, refresh, format});
            }
        }
    }
    // Zero needs no entry here, since CheckDeviceMultiSampleType accepts it without looking at the
    // list.
    adapter.sampleCounts = {2, 4};
    adapter.depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
    return adapter;
}

// The pointer leads into the script's own vector, so it holds only until adapters are added or
// removed; callers use it within one call and don't keep it.
const ScriptedAdapter* ScriptedAdapterSource::Find(std::uint32_t adapter) const
{
    if (adapter >= m_script->adapters.size()) {
        return nullptr;
    }
    return &m_script->adapters[adapter];
}

std::uint32_t ScriptedAdapterSource::GetAdapterCount()
{
    return std::uint32_t(m_script->adapters.size());
}

std::optional<gfx::AdapterCaps> ScriptedAdapterSource::GetDeviceCaps(std::uint32_t adapter)
{
    const ScriptedAdapter* found = Find(adapter);
    if (found == nullptr || found->capsFail) {
        return std::nullopt;
    }
    return found->caps;
}

std::uint32_t ScriptedAdapterSource::GetAdapterModeCount(std::uint32_t adapter)
{
    const ScriptedAdapter* found = Find(adapter);
    return found == nullptr ? 0 : std::uint32_t(found->modes.size());
}

std::optional<gfx::AdapterMode> ScriptedAdapterSource::EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode)
{
    const ScriptedAdapter* found = Find(adapter);
    if (found == nullptr || mode >= found->modes.size()) {
        return std::nullopt;
    }
    return found->modes[mode];
}

std::optional<gfx::AdapterMode> ScriptedAdapterSource::GetAdapterDisplayMode(std::uint32_t adapter)
{
    const ScriptedAdapter* found = Find(adapter);
    if (found == nullptr) {
        return std::nullopt;
    }
    // The desktop mode is a field of its own and need not appear in the mode list.
    return found->desktop;
}

bool ScriptedAdapterSource::CheckDeviceMultiSampleType(std::uint32_t adapter, std::int32_t /*format*/,
                                                       bool /*windowed*/, std::int32_t samples)
{
    const ScriptedAdapter* found = Find(adapter);
    if (found == nullptr) {
        return false;
    }
    // One sample per pixel (no multisampling) is always possible.
    if (samples == 0) {
        // Tested after the lookup, so an unknown adapter is refused even for zero samples.
        return true;
    }
    const auto& counts = found->sampleCounts;
    return std::find(counts.begin(), counts.end(), samples) != counts.end();
}

bool ScriptedAdapterSource::CheckDepthStencilMatch(std::uint32_t adapter, std::int32_t /*adapterFormat*/,
                                                   std::int32_t /*renderTargetFormat*/, std::int32_t depthFormat)
{
    const ScriptedAdapter* found = Find(adapter);
    if (found == nullptr) {
        return false;
    }
    const auto& formats = found->depthFormats;
    return std::find(formats.begin(), formats.end(), depthFormat) != formats.end();
}

std::unique_ptr<gfx::Device> ScriptedAdapterSource::CreateDevice(std::uint32_t adapter, gfx::WindowHandle /*window*/,
                                                                 std::uint32_t behaviorFlags,
                                                                 const gfx::PresentParameters& parameters)
{
    if (m_script->createFails || Find(adapter) == nullptr) {
        return nullptr;
    }
    auto renderer = std::make_unique<gfx::NullRenderer>();
    // Must come before the Reset below, so that the script's predicate judges the reset done at
    // creation too.
    renderer->resetAccepts = m_script->resetAccepts;
    if (!renderer->Reset(parameters)) {
        return nullptr;
    }
    // Taken before the move, which leaves the unique_ptr empty; the renderer itself stays where it
    // is on the heap.
    gfx::NullRenderer* rendererView = renderer.get();
    auto device = std::make_unique<gfx::Device>(std::move(renderer), parameters);
    m_script->lastRenderer = rendererView;
    ++m_script->createCount;
    m_script->lastBehaviorFlags = behaviorFlags;
    m_script->lastAdapter = adapter;
    return device;
}

}  // namespace testkit
