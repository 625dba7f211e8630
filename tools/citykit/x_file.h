// A mesh as a DirectX .X text file: one Mesh with its texture coordinates, its normals
// when it has them, and its material list.
#pragma once

#include <string>

#include "citykit/mesh.h"

namespace citykit {

std::string FormatXFile(const Mesh& mesh, const std::string& meshName);

}  // namespace citykit
