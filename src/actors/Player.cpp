// The rider's turns, own motion and received state. Arithmetic is single precision, as the
// other stations compute it, so that a North station and its receivers agree on the path.
#include "actors/Player.h"

#include <cmath>
#include <limits>
#include <utility>

#include "actors/station_mode.h"
#include "engine/mdlMain.h"
#include "platform/gfx/math/d3dx_math.h"
#include "protocol/state_message.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTurnStep = kPi / 45.0f;  // 4 degrees
constexpr float kSpecPower = 10.0f;
constexpr D3DVECTOR kForward {0.0f, 1.0f, 0.0f};

// Rotates (a, b) by 4 degrees: positive for TurnDir 0, negative for any other value.
void Turn(float& a, float& b, std::int32_t TurnDir)
{
    const float theta = TurnDir == 0 ? kTurnStep : -kTurnStep;
    const float c = float(std::cos(double(theta)));
    const float s = float(std::sin(double(theta)));
    const float oldA = a;
    const float oldB = b;
    a = c * oldA - s * oldB;
    b = c * oldB + s * oldA;
}

bool IsFinite(const D3DVECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A received view component stored as single; one beyond its range fails like the sender's
// own overflow would.
float ToSingle(double value)
{
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw StateMessageError(StateParseError::ViewOverflow);
    return float(value);
}

}  // namespace

Player::Player() : Player(os::NumberText::FromEnvironment()) { }

Player::Player(os::NumberText numberText) : m_numberText(std::move(numberText)) { }

Bool16 Player::Initialize(std::int32_t /*MopedNr*/, std::int32_t /*nIdent*/)
{
    m_mesh = std::make_unique<cls3dObject>();
    m_mesh->SetSpecPower(kSpecPower);
    m_dir = kForward;
    m_dirV = kForward;
    // Half a turn about the vertical axis, so that a model would face the way the rider starts.
    m_mesh->Rotate(MakeVector(0.0f, kPi, 0.0f), MakeVector(0.0f, 1.0f, 2.0f), MakeVector(0.0f, 0.0f, 0.0f));
    Reset();
    return kTrue16;
}

void Player::Reset()
{
    GeneratePos();
}

void Player::GeneratePos()
{
    m_pos = kStartPos;
}

void Player::ChangeDir(std::int32_t TurnDir)
{
    Turn(m_dir.x, m_dir.y, TurnDir);
}

void Player::ChangeDirV(std::int32_t TurnDir)
{
    Turn(m_dirV.x, m_dirV.y, TurnDir);
}

void Player::ChangeDirH(std::int32_t TurnDir)
{
    Turn(m_dir.y, m_dir.z, TurnDir);
}

void Player::ChangeDirHV(std::int32_t TurnDir)
{
    Turn(m_dirV.y, m_dirV.z, TurnDir);
}

void Player::DoEventsX(float RelTimeDiff, float MopedSpeed, std::string_view sdata)
{
    if (sdata.empty())
        MoveOnItsOwn(RelTimeDiff, MopedSpeed);
    else
        TakeState(sdata);
    // Rider axes have z up; the scene has y up.
    if (m_mesh)
        m_mesh->Position(MakeVector(m_pos.x, m_pos.z, m_pos.y));
}

void Player::MoveOnItsOwn(float RelTimeDiff, float MopedSpeed)
{
    const D3DVECTOR step = gfx::math::Vec3Scale(gfx::math::Vec3Scale(m_dir, MopedSpeed), RelTimeDiff);
    const D3DVECTOR next = gfx::math::Vec3Add(m_pos, step);
    // Any overflow on the way shows up as a non-finite sum.
    if (!IsFinite(next))
        throw MotionOverflowError();
    m_pos = next;
}

void Player::TakeState(std::string_view sdata)
{
    const ParsedState parsed = ParseStateMessage(sdata, m_numberText);
    float* const components[] = {&m_pos.x, &m_pos.y, &m_pos.z};
    for (int i = 0; i < parsed.positionCount; ++i)
        *components[i] = parsed.position[std::size_t(i)];
    if (!parsed.Ok())
        throw StateMessageError(parsed.error);

    // Each station looks a quarter or half turn away from the North station's view.
    if (StationMode == "W") {
        m_dirV.x = ToSingle(-parsed.viewY);
        m_dirV.y = ToSingle(parsed.viewX);
    } else if (StationMode == "E") {
        m_dirV.x = ToSingle(parsed.viewY);
        m_dirV.y = ToSingle(-parsed.viewX);
    } else if (StationMode == "S") {
        m_dirV.x = ToSingle(-parsed.viewX);
        m_dirV.y = ToSingle(-parsed.viewY);
    }
    m_dirV.z = 0.0f;
}
