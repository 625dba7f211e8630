// The state local to one ride (one call of RunGame): key copy, frame timing, repeat gate,
// quit flags, camera placement and the snapshot request. Tests see it after every frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "actors/Camera.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/os/bool16.h"

namespace ride {

struct RideState {
    std::array<std::uint8_t, 256> Keys {};  // by key code; non-zero is down
    float FrameTime = 0.0f;                 // seconds
    std::int32_t FrameCount = 0;            // frames since the last status refresh
    float FrameTimeSum = 0.0f;              // seconds since the last status refresh
    std::int32_t KeyRepeatCount = 0;        // frames since the last gated key action
    Bool16 QuitPrompt = kFalse16;
    Bool16 EscDown = kFalse16;
    Bool16 EnterDown = kFalse16;
    std::string ReceivedText;
    Camera ViewCamera;
    D3DVECTOR CamPos {0.0f, 0.0f, 0.0f};  // computed in a frame, applied in the next
    D3DVECTOR CamDest {0.0f, 0.0f, 0.0f};
    bool SnapshotRequested = false;  // P was down in this frame
    bool FirstFrameOver = false;     // the end of the ride's first frame was reached
    std::int32_t FramesDrawn = 0;    // frames that reached their end, restarts not counted
};

}  // namespace ride
