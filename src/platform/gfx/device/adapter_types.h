// What an adapter tells about itself and what a device is created with: the capability
// fields the engine reads, a display mode with its refresh rate, and the present parameters.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace gfx {

// The window a device draws into and presents to.
using WindowHandle = SDL_Window*;

// The capability fields of an adapter that the engine reads.
struct AdapterCaps {
    std::uint32_t PresentationIntervals = 0;  // D3DPRESENT_INTERVAL_* bits
    std::uint32_t DevCaps = 0;                // D3DDEVCAPS_* bits
    std::uint32_t RasterCaps = 0;             // D3DPRASTERCAPS_* bits
    std::uint32_t ShadeCaps = 0;              // D3DPSHADECAPS_* bits
    std::uint32_t MaxTextureWidth = 0;
    std::uint32_t MaxTextureHeight = 0;
    std::uint32_t MaxAnisotropy = 0;
    std::uint32_t StencilCaps = 0;  // D3DSTENCILCAPS_* bits
    std::uint32_t MaxActiveLights = 8;
    std::uint32_t MaxUserClipPlanes = 6;
};

struct AdapterMode {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t RefreshRate = 0;  // Hz; 0 when the platform does not say
    std::int32_t Format = 0;       // D3DFORMAT code
};

struct PresentParameters {
    std::int32_t BackBufferWidth = 0;
    std::int32_t BackBufferHeight = 0;
    std::int32_t BackBufferFormat = 0;
    std::int32_t BackBufferCount = 0;
    std::int32_t MultiSampleType = 0;  // 0 none, else the sample count
    std::uint32_t SwapEffect = 0;
    WindowHandle hDeviceWindow = nullptr;
    bool Windowed = false;
    bool EnableAutoDepthStencil = false;
    std::int32_t AutoDepthStencilFormat = 0;
    std::uint32_t Flags = 0;
    std::int32_t FullScreen_RefreshRateInHz = 0;
    std::uint32_t FullScreen_PresentationInterval = 0;

    bool operator==(const PresentParameters&) const = default;
};

// What TestCooperativeLevel answers.
enum class CooperativeLevel {
    Ok,
    DeviceLost,      // the device cannot be used and cannot be reset yet
    DeviceNotReset,  // the device was lost and can be reset now
};

}  // namespace gfx
