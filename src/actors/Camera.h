// Camera: the eye point and the point looked at, in scene axes (y up), each of which and an
// angle can glide linearly to a new value over a time; it hands eye and target to the engine.
#pragma once

#include "platform/gfx/device/d3d_types.h"
#include "platform/os/bool16.h"

class Camera {
public:
    // Writing Pos or Dest during a blend does not stop it: the remaining steps add to the new value.
    void Pos(const D3DVECTOR& Pos) { m_pos = Pos; }
    D3DVECTOR Pos() const { return m_pos; }
    void Dest(const D3DVECTOR& Dest) { m_dest = Dest; }
    D3DVECTOR Dest() const { return m_dest; }
    float GetAngle() const { return m_angle; }
    // Also true after a blend started with a negative time, which is never used up.
    Bool16 IsAngleBlended() const { return ToBool16(m_angleTimeLeft != 0.0f); }

    // A time of 0 or below starts nothing; a time of 0 also stops a blend in progress.
    void BlendPosition(const D3DVECTOR& NewPos, float TimeX);
    void BlendDestination(const D3DVECTOR& NewDest, float TimeX);
    // Angle takes ActAngle at once, whatever the time.
    void BlendAngle(float ActAngle, float NewAngle, float TimeX);
    void DoEventsX(float RelTimeDiff);
    // Pos and Dest become the current engine's camera, with no roll.
    void SetCamera() const;

private:
    D3DVECTOR m_pos {0.0f, 0.0f, 0.0f};
    D3DVECTOR m_posStep {0.0f, 0.0f, 0.0f};
    D3DVECTOR m_dest {0.0f, 0.0f, 0.0f};
    D3DVECTOR m_destStep {0.0f, 0.0f, 0.0f};
    float m_angle = 0.0f;
    float m_angleStep = 0.0f;
    float m_posTimeLeft = 0.0f;
    float m_destTimeLeft = 0.0f;
    float m_angleTimeLeft = 0.0f;
};
