// A built mesh as a DirectX .X text file: one Mesh with normals, texture coordinates and
// a material list of white, textured materials.
#pragma once

#include <string>

#include "mesh_builder.h"

namespace citygen {

std::string FormatXFile(const MeshBuilder& mesh, const std::string& meshName);

}  // namespace citygen
