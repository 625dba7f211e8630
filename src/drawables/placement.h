// Placement: where a mesh or a polygon buffer stands in the world and how it is turned, and
// Placed, the placing and turning calls the drawables show on it. Drawn as rotation ×
// translation: turn, then place.
#pragma once

#include "platform/gfx/device/d3d_types.h"

// The translation always follows the position; the rotation may turn about any world point,
// so it can carry a translation part of its own.
class Placement {
public:
    Placement();

    D3DVECTOR Position() const { return m_position; }
    void Position(const D3DVECTOR& position);
    void Move(const D3DVECTOR& delta);
    const D3DMATRIX& Translation() const { return m_translation; }

    const D3DMATRIX& Rotation() const { return m_rotation; }
    void Rotation(const D3DMATRIX& rotation) { m_rotation = rotation; }
    // Replaces the rotation by a turn about the world point `origin`, taken from the present
    // position: a later move carries that centre along.
    void SetRotation(const D3DVECTOR& angle, const D3DVECTOR& order, const D3DVECTOR& origin);
    // The same turn, after the turns already made.
    void Rotate(const D3DVECTOR& angle, const D3DVECTOR& order, const D3DVECTOR& origin);

private:
    D3DMATRIX TurnAbout(const D3DVECTOR& angle, const D3DVECTOR& order, const D3DVECTOR& origin) const;

    D3DVECTOR m_position {0.0f, 0.0f, 0.0f};
    D3DMATRIX m_translation;
    D3DMATRIX m_rotation;
};

// A drawable's placement calls, under the names its callers know them by. A base of the
// drawables, never used on its own.
class Placed {
public:
    D3DVECTOR Position() const { return m_placement.Position(); }
    void Position(const D3DVECTOR& Pos) { m_placement.Position(Pos); }
    void Move(const D3DVECTOR& MoveDelta) { m_placement.Move(MoveDelta); }
    D3DMATRIX RotationMatrix() const { return m_placement.Rotation(); }
    void RotationMatrix(const D3DMATRIX& Matrix) { m_placement.Rotation(Matrix); }
    void SetRotation(const D3DVECTOR& Angle, const D3DVECTOR& Order, const D3DVECTOR& Origin)
    {
        m_placement.SetRotation(Angle, Order, Origin);
    }
    void Rotate(const D3DVECTOR& Angle, const D3DVECTOR& Order, const D3DVECTOR& Origin)
    {
        m_placement.Rotate(Angle, Order, Origin);
    }

protected:
    Placed() = default;
    ~Placed() = default;

    Placement m_placement;
};
