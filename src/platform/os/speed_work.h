// Whether the ride takes its shortcuts for the frame rate (clusters, culling, the sky's
// place in the order, the skipped lighting, the texture-stage shortcut). A checking aid, not
// a user option: KESTRANE_SPEED_WORK=0 draws every frame the plain way, for comparing pictures.
#pragma once

namespace os {

// What a value of KESTRANE_SPEED_WORK asks for: off only for "0"; none or any other value keeps it on.
bool SpeedWorkWantedBy(const char* value);

// The environment's answer, read on the first call and kept; a SpeedWorkOverride, while one
// lives, answers instead. Cheap enough for every draw.
bool SpeedWorkWanted();

// For a test that draws the same frames both ways in one process: SpeedWorkWanted answers
// `wanted` until this goes, then what it answered before. Made and dropped on one thread,
// while nothing draws on another.
class SpeedWorkOverride {
public:
    explicit SpeedWorkOverride(bool wanted);
    ~SpeedWorkOverride();
    SpeedWorkOverride(const SpeedWorkOverride&) = delete;
    SpeedWorkOverride& operator=(const SpeedWorkOverride&) = delete;

private:
    int m_previous;
};

}  // namespace os
