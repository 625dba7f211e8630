// From the model's axes to the ride's: a right-handed model with y or z up becomes the
// ride's left-handed scene (x right, y up, z forward) without being mirrored, scaled, and
// moved so that its start point lies under the rider's start.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "citykit/mesh.h"
#include "options.h"

namespace cityimport {

// The model point in scene axes, before the move. With y up the model's -z is forward;
// with z up its +y. Either way the handedness flips, which also turns the model's
// counter-clockwise front faces into the clockwise ones the ride's faces are.
citykit::Vec3 ToSceneAxes(const citykit::Vec3& model, UpAxis up, float scale);

struct CityPlacement {
    citykit::Vec3 move;                    // added to every scene point
    std::array<float, 2> startInModel {};  // the start, in the model's ground axes
    float groundHeight = 0;                // the model's height (in its own units) the start stands on
    bool startGiven = false;
    bool startOnSurface = false;  // a face of the model lies under the start, else its lowest point
};

// `scene`: the city's points in scene axes; `faces` index them.
CityPlacement PlaceCity(const std::vector<citykit::Vec3>& scene, const std::vector<citykit::Triangle>& faces,
                        const Options& options);

}  // namespace cityimport
