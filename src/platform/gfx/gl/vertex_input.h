// Where each part of a vertex lies for a flexible vertex format, and the draw itself:
// client arrays pointed at a GL buffer (or the caller's memory) and one GL draw call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/device/renderer.h"
#include "platform/gfx/gl/objects.h"

namespace gfx::gl {

struct VertexLayout {
    bool pretransformed = false;  // screen pixels with rhw: no transform or light
    std::uint32_t stride = 0;
    int normalOffset = -1;  // -1: the part is absent
    int diffuseOffset = -1;
    int specularOffset = -1;
    int texCoordSets = 0;
    std::array<int, 8> texCoordOffsets {};
    std::array<GLint, 8> texCoordSizes {};  // floats per set

    bool HasNormal() const { return normalOffset >= 0; }
    bool HasDiffuse() const { return diffuseOffset >= 0; }
    bool HasSpecular() const { return specularOffset >= 0; }

    // None for a format without a plain or pre-transformed position.
    static std::optional<VertexLayout> FromFvf(std::uint32_t fvf, std::uint32_t stride);
};

// Points the arrays at the call's vertices and draws; false when GL cannot have the data.
// `texCoordSets` are the coordinate sets the program reads, one bit per set.
bool SubmitDraw(const std::shared_ptr<GlContext>& context, const DrawCall& call, const VertexLayout& layout,
                std::uint32_t texCoordSets);

}  // namespace gfx::gl
