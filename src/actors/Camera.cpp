// Camera blends: a step per second and the time left; a blend runs while time is left and
// takes at most that time from a frame, so it ends exactly on its target.
#include "actors/Camera.h"

#include "engine/cls3dEngine.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

// The part of this frame's time that a running blend may still use.
float UseTime(float& timeLeft, float RelTimeDiff)
{
    const float dt = RelTimeDiff <= timeLeft ? RelTimeDiff : timeLeft;
    timeLeft -= dt;
    return dt;
}

void Advance(D3DVECTOR& value, const D3DVECTOR& step, float& timeLeft, float RelTimeDiff)
{
    if (!(timeLeft > 0.0f))
        return;
    const float dt = UseTime(timeLeft, RelTimeDiff);
    value = gfx::math::Vec3Add(value, gfx::math::Vec3Scale(step, dt));
}

// The whole difference as the step when there is no time to spread it over.
D3DVECTOR StepPerSecond(const D3DVECTOR& from, const D3DVECTOR& to, float TimeX)
{
    const D3DVECTOR difference = gfx::math::Vec3Subtract(to, from);
    return TimeX != 0.0f ? gfx::math::Vec3Scale(difference, 1.0f / TimeX) : difference;
}

}  // namespace

void Camera::BlendPosition(const D3DVECTOR& NewPos, float TimeX)
{
    m_posStep = StepPerSecond(m_pos, NewPos, TimeX);
    m_posTimeLeft = TimeX;
}

void Camera::BlendDestination(const D3DVECTOR& NewDest, float TimeX)
{
    m_destStep = StepPerSecond(m_dest, NewDest, TimeX);
    m_destTimeLeft = TimeX;
}

void Camera::BlendAngle(float ActAngle, float NewAngle, float TimeX)
{
    m_angle = ActAngle;
    m_angleTimeLeft = TimeX;
    m_angleStep = TimeX != 0.0f ? (NewAngle - ActAngle) / TimeX : 0.0f;
}

void Camera::DoEventsX(float RelTimeDiff)
{
    Advance(m_pos, m_posStep, m_posTimeLeft, RelTimeDiff);
    Advance(m_dest, m_destStep, m_destTimeLeft, RelTimeDiff);
    if (m_angleTimeLeft > 0.0f)
        m_angle += m_angleStep * UseTime(m_angleTimeLeft, RelTimeDiff);
}

void Camera::SetCamera() const
{
    if (CurrentEngine == nullptr)
        return;
    CurrentEngine->SetCamera(m_pos, m_dest, 0.0f);
}
