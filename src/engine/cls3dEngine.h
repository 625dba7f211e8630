// cls3dEngine: the one object through which the system reaches the graphics device.
// This header holds the whole interface; each concern is implemented in its own file
// (engine_core, engine_device, engine_frame, engine_effects, engine_timer, engine_registry).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/registered_object.h"
#include "platform/gfx/device/adapter_source.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/os/bool16.h"
#include "platform/os/perf_counter.h"

namespace gfx {
class Device;
}

struct RegistryEntry {
    RegisteredObject* Object = nullptr;  // not owned: objects unregister when destroyed
    std::int32_t Type = 0;
};

// A rectangle in pixels, as two corners.
struct FrameRect {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;

    bool operator==(const FrameRect&) const = default;
};

class cls3dEngine {
public:
    using AdapterSourceFactory = std::function<std::unique_ptr<gfx::AdapterSource>()>;

    cls3dEngine();
    ~cls3dEngine();
    cls3dEngine(const cls3dEngine&) = delete;
    cls3dEngine& operator=(const cls3dEngine&) = delete;

    // Device and display modes.
    Bool16 Initialize(gfx::WindowHandle phWnd);
    void Cleanup();
    D3DMATERIAL8 GetDefaultMaterial() const { return DefaultMaterial; }
    // pOutRes gets the start of ModeList, valid until the next call; unused when 0 is returned.
    std::int32_t GetPossibleRes(Bool16 AllowBelow640, Bool16 AllowUnusualRes, Bool16 Allow32bpp,
                                const DisplayMode*& pOutRes);
    Bool16 GetPossibleCaps(std::int32_t dxFormat, Bool16 dxWindowed, EngineCaps* pOutCaps);
    Bool16 SetRes(const DisplayMode* pRes, std::int32_t pAntiAlias, Bool16 pWindowed);
    std::int32_t GetFormatBPP(std::int32_t Format) const;

    // Frames.
    void RenderClear(Bool16 ClearScreen, D3DCOLOR ClearColor, Bool16 WillRender3d, Bool16 WillRenderBlendedShadow);
    void RenderStart(D3DVECTOR2 xy1, D3DVECTOR2 xy2);
    void RenderEnd();
    void RenderShow();
    void Render2dLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, D3DCOLOR Color);
    void Render2dBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Bool16 Filled, D3DCOLOR Color);

    // Shadows and reflections.
    Bool16 SetShadowState(const TargetPlane* pPlaneTo, D3DVECTOR LightPos, std::int32_t Intensity, std::int32_t lType,
                          Bool16 ClipEdges);
    void SetReflectionState(const TargetPlane* pPlaneTo, Bool16 ClipEdges);

    // Camera, lights and render states.
    void SetLookDistance(float MaxView, float MaxAngle);
    void SetCamera(D3DVECTOR CameraPos, D3DVECTOR CameraLookAt, float RollAngle);
    Bool16 SetLight(std::int32_t Index, const D3DLIGHT8& Light);
    void SetLightState(std::int32_t Index, Bool16 State);
    void SetSpecularState(Bool16 State);
    void SetZState(Bool16 ReadEnable, Bool16 WriteEnable);
    void SetAnisotropicState(Bool16 State);
    void SetGlobalLight(D3DCOLOR Color);
    void SetFog(float Density);
    static std::uint32_t FtoDW(float f);

    // Timer.
    void StartTimer();
    // Started as if StartTimer had been called `secondsAgo` before (0 or less: now).
    void StartTimerSince(double secondsAgo);
    float GetRelTimeDiff();
    float GetAbsTimeDiff();
    // The counter the timer reads; the machine's monotonic clock unless a test installs one.
    void UseCounter(const os::PerformanceCounter& counter) { m_counter = &counter; }

    // Device-loss registry.
    void RegisterObject(RegisteredObject* pObj, std::int32_t pObjType);
    void UnregisterObject(const RegisteredObject* pObj);
    void CleanupObjects();
    void RestoreObjects();

    // Project-internal, for the meshes and polygon buffers: false when the device refuses.
    bool SetWorldTransform(const D3DMATRIX& A, const D3DMATRIX& B);
    bool SetWorldTransformShadowed(const D3DMATRIX& A, const D3DMATRIX& B, const D3DMATRIX& S);
    Bool16 IsShadowPass() const { return ShadowActive; }
    Bool16 IsReflectionPass() const { return ReflectionActive; }
    D3DMATRIX GetShadowMatrix() const { return ShadowMatrix; }

    // Where Initialize gets its adapters from; the machine's own unless a test installs one.
    void UseAdapterSource(AdapterSourceFactory factory) { m_adapterFactory = std::move(factory); }
    // Lets pending window events run while RenderStart waits for a lost device.
    void UseEventPump(std::function<void()> pump) { m_eventPump = std::move(pump); }

    gfx::WindowHandle Window = nullptr;

    // Timer state.
    std::int64_t CounterFrequency = 0;
    std::int64_t CounterStart = 0;
    float LastTime = 0.0f;

    // Registry state.
    Bool16 ObjectsStored = kFalse16;
    std::vector<RegistryEntry> Registry;  // entries in registration order
    std::int32_t RegistryCount() const { return std::int32_t(Registry.size()); }

    // Device and mode state.
    D3DMATERIAL8 DefaultMaterial {};
    std::int32_t Adapter = -1;
    DisplayMode CurrentMode {};
    std::int32_t CurrentAntiAlias = 0;
    Bool16 CurrentWindowed = kFalse16;
    std::int32_t MaxLightIndex = -1;
    std::uint32_t VertexProcessing = 0;
    gfx::AdapterCaps AdapterCaps {};
    gfx::PresentParameters PresentParams {};

    // Frame state.
    FrameRect ViewportRect {};
    D3DVECTOR CameraPosition {};

    Bool16 StencilAvailable = kFalse16;
    Bool16 ZBiasAvailable = kFalse16;

    // Shadow and reflection state.
    Bool16 ShadowActive = kFalse16;
    D3DMATRIX ShadowMatrix {};
    Bool16 ReflectionActive = kFalse16;
    D3DMATRIX SavedView {};

    std::vector<DisplayMode> ModeList;

private:
    friend class EngineLink;

    // The mode fields SetRes changes, kept so that a fallback reset can put them back.
    struct ModeFields {
        Bool16 stencil;
        Bool16 zBias;
        DisplayMode mode;
        std::int32_t antiAlias;
        Bool16 windowed;
    };

    // Booleans reach render states widened with their sign: true is all bits set.
    static constexpr std::uint32_t ToStateValue(Bool16 value) { return std::uint32_t(std::int32_t(value)); }
    static bool IsStandardResolution(std::int32_t width, std::int32_t height);
    static bool IsKnownRenderState(std::uint32_t number);

    bool AdapterOffersMode(const DisplayMode& mode) const;
    std::optional<std::int32_t> DesktopFormat() const;
    std::int32_t FirstDepthFormat(std::int32_t format) const;
    std::optional<gfx::PresentParameters> BuildPresentParameters(const DisplayMode& mode, std::int32_t antiAlias,
                                                                 bool windowed) const;
    // Sets the mode fields for a new mode and returns the ones they had.
    ModeFields AdoptModeFields(const DisplayMode& mode, std::int32_t antiAlias, Bool16 windowed,
                               std::int32_t depthFormat);
    bool CreateNewDevice(const gfx::PresentParameters& parameters);
    bool ResetExistingDevice(const gfx::PresentParameters& parameters, const ModeFields& kept, bool& fellBack);
    bool RunRegistryPass(void (cls3dEngine::*pass)());
    bool FinishDeviceSetup();
    bool SetViewportRect(const FrameRect& rect);
    // False without a device or when the device refuses.
    bool SetRenderState(std::uint32_t state, std::uint32_t value);

    double CounterToNumber(std::int64_t count) const { return double(count); }
    float ElapsedSeconds() const;

    os::SystemCounter m_systemCounter;
    const os::PerformanceCounter* m_counter = &m_systemCounter;

    AdapterSourceFactory m_adapterFactory;
    std::function<void()> m_eventPump;
    std::unique_ptr<gfx::AdapterSource> m_direct3D;
    std::unique_ptr<gfx::Device> m_device;
    // Owns nothing: the EngineLinks taken to this engine expire when it goes.
    std::shared_ptr<cls3dEngine> m_links;
};

// The engine most recently constructed; none once it is destroyed.
extern cls3dEngine* CurrentEngine;
// The adapter source and the device of the engine that made them; none until then and
// after its Cleanup. The root objects of the original platform (the DirectX and helper-
// library objects) have no counterpart: the helpers are free functions and the input
// layer makes its own devices.
extern gfx::AdapterSource* Direct3DObject;
extern gfx::Device* Device;
