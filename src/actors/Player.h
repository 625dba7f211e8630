// Player: the rider. A position in rider axes (x, y on the ground, z up), a direction of
// travel and one of view. It moves by its own speed, or, once a state message arrives,
// stands where the message puts it with the view turned to this station's side.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "drawables/cls3dObject.h"
#include "layout/ride_layout.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/os/bool16.h"
#include "platform/os/number_text.h"

// The own-motion step left the single-precision range; Pos is left as it was.
class MotionOverflowError : public std::runtime_error {
public:
    MotionOverflowError() : std::runtime_error("rider motion overflow") { }
};

class Player {
public:
    Player();
    explicit Player(os::NumberText numberText);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    D3DVECTOR2 LastWallPosProp() const { return {0.0f, 0.0f}; }
    D3DVECTOR PosProp() const { return m_pos; }
    D3DVECTOR DirProp() const { return m_dir; }
    D3DVECTOR DirPropV() const { return m_dirV; }
    D3DVECTOR POSX() const { return m_pos; }

    Bool16 Initialize(std::int32_t MopedNr, std::int32_t nIdent);
    void Reset();
    void GeneratePos();
    void ChangeDir(std::int32_t TurnDir);
    void ChangeDirV(std::int32_t TurnDir);
    void ChangeDirH(std::int32_t TurnDir);
    void ChangeDirHV(std::int32_t TurnDir);
    // Throws StateMessageError on a text that does not parse, MotionOverflowError when the
    // own-motion step overflows; Mesh is not moved then.
    void DoEventsX(float RelTimeDiff, float MopedSpeed, std::string_view sdata);
    void Render(const void* /*pTex*/, std::int32_t /*Shadow*/, const void* /*pShield*/) { }

    // The rider's invisible mesh, which follows its position; none before Initialize.
    cls3dObject* Mesh() { return m_mesh.get(); }

private:
    // Where Reset puts the rider: the layout's start, in rider axes.
    static constexpr layout::Point kStart = layout::InRiderAxes(layout::kRiderStart);
    static constexpr D3DVECTOR kStartPos {kStart.x, kStart.y, kStart.z};

    void MoveOnItsOwn(float RelTimeDiff, float MopedSpeed);
    void TakeState(std::string_view sdata);

    os::NumberText m_numberText;
    std::unique_ptr<cls3dObject> m_mesh;
    D3DVECTOR m_pos = kStartPos;
    D3DVECTOR m_dir {0.0f, 1.0f, 0.0f};
    D3DVECTOR m_dirV {0.0f, 1.0f, 0.0f};
};
