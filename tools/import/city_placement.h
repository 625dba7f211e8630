// From the model's axes to the ride's: a right-handed model with y or z up becomes the
// ride's left-handed scene (x right, y up, z forward) without being mirrored, scaled, and
// turned about the vertical and moved so that its start lies under the rider's start,
// the rider looking along the start's heading.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "citykit/mesh.h"
#include "model_reader.h"
#include "options.h"
#include "start_finder.h"

namespace cityimport {

// The model point in scene axes, before the move. With y up the model's -z is forward;
// with z up its +y. Either way the handedness flips, which also turns the model's
// counter-clockwise front faces into the clockwise ones the ride's faces are.
citykit::Vec3 ToSceneAxes(const citykit::Vec3& model, UpAxis up, float scale);

enum class StartFrom {
    Option,      // --start
    Node,        // a node of the model
    OpenGround,  // found inside the model
    Framed,      // in front of a model too small (or too closed) to ride through
    Middle       // the middle, on the lowest point: a model whose points are not all numbers
};

struct CityPlacement {
    float turnCos = 1, turnSin = 0;  // the turn about the vertical, before the move
    citykit::Vec3 move;
    citykit::Vec3 Apply(const citykit::Vec3& scene) const;

    SceneBounds bounds;  // the model's, in scene axes before the turn
    StartFrom from = StartFrom::Middle;
    std::string node;                        // the node's name, from a node
    std::array<float, 2> startInModel {};    // the start, in the model's ground axes
    std::array<float, 2> headingInModel {};  // the way the rider looks, in the same axes
    float groundHeight = 0;                  // the model's height (in its own units) the start stands on
    bool startOnSurface = false;             // a face of the model lies under the start
    std::optional<float> groundPlane;        // the scene height of the ground a model without one gets
    bool standStill = false;                 // the model is to be looked at before it is ridden past
};

// `scene`: the city's points in scene axes; `faces` index them.
CityPlacement PlaceCity(const std::vector<citykit::Vec3>& scene, const std::vector<citykit::Triangle>& faces,
                        const Options& options, const std::optional<StartMark>& mark);

}  // namespace cityimport
