// Where adapters come from: their capabilities and display modes, the checks the engine
// makes before creating a device, and device creation. The real source asks SDL and
// OpenGL; tests use a scripted one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/device/adapter_types.h"

namespace gfx {

class Device;

class AdapterSource {
public:
    virtual ~AdapterSource() = default;

    virtual std::uint32_t GetAdapterCount() = 0;
    virtual std::optional<AdapterCaps> GetDeviceCaps(std::uint32_t adapter) = 0;
    // Modes in the platform's order: smallest first, then by format.
    virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter) = 0;
    virtual std::optional<AdapterMode> EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode) = 0;
    // The desktop's present mode.
    virtual std::optional<AdapterMode> GetAdapterDisplayMode(std::uint32_t adapter) = 0;
    virtual bool CheckDeviceMultiSampleType(std::uint32_t adapter, std::int32_t format, bool windowed,
                                            std::int32_t samples) = 0;
    virtual bool CheckDepthStencilMatch(std::uint32_t adapter, std::int32_t adapterFormat,
                                        std::int32_t renderTargetFormat, std::int32_t depthFormat) = 0;
    // None when the window, the mode or the GL context cannot be had.
    virtual std::unique_ptr<Device> CreateDevice(std::uint32_t adapter, WindowHandle window,
                                                 std::uint32_t behaviorFlags, const PresentParameters& parameters) = 0;
};

}  // namespace gfx
