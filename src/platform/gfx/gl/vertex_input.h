// Where each part of a vertex lies for a flexible vertex format, and the draw itself:
// client arrays pointed at a GL buffer (or the caller's memory) and one GL draw call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/device/renderer.h"
#include "platform/gfx/gl/objects.h"

namespace gfx::gl {

struct VertexLayout {
    bool pretransformed = false;  // screen pixels with rhw: no transform, light or fog
    std::uint32_t stride = 0;
    int normalOffset = -1;  // -1: the part is absent
    int diffuseOffset = -1;
    int texCoordOffset = -1;
    GLint texCoordSize = 2;

    bool HasNormal() const { return normalOffset >= 0; }
    bool HasDiffuse() const { return diffuseOffset >= 0; }
    bool HasTexCoord() const { return texCoordOffset >= 0; }

    // None for a format without a plain or pre-transformed position. `texCoordSet` is the
    // coordinate set stage 0 reads.
    static std::optional<VertexLayout> FromFvf(std::uint32_t fvf, std::uint32_t stride, std::uint32_t texCoordSet);
};

// Points the arrays at the call's vertices and draws; false when GL cannot have the data.
bool SubmitDraw(const std::shared_ptr<GlContext>& context, const DrawCall& call, const VertexLayout& layout);

}  // namespace gfx::gl
