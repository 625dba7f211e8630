// A second opinion for the .X reader's tests: what the assimp import library makes of a
// file, as one row per triangle with its material's values. Test-only; assimp is right on
// valid files with materials given in place, references by name to one material, frames
// and skinned meshes, and wrong or failing elsewhere (materials named in another order,
// several meshes naming top-level materials, comma-separated integers, short material
// index lists, a space before a string's semicolon), so only such files are compared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/xfile/x_mesh.h"

namespace x_oracle {

struct Row {
    std::string texture;
    std::array<float, 14> material {};  // diffuse, specular, emissive (r, g, b, a each), power, 0
    std::array<float, 24> corners {};   // three times position, normal, texture coordinates
};

// The rows of a loaded mesh and its materials, and of assimp's import of the same bytes
// (none when assimp refuses them); both sorted, each triangle starting at its lowest corner.
std::vector<Row> RowsOf(const gfx::xfile::XMesh& mesh, const std::vector<gfx::xfile::XMaterial>& materials);
std::optional<std::vector<Row>> AssimpRows(std::span<const std::uint8_t> bytes);

}  // namespace x_oracle
