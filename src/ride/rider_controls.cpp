#include "ride/rider_controls.h"

#include <iterator>

#include "actors/Player.h"
#include "platform/input/key_codes.h"
#include "ride/guarded_step.h"

namespace ride {

namespace {

using GatedAction = void (*)(Player* rider, float& speed);

struct GatedKey {
    std::uint8_t code;
    GatedAction action;
};

// Rows 1 to 10, in the order they are looked at: the first down key wins the gate.
constexpr GatedKey kGatedKeys[] = {
    {DIK_LEFT, [](Player* r, float&) { Need(r).ChangeDirV(0); }},
    {DIK_RIGHT, [](Player* r, float&) { Need(r).ChangeDirV(1); }},
    // Steering turns the view with the riding direction.
    {DIK_F,
     [](Player* r, float&) {
         Need(r).ChangeDir(0);
         Need(r).ChangeDirV(0);
     }},
    {DIK_H,
     [](Player* r, float&) {
         Need(r).ChangeDir(1);
         Need(r).ChangeDirV(1);
     }},
    {DIK_PRIOR, [](Player* r, float&) { Need(r).ChangeDirHV(0); }},
    {DIK_NEXT, [](Player* r, float&) { Need(r).ChangeDirHV(1); }},
    {DIK_T, [](Player* r, float&) { Need(r).ChangeDirH(0); }},
    {DIK_B, [](Player* r, float&) { Need(r).ChangeDirH(1); }},
    {DIK_UP, [](Player*, float& speed) { speed = speed + 1.0f; }},
    {DIK_DOWN, [](Player*, float& speed) { speed = speed - 1.0f; }},
};

bool IsDown(const RideState& state, std::uint8_t code)
{
    return state.Keys[code] != 0;
}

}  // namespace

bool RepeatGateOpen(std::int32_t keyRepeatCount, std::int32_t frameCount, float frameTimeSum)
{
    // The small addend keeps the rate finite right after a refresh.
    const double frameRate = double(frameCount) / (double(frameTimeSum) + 0.00001);
    return double(keyRepeatCount) > frameRate / 50.0;
}

ControlOutcome ApplyKeyActions(RideState& state, Player* rider, float& speed)
{
    for (const GatedKey& key : kGatedKeys) {
        Guarded([&] {
            if (!IsDown(state, key.code) || !RepeatGateOpen(state.KeyRepeatCount, state.FrameCount, state.FrameTimeSum))
                return;
            key.action(rider, speed);
            state.KeyRepeatCount = 0;
        });
    }
    // Space stops in every frame it is down, after any speed change of this frame.
    if (IsDown(state, DIK_SPACE))
        speed = 0.0f;
    if (IsDown(state, DIK_R))
        return ControlOutcome::Restart;
    if (IsDown(state, DIK_P))
        state.SnapshotRequested = true;
    return ControlOutcome::Continue;
}

}  // namespace ride
