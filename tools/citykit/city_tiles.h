// A city mesh too big for one of the ride's meshes (16-bit indices) cut into tiles: pieces
// of ground, each a mesh of its own that fits the vertex limit. The faces are split by
// where their centres lie on the ground (x and z), as a k-d tree cuts: the longer side of a
// piece is cut where the faces on either side need whole tiles' worth of vertices, and
// each side again until it fits. A face goes to exactly one tile; a vertex two tiles share
// is in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "citykit/mesh.h"

namespace citykit {

// The faces of each tile, in their order in `mesh`; every face of the mesh in exactly one
// tile, each tile using at most `maxVertices` of the mesh's vertices (a face with more
// corners than that cannot be: maxVertices is at least 3). The tile nearest `start` on
// the ground (x, z) comes first, the others follow in the cutting's order, neighbours
// mostly next to each other. No tiles for a mesh without faces.
std::vector<std::vector<std::uint32_t>> SplitIntoTiles(const Mesh& mesh, std::size_t maxVertices, const Vec3& start);

// The tile's own mesh: its faces in the order given, the vertices they use in the order
// first used, and the materials they use in the mesh's order.
Mesh TileMesh(const Mesh& mesh, const std::vector<std::uint32_t>& faces);

}  // namespace citykit
