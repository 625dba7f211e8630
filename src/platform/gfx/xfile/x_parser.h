// The object grammar of a .X body: templates passed over; Frame, FrameTransformMatrix,
// Mesh and what a mesh holds, MeshMaterialList, Material and TextureFilename read; every
// other object (skin, animation, vertex duplication, ...) skipped whole.
#pragma once

#include <cstdint>
#include <span>

namespace gfx::xfile {

class SceneBuilder;

enum class ParseResult {
    Read,
    Truncated,        // the body ends inside an object, or before the values a count announces
    Malformed,        // an object the scene needs does not read as its kind
    TooManyVertices,  // the merged mesh would pass 65,535 vertices
};

// Reads a body (what follows the 16-byte header, inflated when it was compressed) into
// the scene.
ParseResult ParseText(std::span<const std::uint8_t> body, SceneBuilder& scene);
ParseResult ParseBinary(std::span<const std::uint8_t> body, bool doubles, SceneBuilder& scene);

}  // namespace gfx::xfile
