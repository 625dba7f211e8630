// Vertex arrays and draw calls.
#include "platform/gfx/gl/vertex_input.h"

#include <algorithm>
#include <cstdint>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/gl/program_source.h"
#include "platform/gfx/gl/tables.h"

namespace gfx::gl {

namespace {

// The position type is compared as a whole number under this mask, not bit by bit, so 0x006
// matches neither accepted position and FromFvf gives none.
constexpr std::uint32_t kPositionMask = 0x00E;
constexpr std::uint32_t kPointSize = 0x020;
constexpr Float4 kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// Four primitives need 12 vertices as a triangle list but 6 as a strip or fan, where each one
// after the first adds a single vertex. SubmitDraw has already turned away types outside the
// primitive table, so the default case sees only strips and fans.
GLsizei VertexCount(std::uint32_t type, std::uint32_t primitives)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GLsizei(primitives);
    case D3DPT_LINELIST:
        return GLsizei(2 * primitives);
    case D3DPT_LINESTRIP:
        return GLsizei(primitives + 1);
    case D3DPT_TRIANGLELIST:
        return GLsizei(3 * primitives);
    default:  // strips and fans
        return GLsizei(primitives + 2);
    }
}

// An address in the bound buffer (as an offset) or in memory, plus a byte offset.
const void* At(std::uintptr_t base, std::uint64_t offset)
{
    return reinterpret_cast<const void*>(base + offset);
}

// GL ties each pointer to the array buffer bound when the pointer is set, so SubmitDraw binds or
// unbinds that buffer before calling this. Absent parts have their arrays switched off, or GL
// would go on reading through pointers left by an earlier draw.
void PointArrays(GlState& gl, const VertexLayout& layout, std::uintptr_t base, std::uint32_t texCoordSets)
{
    const auto stride = GLsizei(layout.stride);
    gl.ClientArray(GL_VERTEX_ARRAY, true);
    // Four floats for a screen vertex: its rhw reaches the program as w.
    gl.VertexPointer(layout.pretransformed ? 4 : 3, stride, At(base, 0));

    gl.ClientArray(GL_NORMAL_ARRAY, layout.HasNormal());
    if (layout.HasNormal()) {
        gl.NormalPointer(stride, At(base, std::uint64_t(layout.normalOffset)));
    } else {
        gl.Normal(0.0f, 0.0f, 0.0f);  // lit without normals: ambient and emissive light only
    }
    gl.ClientArray(GL_COLOR_ARRAY, layout.HasDiffuse());
    if (layout.HasDiffuse()) {
        gl.ColorPointer(stride, At(base, std::uint64_t(layout.diffuseOffset)));
    } else {
        gl.Color(kWhite);  // vertices without a colour are white
    }
    gl.AttribArray(kSpecularAttributeIndex, layout.HasSpecular());
    if (layout.HasSpecular()) {
        gl.AttribPointer(kSpecularAttributeIndex, stride, At(base, std::uint64_t(layout.specularOffset)));
    }
    for (int set = 0; set < kTextureUnits; ++set) {
        // A set needs both a program that reads it and a vertex that has it: with mask 0b101 and
        // two sets in the vertex, only set 0 is enabled.
        const bool read = (texCoordSets & (1u << set)) != 0 && set < layout.texCoordSets;
        gl.TexCoordArray(set, read);
        if (read) {
            gl.TexCoordPointer(set, layout.texCoordSizes[std::size_t(set)], stride,
                               At(base, std::uint64_t(layout.texCoordOffsets[std::size_t(set)])));
        }
    }
}

}  // namespace

// Parts follow one another in a fixed order, so each offset is the sum of the sizes before it.
// Position, normal, diffuse and one two-float set put the normal at 12, the diffuse at 24 and the
// coordinates at 28, ending at 36.
std::optional<VertexLayout> VertexLayout::FromFvf(std::uint32_t fvf, std::uint32_t stride)
{
    // Floats per coordinate set by its two size bits from bit 16 on: 2, 3, 4 or 1.
    constexpr GLint kCoordFloats[4] = {2, 3, 4, 1};
    VertexLayout layout;
    // The stride is the caller's and is not checked against the sum of the parts; a larger one
    // leaves padding between vertices.
    layout.stride = stride;
    int offset = 0;
    switch (fvf & kPositionMask) {
    case D3DFVF_XYZ:
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        offset = 16;
        layout.pretransformed = true;
        break;
    default:
        return std::nullopt;
    }
    if (fvf & D3DFVF_NORMAL) {
        layout.normalOffset = offset;
        offset += 12;
    }
    // The point size is not recorded, but its four bytes must be counted or every later part would
    // be read too early.
    if (fvf & kPointSize) {
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specularOffset = offset;
        offset += 4;
    }
    // The four-bit count can reach 15 while the arrays hold 8; the limit also keeps the size shift
    // below at 30 or less.
    layout.texCoordSets = std::min<int>(int((fvf >> 8) & 0xF), int(layout.texCoordOffsets.size()));
    for (int set = 0; set < layout.texCoordSets; ++set) {
        // With 0x00040000 set, set 1 has size code 1, so it takes three floats and 12 bytes.
        const GLint floats = kCoordFloats[(fvf >> (16 + 2 * set)) & 3];
        layout.texCoordOffsets[std::size_t(set)] = offset;
        layout.texCoordSizes[std::size_t(set)] = floats;
        offset += 4 * floats;
    }
    return layout;
}

bool SubmitDraw(const std::shared_ptr<GlContext>& context, const DrawCall& call, const VertexLayout& layout,
                std::uint32_t texCoordSets)
{
    GlState& gl = context->state;
    const std::optional<GLenum> mode = tables::Lookup(tables::kPrimitiveModes, call.primitiveType);
    if (!mode) {
        return false;
    }
    std::uintptr_t base = 0;
    if (call.vertexBuffer != nullptr) {
        // With a buffer bound, GL reads pointers as offsets into it, which is why base stays 0
        // here.
        if (PrepareBuffer(context, *call.vertexBuffer, GL_ARRAY_BUFFER) == 0) {
            return false;
        }
    } else {
        // Buffer 0 must be bound, or GL would take the caller's address for an offset into the
        // last buffer.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        base = reinterpret_cast<std::uintptr_t>(call.userVertices);
    }
    const bool indexed = call.indexBuffer != nullptr || call.userIndices != nullptr;
    // GL 2.1 has no base vertex for indexed draws: the arrays start at it instead.
    const std::uint64_t baseOffset = indexed ? std::uint64_t(call.baseVertexIndex) * layout.stride : 0;
    // A base vertex of 100 at a stride of 32 moves every array on by 3200 bytes, so index 0
    // fetches vertex 100. Draws without indices pass their start to glDrawArrays instead.
    PointArrays(gl, layout, base + baseOffset, texCoordSets);

    const GLsizei count = VertexCount(call.primitiveType, call.primitiveCount);
    if (!indexed) {
        context->calls(glDrawArrays, *mode, GLint(call.startVertex), count);
    } else {
        const bool shortIndices = call.indexFormat == D3DFMT_INDEX16;
        const GLenum type = shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        const void* indices = call.userIndices;
        if (call.indexBuffer != nullptr) {
            if (PrepareBuffer(context, *call.indexBuffer, GL_ELEMENT_ARRAY_BUFFER) == 0) {
                return false;
            }
            // The start index becomes a byte offset: 6 gives 12 with 16-bit indices and 24 with
            // 32-bit ones.
            indices = At(0, std::uint64_t(call.startIndex) * (shortIndices ? 2 : 4));
        } else {
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        context->calls(glDrawElements, *mode, count, type, indices);
    }
    // GL leaves the current colour and normal undefined after drawing from their arrays.
    if (layout.HasDiffuse()) {
        gl.ForgetColor();
    }
    if (layout.HasNormal()) {
        gl.ForgetNormal();
    }
    return true;
}

}  // namespace gfx::gl
