// The engine's planar effects: a shadow flattened onto a plane along a light's rays, and
// a view mirrored in a plane. Each is switched on for one drawing pass and off again.
#include "engine/cls3dEngine.h"

#include <array>
#include <initializer_list>

#include "engine/mdlMain.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

constexpr std::uint32_t kClipPlanes012 = 7;
// Draws the flattened shadow just in front of the receiving surface it lies on.
constexpr std::uint32_t kShadowZBias = 5;

bool SetClipPlanes(gfx::Device& device, const std::array<D3DPLANE, 3>& planes)
{
    for (std::uint32_t i = 0; i < planes.size(); ++i) {
        if (!device.SetClipPlane(i, planes[i]))
            return false;
    }
    return true;
}

}  // namespace

Bool16 cls3dEngine::SetShadowState(const TargetPlane* pPlaneTo, D3DVECTOR LightPos, std::int32_t Intensity,
                                   std::int32_t lType, Bool16 ClipEdges)
{
    // Darkness is a byte value: only its low 8 bits count.
    const std::int32_t intensity = Intensity & 0xFF;
    const bool opaque = intensity == 255;
    // A blended shadow needs the stencil to darken each pixel once; every shadow needs z-bias.
    const bool switchOn =
        pPlaneTo != nullptr && intensity != 0 && IsTrue(ZBiasAvailable) && (opaque || IsTrue(StencilAvailable));
    if (!switchOn) {
        ShadowActive = kFalse16;
        for (std::uint32_t state : {D3DRS_STENCILENABLE, D3DRS_CLIPPLANEENABLE, D3DRS_ZBIAS, D3DRS_ALPHABLENDENABLE}) {
            if (!SetRenderState(state, 0))
                break;
        }
        return kFalse16;
    }

    const TargetPlane target = *pPlaneTo;
    ShadowActive = kTrue16;
    if (!m_device || !m_device->SetTexture(0, nullptr) ||
        !m_device->SetMaterial(MakeMaterial(0, 0, 0, 0, 0, 0, 0.0f, 255 - intensity)))
        return kFalse16;
    if (opaque) {
        if (!SetRenderState(D3DRS_ALPHABLENDENABLE, 0) || !SetRenderState(D3DRS_STENCILENABLE, 0))
            return kFalse16;
    } else {
        // Alpha from the lit diffuse colour (stage 0's first alpha argument).
        if (!m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1) ||
            !SetRenderState(D3DRS_ALPHABLENDENABLE, ToStateValue(kTrue16)) ||
            !SetRenderState(D3DRS_STENCILENABLE, ToStateValue(kTrue16)))
            return kFalse16;
    }
    // A directional light's position is its direction: a point at infinity.
    const gfx::math::Vector4 light {LightPos.x, LightPos.y, LightPos.z, lType == D3DLIGHT_DIRECTIONAL ? 0.0f : 1.0f};

    if (IsTrue(ClipEdges)) {
        const D3DVECTOR& eye = CameraPosition;
        const std::array<D3DPLANE, 3> planes = {
            gfx::math::PlaneFromPoints(target.Corner1, target.Corner0, eye),
            gfx::math::PlaneFromPoints(target.Corner2, target.Corner1, eye),
            gfx::math::PlaneFromPoints(target.Corner0, target.Corner2, eye),
        };
        if (!SetRenderState(D3DRS_CLIPPLANEENABLE, kClipPlanes012) || !SetClipPlanes(*m_device, planes))
            return kFalse16;
    } else if (!SetRenderState(D3DRS_CLIPPLANEENABLE, 0)) {
        return kFalse16;
    }
    if (!SetRenderState(D3DRS_ZBIAS, kShadowZBias))
        return kFalse16;
    ShadowMatrix = gfx::math::MatrixShadow(light, target.Plane);
    return kTrue16;
}

void cls3dEngine::SetReflectionState(const TargetPlane* pPlaneTo, Bool16 ClipEdges)
{
    if (!m_device)
        return;
    if (pPlaneTo == nullptr) {
        if (IsTrue(ReflectionActive) && !m_device->SetTransform(D3DTS_VIEW, SavedView))
            return;
        if (!SetRenderState(D3DRS_CLIPPLANEENABLE, 0))
            return;
        ReflectionActive = kFalse16;
        return;
    }

    const TargetPlane target = *pPlaneTo;
    // Taken once per reflection pass: a second call must not mirror the mirrored view.
    if (!IsTrue(ReflectionActive)) {
        D3DMATRIX view {};
        if (!m_device->GetTransform(D3DTS_VIEW, view))
            return;
        ReflectionActive = kTrue16;
        SavedView = view;
    }
    if (!m_device->SetTransform(D3DTS_VIEW,
                                gfx::math::MatrixMultiply(gfx::math::MatrixReflect(target.Plane), SavedView)))
        return;
    if (!IsTrue(ClipEdges))
        return;

    // The visible triangle as seen from the eye's mirror image.
    const D3DVECTOR mirroredEye = MirrorPoint(target, CameraPosition);
    const std::array<D3DPLANE, 3> planes = {
        gfx::math::PlaneFromPoints(target.Corner1, mirroredEye, target.Corner0),
        gfx::math::PlaneFromPoints(target.Corner2, mirroredEye, target.Corner1),
        gfx::math::PlaneFromPoints(target.Corner0, mirroredEye, target.Corner2),
    };
    if (!SetRenderState(D3DRS_CLIPPLANEENABLE, kClipPlanes012))
        return;
    SetClipPlanes(*m_device, planes);
}
