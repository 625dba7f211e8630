// RunGame: the ride. Builds the world, runs frames back to back until the user ends the
// ride, then releases the world. Every step is guarded: a failing step is dropped quietly.
#pragma once

#include <functional>

#include "ride/ride_state.h"

namespace os {
class StartupClock;
}

namespace ride {
class StatusOverlay;
class WorldMeshLoad;

// Called at the end of every frame that was drawn, after it was shown.
using FrameObserver = std::function<void(const RideState& state, const StatusOverlay& overlay)>;
}  // namespace ride

void RunGame();
// The same, letting a test or a benchmark look at the ride after each frame, and ending the
// ride as a released Return does (teardown included) once `endRequested` says so, as a
// signal from outside asks. A start-up clock, when given, is told when the first frame is
// shown; the set-up steps and that frame's parts are timed as start-up steps. The world's
// meshes come from `meshes` when their load was started before (while the display was
// set up), else the ride starts it itself.
void RunGame(const ride::FrameObserver& afterFrame, const std::function<bool()>& endRequested = {},
             os::StartupClock* startup = nullptr, ride::WorldMeshLoad* meshes = nullptr);

// Marks the ride as over: from now on releasing Return ends it.
void UpdateRideState(float FrameTime);
