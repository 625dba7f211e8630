// The engine's frame: start with device-loss recovery, clear, end, present, plain 2D
// lines and boxes; and the camera, projection, lights, render states and world transforms
// that the run loop and the drawables set between frames.
#include "engine/cls3dEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/mdlMain.h"
#include "layout/ride_layout.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

// The far plane is fixed (the ride's layout's): the scene's own range is never asked for.
constexpr float kNearPlane = 1.0f;

// Failed resets allowed within one RenderStart: a device that keeps refusing would hang the
// frame; after these the frame goes on (and fails), and the next frame tries again.
constexpr int kResetTriesPerFrame = 3;

bool DrawScreenPrimitive(gfx::Device& device, std::uint32_t type, std::uint32_t primitives,
                         const ScreenVertex* vertices)
{
    return device.SetVertexShader(kScreenVertexFormat) && device.SetTexture(0, nullptr) &&
           device.DrawPrimitiveUP(type, primitives, vertices, sizeof(ScreenVertex));
}

// Halves go to the even neighbour (the default rounding mode); none when not a pixel count.
std::optional<std::uint32_t> PixelCount(float value)
{
    const float rounded = std::nearbyint(value);
    if (!(rounded >= 0.0f && rounded < 4294967296.0f))
        return std::nullopt;
    return std::uint32_t(rounded);
}

}  // namespace

bool cls3dEngine::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    return m_device && m_device->SetRenderState(state, value);
}

void cls3dEngine::RenderClear(Bool16 ClearScreen, D3DCOLOR ClearColor, Bool16 WillRender3d,
                              Bool16 WillRenderBlendedShadow)
{
    std::uint32_t flags = 0;
    if (IsTrue(ClearScreen))
        flags |= D3DCLEAR_TARGET;
    if (IsTrue(WillRender3d))
        flags |= D3DCLEAR_ZBUFFER;
    if (IsTrue(StencilAvailable) && IsTrue(WillRenderBlendedShadow))
        flags |= D3DCLEAR_STENCIL;
    if (!m_device || flags == 0)
        return;
    // Stencil 1 is what blended shadows count down from.
    m_device->Clear(flags, ClearColor, 1.0f, 1);
}

void cls3dEngine::RenderStart(D3DVECTOR2 xy1, D3DVECTOR2 xy2)
{
    if (!m_device)
        return;
    for (int failedResets = 0; failedResets < kResetTriesPerFrame; ++failedResets) {
        if (m_eventPump)
            m_eventPump();
        if (m_device->TestCooperativeLevel() != gfx::CooperativeLevel::DeviceNotReset)
            break;
        const DisplayMode mode = CurrentMode;
        if (IsTrue(SetRes(&mode, CurrentAntiAlias, CurrentWindowed)))
            break;
    }
    // A device still lost refuses the scene; the whole frame then fails quietly.
    if (!m_device->BeginScene())
        return;

    // A zero far corner means the whole screen that way.
    FrameRect rect {xy1.x, xy1.y, xy2.x, xy2.y};
    if (rect.x2 == 0.0f)
        rect.x2 = float(CurrentMode.Width);
    if (rect.y2 == 0.0f)
        rect.y2 = float(CurrentMode.Height);
    if (rect == ViewportRect)
        return;
    SetViewportRect(rect);
}

bool cls3dEngine::SetViewportRect(const FrameRect& rect)
{
    const std::optional<std::uint32_t> x = PixelCount(rect.x1);
    const std::optional<std::uint32_t> y = PixelCount(rect.y1);
    const std::optional<std::uint32_t> width = PixelCount(rect.x2 - rect.x1);
    const std::optional<std::uint32_t> height = PixelCount(rect.y2 - rect.y1);
    if (!x || !y || !width || !height)
        return false;
    if (!m_device->SetViewport({*x, *y, *width, *height, 0.0f, 1.0f}))
        return false;
    ViewportRect = rect;
    return true;
}

void cls3dEngine::RenderEnd()
{
    if (m_device)
        m_device->EndScene();
}

void cls3dEngine::RenderShow()
{
    if (m_device)
        m_device->Present();
}

void cls3dEngine::Render2dLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, D3DCOLOR Color)
{
    if (!m_device)
        return;
    const ScreenVertex line[2] = {
        MakeScreenVertex(float(x1), float(y1), Color, 0.0f, 0.0f),
        MakeScreenVertex(float(x2), float(y2), Color, 0.0f, 0.0f),
    };
    DrawScreenPrimitive(*m_device, D3DPT_LINELIST, 1, line);
}

void cls3dEngine::Render2dBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Bool16 Filled,
                              D3DCOLOR Color)
{
    if (!m_device)
        return;
    const float left = float(x1), top = float(y1), right = float(x2), bottom = float(y2);
    if (IsTrue(Filled)) {
        const ScreenVertex strip[4] = {
            MakeScreenVertex(left, top, Color, 0.0f, 0.0f),
            MakeScreenVertex(right, top, Color, 0.0f, 0.0f),
            MakeScreenVertex(left, bottom, Color, 0.0f, 0.0f),
            MakeScreenVertex(right, bottom, Color, 0.0f, 0.0f),
        };
        DrawScreenPrimitive(*m_device, D3DPT_TRIANGLESTRIP, 2, strip);
        return;
    }
    // The outline ends where it began.
    const ScreenVertex outline[5] = {
        MakeScreenVertex(left, top, Color, 0.0f, 0.0f),     MakeScreenVertex(right, top, Color, 0.0f, 0.0f),
        MakeScreenVertex(right, bottom, Color, 0.0f, 0.0f), MakeScreenVertex(left, bottom, Color, 0.0f, 0.0f),
        MakeScreenVertex(left, top, Color, 0.0f, 0.0f),
    };
    DrawScreenPrimitive(*m_device, D3DPT_LINESTRIP, 4, outline);
}

void cls3dEngine::SetLookDistance(float MaxView, float MaxAngle)
{
    // The far plane stays fixed whatever view distance is asked for, and the aspect stays 1
    // whatever the screen's shape: the scenes were tuned that way.
    (void)MaxView;
    if (m_device)
        m_device->SetTransform(D3DTS_PROJECTION,
                               gfx::math::MatrixPerspectiveFovLH(MaxAngle, 1.0f, kNearPlane, layout::kFarPlane));
}

void cls3dEngine::SetCamera(D3DVECTOR CameraPos, D3DVECTOR CameraLookAt, float RollAngle)
{
    CameraPosition = CameraPos;
    if (!m_device)
        return;
    D3DMATRIX view = gfx::math::MatrixLookAtLH(CameraPos, CameraLookAt, MakeVector(0.0f, 1.0f, 0.0f));
    // Rolling after the view turns the picture about the line of sight.
    if (RollAngle != 0.0f)
        view = gfx::math::MatrixMultiply(view, gfx::math::MatrixRotationZ(RollAngle));
    m_device->SetTransform(D3DTS_VIEW, view);
}

Bool16 cls3dEngine::SetLight(std::int32_t Index, const D3DLIGHT8& Light)
{
    if (!m_device || Index < 0)
        return kFalse16;
    if (!m_device->SetLight(std::uint32_t(Index), Light))
        return kFalse16;
    if (!m_device->LightEnable(std::uint32_t(Index), true))
        return kFalse16;
    // Lights up to this index are saved and restored around a device reset.
    MaxLightIndex = std::max(MaxLightIndex, Index);
    return kTrue16;
}

void cls3dEngine::SetLightState(std::int32_t Index, Bool16 State)
{
    if (m_device && Index >= 0)
        m_device->LightEnable(std::uint32_t(Index), IsTrue(State));
}

void cls3dEngine::SetSpecularState(Bool16 State)
{
    SetRenderState(D3DRS_SPECULARENABLE, ToStateValue(State));
}

void cls3dEngine::SetZState(Bool16 ReadEnable, Bool16 WriteEnable)
{
    SetRenderState(D3DRS_ZENABLE, ToStateValue(ReadEnable));
    // With depth testing off the write switch keeps its value for when testing comes back.
    if (IsTrue(ReadEnable))
        SetRenderState(D3DRS_ZWRITEENABLE, ToStateValue(WriteEnable));
}

void cls3dEngine::SetAnisotropicState(Bool16 State)
{
    if (!m_device)
        return;
    const std::uint32_t filter = IsTrue(State) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    if (!m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter))
        return;
    m_device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
}

void cls3dEngine::SetGlobalLight(D3DCOLOR Color)
{
    SetRenderState(D3DRS_AMBIENT, Color);
}

void cls3dEngine::SetFog(float Density)
{
    // Linear fog between fixed distances: the density asked for has no part in it.
    (void)Density;
    SetRenderState(D3DRS_FOGENABLE, 1);
    SetRenderState(D3DRS_FOGCOLOR, MakeColor(128, 128, 128));
    SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    SetRenderState(D3DRS_RANGEFOGENABLE, 0);
    SetRenderState(D3DRS_FOGSTART, FtoDW(400.0f));
    SetRenderState(D3DRS_FOGEND, FtoDW(900.0f));
    SetRenderState(D3DRS_FOGDENSITY, FtoDW(255.0f));
}

std::uint32_t cls3dEngine::FtoDW(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

bool cls3dEngine::SetWorldTransform(const D3DMATRIX& A, const D3DMATRIX& B)
{
    // B is the rotation, A the translation: turned first, then moved.
    return m_device && m_device->SetTransform(D3DTS_WORLD, gfx::math::MatrixMultiply(B, A));
}

bool cls3dEngine::SetWorldTransformShadowed(const D3DMATRIX& A, const D3DMATRIX& B, const D3DMATRIX& S)
{
    return m_device &&
           m_device->SetTransform(D3DTS_WORLD, gfx::math::MatrixMultiply(gfx::math::MatrixMultiply(B, A), S));
}
