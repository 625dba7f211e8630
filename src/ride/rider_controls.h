// The ride's key map: steering and looking (gated so that a held key repeats at most about
// 50 times a second whatever the frame rate), speed, stop, restart and the snapshot request.
// The quit keys belong to the run loop.
#pragma once

#include <cstdint>

#include "ride/ride_state.h"

class Player;

namespace ride {

enum class ControlOutcome {
    Continue,  // the frame goes on
    Restart,   // R is down: the run loop leaves the frame and restarts the ride
};

// Whether more frames have passed since the last gated action than the frame rate makes
// in 1/50 of a second.
bool RepeatGateOpen(std::int32_t keyRepeatCount, std::int32_t frameCount, float frameTimeSum);

// Acts on state.Keys in the order of the key map. `rider` may be none: its rows then fail
// quietly, like any failing step.
ControlOutcome ApplyKeyActions(RideState& state, Player* rider, float& speed);

}  // namespace ride
