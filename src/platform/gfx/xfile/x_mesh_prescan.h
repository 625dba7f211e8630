// A quick look at a .X file before assimp parses it: assimp 5.2.5 crashes on a material
// list that declares more materials than it gives, and reserves memory for any count it
// reads, so such files are refused.
#pragma once

#include <cstdint>
#include <span>

namespace gfx::xfile {

// False when a text or binary file (compressed ones are inflated first) has a
// MeshMaterialList that gives no material or fewer than it declares, that assimp would
// give up on, or that holds the name of a checked object (Mesh, MeshMaterialList...),
// has more face indices than its mesh has faces, or follows another in the same mesh; a
// mesh, normal, UV, colour, face or skin-weight count beyond the bytes left; a face of no
// or more than 65,536 indices; a face or skin-weight index past its vertices or normals;
// or a compressed stream that does not inflate. True otherwise.
bool MaterialListsComplete(std::span<const std::uint8_t> file);

}  // namespace gfx::xfile
