// Adapters, modes and capabilities from SDL and a probe OpenGL context.
#include "platform/gfx/gl/sdl_adapter_source.h"

#include <SDL.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/programs.h"
#include "platform/gfx/gl/renderer.h"
#include "platform/gfx/gl/system_adapter.h"
#include "platform/os/startup_times.h"

namespace gfx::gl {

namespace {

constexpr std::uint32_t kMaxClipPlanes = 6;  // the device keeps six

// The format a display mode offers: 24 and 32 bits are X8R8G8B8, 16-bit 565 is R5G6B5;
// 0 for the others, which nothing here draws with.
std::int32_t FormatOf(Uint32 sdlFormat)
{
    const int bits = SDL_BITSPERPIXEL(sdlFormat);
    if (bits == 24 || bits == 32) {
        return D3DFMT_X8R8G8B8;
    }
    if (sdlFormat == SDL_PIXELFORMAT_RGB565) {
        return D3DFMT_R5G6B5;
    }
    return 0;
}

bool IsColorFormat(std::int32_t format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5;
}

// A hidden 1 × 1 OpenGL window is enough to ask what the driver offers. Its context is
// kept for the first device: making one again would cost as much as the probe.
struct Probe {
    GlFeatures features;
    void* context = nullptr;
};

std::optional<Probe> ProbeFeatures()
{
    os::StartupStep step("probe");
    CurrentContextGuard guard;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        return std::nullopt;
    }
    std::optional<Probe> probe;
    if (void* context = CreateCompatibilityContext(window)) {
        GlCalls gl;
        probe = Probe {ReadGlFeatures(gl), context};
        if (probe->features.Usable()) {
            os::StartupStep warmUp("program-warm-up");
            WarmUpProgramBuilder(gl);
        }
    }
    SDL_DestroyWindow(window);
    if (probe && !probe->features.Usable()) {
        SDL_GL_DeleteContext(probe->context);
        return std::nullopt;
    }
    return probe;
}

}  // namespace

std::unique_ptr<SdlAdapterSource> SdlAdapterSource::Create()
{
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    const std::optional<Probe> probe = ProbeFeatures();
    if (!probe) {
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        return nullptr;
    }
    return std::unique_ptr<SdlAdapterSource>(new SdlAdapterSource(started, probe->features, probe->context));
}

SdlAdapterSource::~SdlAdapterSource()
{
    if (m_spareContext != nullptr) {
        SDL_GL_DeleteContext(m_spareContext);
    }
    if (m_ownsVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

std::uint32_t SdlAdapterSource::GetAdapterCount()
{
    const int displays = SDL_GetNumVideoDisplays();
    return displays > 0 ? std::uint32_t(displays) : 0;
}

bool SdlAdapterSource::Exists(std::uint32_t adapter) const
{
    const int displays = SDL_GetNumVideoDisplays();
    return displays > 0 && adapter < std::uint32_t(displays);
}

std::optional<AdapterCaps> SdlAdapterSource::GetDeviceCaps(std::uint32_t adapter)
{
    if (!Exists(adapter)) {
        return std::nullopt;
    }
    // Fixed-function transform and lighting, polygon offset for z-bias, eye-depth fog,
    // separate specular, and stencil that counts down.
    AdapterCaps caps;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.RasterCaps = D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_ZFOG;
    caps.ShadeCaps = D3DPSHADECAPS_SPECULARGOURAUDRGB;
    caps.StencilCaps = D3DSTENCILCAPS_DECR;
    caps.MaxTextureWidth = std::uint32_t(std::max(m_features.maxTextureSize, 0));
    caps.MaxTextureHeight = caps.MaxTextureWidth;
    caps.MaxAnisotropy = m_features.anisotropy ? std::uint32_t(m_features.maxAnisotropy) : 1;
    caps.MaxActiveLights = std::uint32_t(std::max(m_features.maxLights, 0));
    caps.MaxUserClipPlanes = std::min(std::uint32_t(std::max(m_features.maxClipPlanes, 0)), kMaxClipPlanes);
    return caps;
}

const std::vector<AdapterMode>& SdlAdapterSource::Modes(std::uint32_t adapter, bool refresh)
{
    if (m_modes.size() <= adapter) {
        m_modes.resize(adapter + 1);
    }
    std::optional<std::vector<AdapterMode>>& modes = m_modes[adapter];
    if (modes && !refresh) {
        return *modes;
    }
    modes.emplace();
    const int display = int(adapter);
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode {};
        const std::int32_t format = SDL_GetDisplayMode(display, i, &mode) == 0 ? FormatOf(mode.format) : 0;
        if (format != 0) {
            modes->push_back(AdapterMode {mode.w, mode.h, mode.refresh_rate, format});
        }
    }
    // Smallest first, then by format; refresh rates stay as SDL gave them.
    std::stable_sort(modes->begin(), modes->end(), [](const AdapterMode& a, const AdapterMode& b) {
        return std::tie(a.Width, a.Height, a.Format) < std::tie(b.Width, b.Height, b.Format);
    });
    return *modes;
}

std::uint32_t SdlAdapterSource::GetAdapterModeCount(std::uint32_t adapter)
{
    return Exists(adapter) ? std::uint32_t(Modes(adapter, true).size()) : 0;
}

std::optional<AdapterMode> SdlAdapterSource::EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode)
{
    if (!Exists(adapter)) {
        return std::nullopt;
    }
    const std::vector<AdapterMode>& modes = Modes(adapter, false);
    if (mode >= modes.size()) {
        return std::nullopt;
    }
    return modes[mode];
}

std::optional<AdapterMode> SdlAdapterSource::GetAdapterDisplayMode(std::uint32_t adapter)
{
    SDL_DisplayMode mode {};
    if (!Exists(adapter) || SDL_GetDesktopDisplayMode(int(adapter), &mode) != 0) {
        return std::nullopt;
    }
    const std::int32_t format = FormatOf(mode.format);
    return AdapterMode {mode.w, mode.h, mode.refresh_rate, format != 0 ? format : D3DFMT_X8R8G8B8};
}

// The device draws into its own framebuffer object, so the window's visual plays no
// part: what counts is what GL can give a renderbuffer.
bool SdlAdapterSource::CheckDeviceMultiSampleType(std::uint32_t adapter, std::int32_t format, bool /*windowed*/,
                                                  std::int32_t samples)
{
    if (!Exists(adapter) || !IsColorFormat(format)) {
        return false;
    }
    if (samples == 0) {
        return true;
    }
    const bool known = samples == 2 || samples == 4 || samples == 8 || samples == 16;
    return known && samples <= m_features.maxSamples;
}

// GL's depth formats are 24 bits with 8 of stencil, or 16 bits; the device's 15-bit and
// 4-bit-stencil formats have no exact counterpart and are refused.
bool SdlAdapterSource::CheckDepthStencilMatch(std::uint32_t adapter, std::int32_t adapterFormat,
                                              std::int32_t renderTargetFormat, std::int32_t depthFormat)
{
    if (!Exists(adapter) || !IsColorFormat(adapterFormat) || !IsColorFormat(renderTargetFormat)) {
        return false;
    }
    return depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D16;
}

std::unique_ptr<Device> SdlAdapterSource::CreateDevice(std::uint32_t adapter, WindowHandle window,
                                                       std::uint32_t /*behaviorFlags*/,
                                                       const PresentParameters& parameters)
{
    WindowHandle deviceWindow = parameters.hDeviceWindow != nullptr ? parameters.hDeviceWindow : window;
    if (!Exists(adapter) || deviceWindow == nullptr) {
        return nullptr;
    }
    // A full-screen device takes the adapter's display.
    if (!parameters.Windowed && SDL_GetWindowDisplayIndex(deviceWindow) != int(adapter)) {
        SDL_SetWindowPosition(deviceWindow, SDL_WINDOWPOS_CENTERED_DISPLAY(int(adapter)),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(int(adapter)));
    }
    std::unique_ptr<GlRenderer> renderer =
        GlRenderer::Create(deviceWindow, parameters, std::exchange(m_spareContext, nullptr));
    if (!renderer) {
        return nullptr;
    }
    return std::make_unique<Device>(std::move(renderer), parameters);
}

std::unique_ptr<AdapterSource> CreateSystemAdapterSource()
{
    return SdlAdapterSource::Create();
}

}  // namespace gfx::gl
