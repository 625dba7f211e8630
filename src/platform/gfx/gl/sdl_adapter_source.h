// The machine's adapter source: one adapter per SDL video display, its modes from SDL,
// its capabilities from a probe OpenGL context, devices drawing with GlRenderer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/device/adapter_source.h"
#include "platform/gfx/gl/features.h"

namespace gfx::gl {

class SdlAdapterSource final : public AdapterSource {
public:
    // None when SDL's video subsystem or a probe OpenGL context cannot be had.
    static std::unique_ptr<SdlAdapterSource> Create();
    ~SdlAdapterSource() override;
    SdlAdapterSource(const SdlAdapterSource&) = delete;
    SdlAdapterSource& operator=(const SdlAdapterSource&) = delete;

    std::uint32_t GetAdapterCount() override;
    std::optional<AdapterCaps> GetDeviceCaps(std::uint32_t adapter) override;
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter) override;
    std::optional<AdapterMode> EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode) override;
    std::optional<AdapterMode> GetAdapterDisplayMode(std::uint32_t adapter) override;
    bool CheckDeviceMultiSampleType(std::uint32_t adapter, std::int32_t format, bool windowed,
                                    std::int32_t samples) override;
    bool CheckDepthStencilMatch(std::uint32_t adapter, std::int32_t adapterFormat, std::int32_t renderTargetFormat,
                                std::int32_t depthFormat) override;
    std::unique_ptr<Device> CreateDevice(std::uint32_t adapter, WindowHandle window, std::uint32_t behaviorFlags,
                                         const PresentParameters& parameters) override;

private:
    SdlAdapterSource(bool ownsVideo, const GlFeatures& features, void* spareContext)
        : m_ownsVideo(ownsVideo), m_features(features), m_spareContext(spareContext)
    { }
    bool Exists(std::uint32_t adapter) const;
    // The adapter's modes, read afresh when the count is asked for.
    const std::vector<AdapterMode>& Modes(std::uint32_t adapter, bool refresh);

    bool m_ownsVideo;  // SDL's video was started here, so it is stopped here
    GlFeatures m_features;
    void* m_spareContext;  // the probe's, until the first device takes it
    std::vector<std::optional<std::vector<AdapterMode>>> m_modes;
};

}  // namespace gfx::gl
