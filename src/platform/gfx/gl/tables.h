// Our device codes to OpenGL enums, one table per kind, indexed by the code. A code
// outside a table (or a hole in it) gives none, and the caller leaves GL as it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/gl_api.h"

namespace gfx::gl::tables {

inline constexpr GLenum kNone = 0xFFFFFFFFu;

template <std::size_t N>
constexpr std::optional<GLenum> Lookup(const std::array<GLenum, N>& table, std::uint32_t code)
{
    if (code >= N || table[code] == kNone) {
        return std::nullopt;
    }
    return table[code];
}

inline constexpr std::array<GLenum, 12> kBlendFactors = {
    kNone,                   // 0
    GL_ZERO,                 // D3DBLEND_ZERO
    GL_ONE,                  // D3DBLEND_ONE
    GL_SRC_COLOR,            // D3DBLEND_SRCCOLOR
    GL_ONE_MINUS_SRC_COLOR,  // D3DBLEND_INVSRCCOLOR
    GL_SRC_ALPHA,            // D3DBLEND_SRCALPHA
    GL_ONE_MINUS_SRC_ALPHA,  // D3DBLEND_INVSRCALPHA
    GL_DST_ALPHA,            // D3DBLEND_DESTALPHA
    GL_ONE_MINUS_DST_ALPHA,  // D3DBLEND_INVDESTALPHA
    GL_DST_COLOR,            // D3DBLEND_DESTCOLOR
    GL_ONE_MINUS_DST_COLOR,  // D3DBLEND_INVDESTCOLOR
    GL_SRC_ALPHA_SATURATE,   // D3DBLEND_SRCALPHASAT
};
static_assert(kBlendFactors.size() == D3DBLEND_SRCALPHASAT + 1);

inline constexpr std::array<GLenum, 9> kCompareFuncs = {
    kNone, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};
static_assert(kCompareFuncs.size() == D3DCMP_ALWAYS + 1);

// The device's INCR/DECR wrap around; its INCRSAT/DECRSAT are GL's plain INCR/DECR.
inline constexpr std::array<GLenum, 9> kStencilOps = {
    kNone,   GL_KEEP,   GL_ZERO,      GL_REPLACE,   GL_INCR,  // KEEP, ZERO, REPLACE, INCRSAT
    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,           // DECRSAT, INVERT, INCR, DECR
};
static_assert(kStencilOps.size() == D3DSTENCILOP_DECR + 1);

inline constexpr std::array<GLenum, 4> kTextureAddress = {kNone, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
static_assert(kTextureAddress.size() == D3DTADDRESS_CLAMP + 1);

inline constexpr std::array<GLenum, 4> kFillModes = {kNone, GL_POINT, GL_LINE, GL_FILL};
static_assert(kFillModes.size() == D3DFILL_SOLID + 1);

// Phong (3) never existed on the hardware either: it shades as Gouraud.
inline constexpr std::array<GLenum, 4> kShadeModes = {kNone, GL_FLAT, GL_SMOOTH, GL_SMOOTH};
static_assert(kShadeModes.size() == D3DSHADE_GOURAUD + 2);

// Front faces are clockwise (glFrontFace(GL_CW)), so culling counter-clockwise faces
// culls GL's back faces.
inline constexpr std::array<GLenum, 4> kCullFaces = {kNone, kNone, GL_FRONT, GL_BACK};
static_assert(kCullFaces.size() == D3DCULL_CCW + 1);

inline constexpr std::array<GLenum, 7> kPrimitiveModes = {
    kNone, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
};
static_assert(kPrimitiveModes.size() == D3DPT_TRIANGLEFAN + 1);

}  // namespace gfx::gl::tables
