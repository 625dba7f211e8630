/*
 * Rebuilds the translation matrix whenever the position is set or moved. Turns change only the
 * rotation matrix, using the position held at that moment. So position first, then turn about a
 * world point.
 */
#include "drawables/placement.h"

#include "engine/mdlMain.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

D3DMATRIX TranslationBy(const D3DVECTOR& v)
{
    return gfx::math::MatrixTranslation(v.x, v.y, v.z);
}

}  // namespace

Placement::Placement() : m_translation(gfx::math::MatrixIdentity()), m_rotation(gfx::math::MatrixIdentity()) { }

void Placement::Position(const D3DVECTOR& position)
{
    m_position = position;
    m_translation = TranslationBy(m_position);
}

void Placement::Move(const D3DVECTOR& delta)
{
    Position(gfx::math::Vec3Add(m_position, delta));
}

// With the translation after it, a model point p lands at (p + position − origin) × R + origin.
D3DMATRIX Placement::TurnAbout(const D3DVECTOR& angle, const D3DVECTOR& order, const D3DVECTOR& origin) const
{
    // With position x = 5 and origin x = 2 this shifts by +3 and `back` by -3; the translation's
    // later +5 leaves +2, the origin.
    const D3DMATRIX toOrigin = TranslationBy(gfx::math::Vec3Subtract(m_position, origin));
    const D3DMATRIX back = TranslationBy(gfx::math::Vec3Subtract(origin, m_position));
    return gfx::math::MatrixMultiply(gfx::math::MatrixMultiply(toOrigin, MakeRotationMatrix(angle, order)), back);
}

void Placement::SetRotation(const D3DVECTOR& angle, const D3DVECTOR& order, const D3DVECTOR& origin)
{
    m_rotation = TurnAbout(angle, order, origin);
}

void Placement::Rotate(const D3DVECTOR& angle, const D3DVECTOR& order, const D3DVECTOR& origin)
{
    // The earlier rotation is the left factor, so it acts first; swapped, the new turn would miss
    // its centre.
    m_rotation = gfx::math::MatrixMultiply(m_rotation, TurnAbout(angle, order, origin));
}
