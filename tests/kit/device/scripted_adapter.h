// An adapter source that offers whatever a test describes: adapter count and
// capabilities, mode lists with refresh rates and formats, sample counts, depth formats,
// device creation and resets that fail on given parameters. Its devices draw with a
// NullRenderer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/device/adapter_source.h"
#include "platform/gfx/device/null_renderer.h"

namespace testkit {

struct ScriptedAdapter {
    gfx::AdapterCaps caps {};
    std::vector<gfx::AdapterMode> modes;  // in the order offered
    gfx::AdapterMode desktop {1024, 768, 60, 22};
    // Sample counts that pass CheckDeviceMultiSampleType, per format (all formats alike).
    std::vector<std::int32_t> sampleCounts;
    std::vector<std::int32_t> depthFormats;  // formats that pass CheckDepthStencilMatch
    bool capsFail = false;                   // GetDeviceCaps fails
};

// The script a test writes and keeps; the source reads it on every call.
struct AdapterScript {
    std::vector<ScriptedAdapter> adapters;
    bool createFails = false;
    // Decides each device reset, for devices made after it is set; none: all succeed.
    std::function<bool(const gfx::PresentParameters&)> resetAccepts;
    // Filled by the source: the renderer of the last device created.
    gfx::NullRenderer* lastRenderer = nullptr;
    std::uint32_t createCount = 0;
    std::uint32_t lastBehaviorFlags = 0;
    std::uint32_t lastAdapter = 0;

    // An adapter with hardware transform and lighting, z-bias, stencil and the usual modes.
    static ScriptedAdapter TypicalAdapter();
};

class ScriptedAdapterSource final : public gfx::AdapterSource {
public:
    explicit ScriptedAdapterSource(std::shared_ptr<AdapterScript> script) : m_script(std::move(script)) { }

    std::uint32_t GetAdapterCount() override;
    std::optional<gfx::AdapterCaps> GetDeviceCaps(std::uint32_t adapter) override;
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter) override;
    std::optional<gfx::AdapterMode> EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode) override;
    std::optional<gfx::AdapterMode> GetAdapterDisplayMode(std::uint32_t adapter) override;
    bool CheckDeviceMultiSampleType(std::uint32_t adapter, std::int32_t format, bool windowed,
                                    std::int32_t samples) override;
    bool CheckDepthStencilMatch(std::uint32_t adapter, std::int32_t adapterFormat, std::int32_t renderTargetFormat,
                                std::int32_t depthFormat) override;
    std::unique_ptr<gfx::Device> CreateDevice(std::uint32_t adapter, gfx::WindowHandle window,
                                              std::uint32_t behaviorFlags,
                                              const gfx::PresentParameters& parameters) override;

private:
    const ScriptedAdapter* Find(std::uint32_t adapter) const;
    std::shared_ptr<AdapterScript> m_script;
};

}  // namespace testkit
