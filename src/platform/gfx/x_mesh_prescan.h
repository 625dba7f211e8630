// A quick look at a .X file before assimp parses it: assimp 5.2.5 crashes on a material
// list that declares more materials than it gives, and reserves memory for any array count
// it reads, so such files are refused.
#pragma once

#include <cstdint>
#include <span>

namespace gfx {

// False when a text or binary MeshMaterialList gives no material or fewer than it declares, or
// a mesh, normal, UV or colour array declares more elements than the file has bytes;
// true for everything else (compressed files are not looked at).
bool MaterialListsComplete(std::span<const std::uint8_t> file);

}  // namespace gfx
