// The object grammar of a .X body: templates passed over; Frame, FrameTransformMatrix,
// Mesh and what a mesh holds, MeshMaterialList, Material and TextureFilename read; every
// other object (skin, animation, vertex duplication, ...) skipped whole.
#pragma once

#include <cstdint>
#include <span>

namespace gfx::xfile {

class SceneBuilder;

// Reads a body (what follows the 16-byte header, inflated when it was compressed) into
// the scene. False where the body breaks off or an object the scene needs is malformed.
bool ParseText(std::span<const std::uint8_t> body, SceneBuilder& scene);
bool ParseBinary(std::span<const std::uint8_t> body, bool doubles, SceneBuilder& scene);

}  // namespace gfx::xfile
