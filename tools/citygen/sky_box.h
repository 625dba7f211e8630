// The sky: an inward-facing box around the ride, in the sky mesh's own axes (the ride
// places its origin at scene (0, -1000, 10000)).
#pragma once

#include "mesh_builder.h"

namespace citygen {

namespace sky {
inline constexpr Vec3 kPlacement = {0, -1000, 10000};
inline constexpr float kHalfSize = 60000;  // about the scene origin; well inside the far plane of 150000
}  // namespace sky

MeshBuilder BuildSky();

}  // namespace citygen
