// A sky: an inward-facing box, one texture over it whose rows run from the zenith (top)
// to the haze at the horizon (bottom), the haze row alone below the horizon.
#pragma once

#include <string>

#include "citykit/mesh_builder.h"

namespace citykit {

struct SkyBox {
    Vec3 centre;     // in scene axes
    float halfSize;  // of the cube
    float horizonY;  // the scene height where the walls turn from sky to haze
    std::string texture;
};

// In the sky mesh's own axes (the ride places its origin at layout::kSkyOrigin).
MeshBuilder BuildSkyBox(const SkyBox& box);

}  // namespace citykit
