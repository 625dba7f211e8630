// TEMPORARY, for the side-by-side bench only: the earlier loader through assimp and the pre-scan.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/xfile/x_mesh.h"

namespace gfx::xfile {

std::unique_ptr<XMesh> LoadWithAssimp(std::span<const std::uint8_t> bytes, std::vector<XMaterial>& materials);

}  // namespace gfx::xfile
