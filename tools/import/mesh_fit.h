// The ride's limit on a mesh file: every mesh of it is merged into one with 16-bit indices,
// so at most 65,535 vertices. Identical vertices are welded first; a mesh still over the
// limit is simplified down to it, unless refused. A city is cut into tiles instead, and
// simplified only down to a budget of faces.
#pragma once

#include <cstddef>
#include <string>

#include "citykit/mesh.h"

namespace cityimport {

inline constexpr std::size_t kMaxVertices = 65535;

struct FitReport {
    std::size_t verticesIn = 0, verticesWelded = 0, verticesOut = 0;
    std::size_t facesIn = 0, facesOut = 0;
    bool simplified = false;
};

// `mesh`: positions, uvs (one per position), faces and their materials. On success the
// mesh is replaced by the welded (and maybe simplified) one, its vertices in first use order.
bool FitMesh(citykit::Mesh& mesh, bool simplify, FitReport& report, std::string& error);

// The same for a city cut into tiles afterwards: welded, and simplified only when it has
// more than `maxFaces` faces, down to them (refused instead without `simplify`).
bool FitFaces(citykit::Mesh& mesh, bool simplify, std::size_t maxFaces, FitReport& report, std::string& error);

}  // namespace cityimport
