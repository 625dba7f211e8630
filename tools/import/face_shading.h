// Untextured faces with their shape showing: the ride saturates every lit face, so a
// material's colour is all that shows and a one-colour model would be a flat silhouette.
// Each untextured opaque material is split by the way its faces point (up, down and four
// sides) into copies whose colours carry a fixed light from above and behind the start.
#pragma once

#include <cstddef>

#include "model_reader.h"
#include "options.h"

namespace cityimport {

enum class Orientation {
    Up,
    TowardsStart,  // the model's backward side: what the rider sees of a model ahead
    Right,
    Left,
    AwayFromStart,
    Down
};

// The share of its colour a face of each facing keeps.
float ShadeOf(Orientation facing);

// Splits the untextured opaque materials of `model` (in its own axes, `up` its up axis);
// faces that share a vertex across facings get a copy of it. Returns how many materials
// were made. At most `maxMaterials` materials in all: past that, faces keep their colour.
std::size_t ShadeUntexturedFaces(SourceModel& model, UpAxis up, std::size_t maxMaterials);

}  // namespace cityimport
