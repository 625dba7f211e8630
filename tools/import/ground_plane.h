// A ground for a model that has none of its own (a building, a statue, a car): a plane
// under it that reaches the sky box, checkered so that riding over it shows motion. It
// is written into the sky mesh, the world around the city, so that it takes nothing of
// the city mesh's vertex budget and stays out of the city's own faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "citykit/mesh.h"
#include "citykit/mesh_builder.h"

namespace cityimport {

struct GroundPlane {
    float centreX = 0, centreZ = 0;  // in the mesh's own axes
    float halfSize = 0;
    float height = 0;
};

// The checker the plane is drawn with, a square of it 8 m across.
std::vector<std::uint32_t> GroundPicture(int& width, int& height);

// Square cells, small near the middle and doubling outwards, so that the ride's light
// and fog, worked out at the corners, stay smooth.
void AddGroundPlane(citykit::MeshBuilder& mesh, const GroundPlane& plane, const std::string& texture);

// `extra`'s faces added to `mesh`, with their own materials.
void AppendMesh(citykit::Mesh& mesh, const citykit::Mesh& extra);

}  // namespace cityimport
