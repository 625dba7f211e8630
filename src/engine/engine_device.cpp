// The engine's device and display modes: the adapter choice, the list of usable
// full-screen modes, the capability report of start-up, device creation and reset.
#include "engine/cls3dEngine.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <utility>

#include "engine/mdlMain.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

// Depth formats in order of preference; the first two-format match wins.
constexpr std::array<std::int32_t, 3> kStencilDepthFormats = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4};

// Both ends are included, as IsKnownRenderState compares them: {40, 40} stands for the single
// state 40, and 21 falls in the gap between {19, 20} and {22, 30}.
struct RenderStateRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The render-state numbers the device defines; the others carry nothing worth saving.
constexpr std::array<RenderStateRange, 13> kKnownRenderStates = {{
    {7, 10},
    {14, 16},
    {19, 20},
    {22, 30},
    {34, 38},
    {40, 40},
    {47, 48},
    {52, 60},
    {128, 137},
    {139, 143},
    {145, 148},
    {151, 168},
    {170, 171},
}};

// Matched as exact pairs by IsStandardResolution. A size such as 1280 x 960 is not in the table,
// so GetPossibleRes lists it only when the caller allows unusual resolutions.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kStandardResolutions = {{
    {320, 240},
    {640, 480},
    {800, 600},
    {1024, 768},
    {1280, 1024},
    {1600, 1200},
    {1920, 1440},
    {2048, 1536},
}};

// The device state a reset puts back at its defaults and SetRes puts back afterwards.
struct SavedDeviceState {
    D3DMATRIX view {};
    D3DMATRIX projection {};
    // The position in the vector is the light's number on the device, so a light without a record
    // still takes up a slot.
    std::vector<gfx::LightSlot> lights;                                 // 0 .. MaxLightIndex
    std::vector<std::pair<std::uint32_t, std::uint32_t>> renderStates;  // (number, value)
    std::uint32_t magFilter = 0;
};

// Must run before the reset, while the device still holds these values. Only a refused matrix read
// makes it fail; an unreadable light is just marked as not defined. The filter isKnown comes in as
// a pointer because IsKnownRenderState is private to the engine and cannot be named here.
bool SaveDeviceState(const gfx::Device& device, std::int32_t maxLightIndex, bool (*isKnown)(std::uint32_t),
                     SavedDeviceState& saved)
{
    if (!device.GetTransform(D3DTS_VIEW, saved.view) || !device.GetTransform(D3DTS_PROJECTION, saved.projection))
        return false;
    // A light index below the highest that was never given a record has nothing to keep.
    for (std::int32_t i = 0; i <= maxLightIndex; ++i) {
        gfx::LightSlot slot;
        slot.defined =
            device.GetLight(std::uint32_t(i), slot.light) && device.GetLightEnable(std::uint32_t(i), slot.enabled);
        // Pushed whether defined or not: leaving one out would shift the lights after it, and
        // RestoreDeviceState would write them to the wrong numbers.
        saved.lights.push_back(slot);
    }
    for (std::uint32_t state = 0; state <= 254; ++state) {
        if (isKnown(state))
            saved.renderStates.emplace_back(state, device.GetRenderState(state));
    }
    saved.magFilter = device.GetTextureStageState(0, D3DTSS_MAGFILTER);
    return true;
}

// Stops at the first call the device refuses, so a false result can leave the state partly
// restored. Lights that were not defined are passed over and stay as the reset left them.
bool RestoreDeviceState(gfx::Device& device, const SavedDeviceState& saved)
{
    if (!device.SetTransform(D3DTS_VIEW, saved.view) || !device.SetTransform(D3DTS_PROJECTION, saved.projection))
        return false;
    for (std::uint32_t i = 0; i < saved.lights.size(); ++i) {
        const gfx::LightSlot& slot = saved.lights[i];
        if (slot.defined && (!device.SetLight(i, slot.light) || !device.LightEnable(i, slot.enabled)))
            return false;
    }
    for (const auto& [state, value] : saved.renderStates) {
        if (!device.SetRenderState(state, value))
            return false;
    }
    // Both filters follow the magnification filter: SetAnisotropicState always sets them alike.
    return device.SetTextureStageState(0, D3DTSS_MAGFILTER, saved.magFilter) &&
           device.SetTextureStageState(0, D3DTSS_MINFILTER, saved.magFilter);
}

// The largest sample count reached by doubling from 2 while each passes; 0 without 2.
std::int32_t MaxSampleCount(gfx::AdapterSource& source, std::uint32_t adapter, std::int32_t format, bool windowed)
{
    std::int32_t best = 0;
    // Tries 2, 4 and 8 in turn. If 2 and 8 pass but 4 is refused, the loop ends at 4 and the
    // answer is 2.
    for (std::int32_t samples = 2; samples <= 8; samples *= 2) {
        if (!source.CheckDeviceMultiSampleType(adapter, format, windowed, samples))
            break;
        best = samples;
    }
    return best;
}

}  // namespace

// Picks the adapter but makes no device; the first successful SetRes does that. It can be called
// again, since it begins by dropping the old device and adapter source. On any failure Adapter
// stays at -1, which GetPossibleRes, GetPossibleCaps and SetRes test before they use an adapter.
Bool16 cls3dEngine::Initialize(gfx::WindowHandle phWnd)
{
    Cleanup();
    Adapter = -1;
    StencilAvailable = kFalse16;
    ZBiasAvailable = kFalse16;
    ShadowActive = kFalse16;
    ReflectionActive = kFalse16;
    DefaultMaterial = MakeMaterial(255, 255, 255, 0, 0, 0, 0.0f, 0);
    ObjectsStored = kFalse16;
    // With -1 the loop over lights in SaveDeviceState runs zero times until a light index has been
    // recorded.
    MaxLightIndex = -1;
    Window = phWnd;

    if (!m_adapterFactory)
        return kFalse16;
    m_direct3D = m_adapterFactory();
    if (!m_direct3D)
        return kFalse16;
    Direct3DObject = m_direct3D.get();

    // The last adapter that can present wins, one with hardware transform and lighting
    // over any without.
    std::int32_t chosen = -1;
    gfx::AdapterCaps chosenCaps {};
    bool chosenHasTnL = false;
    const std::uint32_t count = m_direct3D->GetAdapterCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        // One adapter whose capabilities cannot be read fails the whole start-up, even if an
        // earlier one was fit to use.
        const std::optional<gfx::AdapterCaps> caps = m_direct3D->GetDeviceCaps(i);
        if (!caps)
            return kFalse16;
        if ((caps->PresentationIntervals & (D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE)) == 0)
            continue;
        const bool hasTnL = (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        // With adapters 0 (hardware), 1 (software only) and 2 (hardware), 0 is taken, 1 is passed
        // over here and 2 replaces 0. With software-only adapters throughout, the last one that
        // can present is taken.
        if (chosenHasTnL && !hasTnL)
            continue;
        chosen = std::int32_t(i);
        chosenCaps = *caps;
        chosenHasTnL = hasTnL;
    }
    if (chosen < 0)
        return kFalse16;

    // The choice is stored only now, so a failure halfway through the loop leaves no half-chosen
    // adapter behind.
    Adapter = chosen;
    AdapterCaps = chosenCaps;
    // Kept for CreateNewDevice, which hands it to the adapter source when the device is made.
    VertexProcessing = chosenHasTnL ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    return kTrue16;
}

// The global pointers are cleared only when they point at this engine's own objects, so a second
// engine's device stays reachable when this one goes. A repeated call finds both owners empty and
// changes nothing. Registered objects are not told.
void cls3dEngine::Cleanup()
{
    // The device first: it may draw through what the adapter source set up.
    if (Device == m_device.get())
        Device = nullptr;
    m_device.reset();
    if (Direct3DObject == m_direct3D.get())
        Direct3DObject = nullptr;
    m_direct3D.reset();
}

std::int32_t cls3dEngine::GetPossibleRes(Bool16 AllowBelow640, Bool16 AllowUnusualRes, Bool16 Allow32bpp,
                                         const DisplayMode*& pOutRes)
{
    // 32-bit modes are listed whatever the caller allows; start-up always allows them.
    (void)Allow32bpp;
    ModeList.clear();
    pOutRes = nullptr;
    if (!m_direct3D || Adapter < 0)
        return 0;

    const std::uint32_t count = m_direct3D->GetAdapterModeCount(std::uint32_t(Adapter));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::optional<gfx::AdapterMode> offered = m_direct3D->EnumAdapterModes(std::uint32_t(Adapter), i);
        if (!offered) {
            // A list cut short would look complete to the caller, so it is thrown away and pOutRes
            // stays null.
            ModeList.clear();
            return 0;
        }
        const DisplayMode mode {offered->Width, offered->Height, offered->Format};
        // Either side being too small is enough: 720 x 400 is dropped for its height alone.
        if (!IsTrue(AllowBelow640) && (mode.Width < 640 || mode.Height < 480))
            continue;
        if (!IsTrue(AllowUnusualRes) && !IsStandardResolution(mode.Width, mode.Height))
            continue;
        // Only these two formats are listed. Other 16-bit layouts, such as X1R5G5B5, are left out
        // although GetFormatBPP knows them.
        if (mode.Format != D3DFMT_R5G6B5 && mode.Format != D3DFMT_X8R8G8B8)
            continue;
        // Modes that differ only in refresh rate are listed once, where the first stood.
        const bool listed = std::any_of(ModeList.begin(), ModeList.end(), [&mode](const DisplayMode& m) {
            return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
        });
        if (!listed)
            ModeList.push_back(mode);
    }
    // Taken after the loop, because push_back may move the vector's storage and leave an earlier
    // pointer dangling.
    pOutRes = ModeList.data();
    return std::int32_t(ModeList.size());
}

// Needs a chosen adapter but no device, so it can be asked before the first SetRes. For a window
// dxFormat is ignored and the desktop's format is used instead. The caller's record is written
// only on success.
Bool16 cls3dEngine::GetPossibleCaps(std::int32_t dxFormat, Bool16 dxWindowed, EngineCaps* pOutCaps)
{
    if (!m_direct3D || Adapter < 0 || pOutCaps == nullptr)
        return kFalse16;
    const bool windowed = IsTrue(dxWindowed);
    std::int32_t format = dxFormat;
    if (windowed) {
        const std::optional<std::int32_t> desktop = DesktopFormat();
        if (!desktop)
            return kFalse16;
        format = *desktop;
    }

    EngineCaps caps {};
    // A maximum of 1 means plain filtering, so anisotropy counts as present from 2 up.
    caps.HasAnisotropy = ToBool16(AdapterCaps.MaxAnisotropy > 1);
    caps.HasZFog = ToBool16((AdapterCaps.RasterCaps & D3DPRASTERCAPS_ZFOG) != 0);
    caps.MaxAntiAlias = MaxSampleCount(*m_direct3D, std::uint32_t(Adapter), format, windowed);
    caps.MaxTextureWidth = float(AdapterCaps.MaxTextureWidth);
    caps.MaxTextureHeight = float(AdapterCaps.MaxTextureHeight);
    caps.HasZBias = kFalse16;
    caps.HasStencilShadow = kFalse16;
    if ((AdapterCaps.RasterCaps & D3DPRASTERCAPS_ZBIAS) != 0) {
        caps.HasZBias = kTrue16;
        const bool stencilFormat = FirstDepthFormat(format) != D3DFMT_D16;
        // Three things are needed together: z-bias, a depth format with stencil bits, and the
        // decrement operation that CreateNewDevice sets as the stencil pass action.
        caps.HasStencilShadow = ToBool16(stencilFormat && (AdapterCaps.StencilCaps & D3DSTENCILCAPS_DECR) != 0);
    }
    caps.HasSpecularGouraud = ToBool16((AdapterCaps.ShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB) != 0);
    *pOutCaps = caps;
    return kTrue16;
}

// The checks and the building of the parameters come first and change nothing. Then the mode
// fields are set, the device is made or reset, and the cursor and texture stage are set up. A
// false result does not always mean the device is gone: after a fallback it runs in its former
// mode and the answer is still false.
Bool16 cls3dEngine::SetRes(const DisplayMode* pRes, std::int32_t pAntiAlias, Bool16 pWindowed)
{
    if (pRes == nullptr || !m_direct3D || Adapter < 0)
        return kFalse16;
    const DisplayMode mode = *pRes;
    const bool windowed = IsTrue(pWindowed);
    // A full-screen mode the adapter does not offer would fail only in the reset, after the
    // registry objects have let go of their resources: refuse it while nothing has changed.
    if (!windowed && !AdapterOffersMode(mode))
        return kFalse16;
    const std::optional<gfx::PresentParameters> parameters = BuildPresentParameters(mode, pAntiAlias, windowed);
    if (!parameters)
        return kFalse16;
    // The fields change ahead of the device, so objects restored during the reset already read the
    // new mode. The old values are kept for the fallback.
    const ModeFields kept = AdoptModeFields(mode, pAntiAlias, pWindowed, parameters->AutoDepthStencilFormat);

    bool fellBack = false;
    if (!m_device) {
        if (!CreateNewDevice(*parameters))
            return kFalse16;
    } else if (!ResetExistingDevice(*parameters, kept, fellBack)) {
        return kFalse16;
    }
    // Needed after a reset as well as after creation: RestoreDeviceState brings back only the two
    // filters of the texture stage, not these settings.
    if (!FinishDeviceSetup())
        return kFalse16;
    return ToBool16(!fellBack);
}

// Compares width, height and format and ignores the refresh rate. An entry that cannot be read is
// skipped, where GetPossibleRes gives up the whole list.
bool cls3dEngine::AdapterOffersMode(const DisplayMode& mode) const
{
    const std::uint32_t count = m_direct3D->GetAdapterModeCount(std::uint32_t(Adapter));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::optional<gfx::AdapterMode> offered = m_direct3D->EnumAdapterModes(std::uint32_t(Adapter), i);
        if (offered && offered->Width == mode.Width && offered->Height == mode.Height && offered->Format == mode.Format)
            return true;
    }
    return false;
}

// Asked anew on each call rather than remembered, so a change of the desktop's colour depth is
// picked up by the next SetRes.
std::optional<std::int32_t> cls3dEngine::DesktopFormat() const
{
    const std::optional<gfx::AdapterMode> desktop = m_direct3D->GetAdapterDisplayMode(std::uint32_t(Adapter));
    if (!desktop)
        return std::nullopt;
    return desktop->Format;
}

// D3DFMT_D16 doubles as the answer "no stencil": GetPossibleCaps and AdoptModeFields compare
// against it. If D15S1 does not match but D24S8 does, the result is D24S8 and D24X4S4 is never
// tried.
std::int32_t cls3dEngine::FirstDepthFormat(std::int32_t format) const
{
    for (std::int32_t depth : kStencilDepthFormats) {
        if (m_direct3D->CheckDepthStencilMatch(std::uint32_t(Adapter), format, format, depth))
            return depth;
    }
    return D3DFMT_D16;
}

// Changes nothing in the engine, so SetRes can still refuse after it. Width and height come from
// the mode in both cases, but a window takes its format from the desktop.
std::optional<gfx::PresentParameters> cls3dEngine::BuildPresentParameters(const DisplayMode& mode,
                                                                          std::int32_t antiAlias, bool windowed) const
{
    gfx::PresentParameters p;
    p.BackBufferWidth = mode.Width;
    p.BackBufferHeight = mode.Height;
    p.BackBufferCount = 1;
    p.MultiSampleType = antiAlias;
    // Direct3D 8 allows multisampling only with this swap effect, so it suits any antiAlias value.
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = Window;
    p.EnableAutoDepthStencil = true;
    std::int32_t format = mode.Format;
    if (windowed) {
        const std::optional<std::int32_t> desktop = DesktopFormat();
        if (!desktop)
            return std::nullopt;
        p.Windowed = true;
        format = *desktop;
    } else {
        // Presenting at once is preferred to waiting for the vertical retrace. Initialize accepts
        // only adapters that offer at least one of the two, so a full-screen mode gets one of
        // them.
        const std::uint32_t intervals = AdapterCaps.PresentationIntervals;
        if ((intervals & D3DPRESENT_INTERVAL_IMMEDIATE) != 0)
            p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        else if ((intervals & D3DPRESENT_INTERVAL_ONE) != 0)
            p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }
    p.BackBufferFormat = format;
    p.AutoDepthStencilFormat = FirstDepthFormat(format);
    return p;
}

cls3dEngine::ModeFields cls3dEngine::AdoptModeFields(const DisplayMode& mode, std::int32_t antiAlias, Bool16 windowed,
                                                     std::int32_t depthFormat)
{
    const ModeFields kept {StencilAvailable, ZBiasAvailable, CurrentMode, CurrentAntiAlias, CurrentWindowed};
    // Without z-bias the stencil shadow cannot be drawn either; both keep what they were.
    if ((AdapterCaps.RasterCaps & D3DPRASTERCAPS_ZBIAS) != 0) {
        ZBiasAvailable = kTrue16;
        StencilAvailable = ToBool16(depthFormat != D3DFMT_D16);
    }
    // This is the mode as asked for. In a window over a 16-bit desktop, CurrentMode may name a
    // 32-bit format while PresentParams holds the back buffer's real one.
    CurrentMode = mode;
    CurrentAntiAlias = antiAlias;
    CurrentWindowed = windowed;
    return kept;
}

bool cls3dEngine::CreateNewDevice(const gfx::PresentParameters& parameters)
{
    m_device = m_direct3D->CreateDevice(std::uint32_t(Adapter), Window, VertexProcessing, parameters);
    if (!m_device)
        return false;
    // The global pointer and PresentParams are set before the calls below. PresentParams is also
    // what a later refused reset goes back to.
    Device = m_device.get();
    PresentParams = parameters;

    // The angle is pi / 4, or 45 degrees.
    SetLookDistance(50000.0f, std::numbers::pi_v<float> / 4.0f);
    SetCamera(MakeVector(0.0f, 0.0f, 0.0f), MakeVector(0.0f, 0.0f, 1.0f), 0.0f);
    SetAnisotropicState(kFalse16);
    ViewportRect = {0.0f, 0.0f, float(parameters.BackBufferWidth), float(parameters.BackBufferHeight)};

    // Blending weighs the new colour by its alpha and the old by the rest. The stencil test passes
    // where the reference is below the stored value and then lowers that value: with a reference
    // of 0 and a stored 1, the first shadow face darkens the pixel and leaves 0, and the next one
    // fails. Later resets carry these states over through SavedDeviceState.
    return SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA) && SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA) &&
           SetRenderState(D3DRS_FOGCOLOR, MakeColor(250, 250, 250)) &&
           SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2) && SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESS) &&
           SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
}

// The order matters: save the state, unbind the texture, let the objects release their resources,
// reset, restore the objects, then put the state back. A failure at any step ends the sequence
// there.
bool cls3dEngine::ResetExistingDevice(const gfx::PresentParameters& parameters, const ModeFields& kept, bool& fellBack)
{
    SavedDeviceState saved;
    if (!SaveDeviceState(*m_device, MaxLightIndex, &cls3dEngine::IsKnownRenderState, saved))
        return false;
    // Unbound first, so the device is no longer using the texture when CleanupObjects lets its
    // owner release it.
    if (!m_device->SetTexture(0, nullptr))
        return false;
    if (!RunRegistryPass(&cls3dEngine::CleanupObjects))
        return false;

    if (m_device->Reset(parameters)) {
        // Updated only once the reset has succeeded, so until then it still describes the mode to
        // fall back to.
        PresentParams = parameters;
    } else {
        // The new mode is refused: go back to the last good one, and say so by the result.
        // When even that fails the objects stay stored for the next try.
        if (!m_device->Reset(PresentParams))
            return false;
        // Put back before RestoreObjects runs, so the objects rebuild themselves for the mode the
        // device is really in.
        StencilAvailable = kept.stencil;
        ZBiasAvailable = kept.zBias;
        CurrentMode = kept.mode;
        CurrentAntiAlias = kept.antiAlias;
        CurrentWindowed = kept.windowed;
        fellBack = true;
    }

    if (!RunRegistryPass(&cls3dEngine::RestoreObjects))
        return false;
    // Comes last so that states an object changes while restoring itself are overwritten by the
    // saved ones.
    return RestoreDeviceState(*m_device, saved);
}

// The passes return nothing, so an exception is the only sign of failure they can give. Objects
// after the one that threw do not get their turn.
bool cls3dEngine::RunRegistryPass(void (cls3dEngine::*pass)())
{
    // A registered object that throws ends the pass; SetRes reports it as a failed reset.
    try {
        (this->*pass)();
        return true;
    } catch (...) {
        return false;
    }
}

bool cls3dEngine::FinishDeviceSetup()
{
    m_device->ShowCursor(false);
    // The anisotropy limit is set even while anisotropic filtering is off, since it has an effect
    // only once such a filter is chosen.
    return m_device->SetTextureStageState(0, D3DTSS_MAXANISOTROPY, AdapterCaps.MaxAnisotropy) &&
           m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE) &&
           m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
}

// Counts the bits a pixel takes up in storage, not those that carry colour: X1R5G5B5 gives 16 and
// X8R8G8B8 gives 32. A result of 0 means the format is not known here.
std::int32_t cls3dEngine::GetFormatBPP(std::int32_t Format) const
{
    switch (Format) {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
        return 8;
    default:
        return 0;
    }
}

// Width and height are matched in that order, so an upright 768 x 1024 is not standard.
bool cls3dEngine::IsStandardResolution(std::int32_t width, std::int32_t height)
{
    return std::find(kStandardResolutions.begin(), kStandardResolutions.end(), std::pair {width, height}) !=
           kStandardResolutions.end();
}

// Static, so that ResetExistingDevice can pass it to SaveDeviceState as a plain function pointer.
bool cls3dEngine::IsKnownRenderState(std::uint32_t number)
{
    return std::any_of(kKnownRenderStates.begin(), kKnownRenderStates.end(),
                       [number](const RenderStateRange& r) { return number >= r.first && number <= r.last; });
}
