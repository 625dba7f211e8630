// Small conversions from device values to GL values shared by the renderer's files.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/device_state.h"
#include "platform/gfx/gl/state_cache.h"

namespace gfx::gl::convert {

// An ARGB word as GL's red, green, blue, alpha in 0..1.
inline Float4 ColorOf(D3DCOLOR c)
{
    return {GLfloat((c >> 16) & 0xFF) / 255.0f, GLfloat((c >> 8) & 0xFF) / 255.0f, GLfloat(c & 0xFF) / 255.0f,
            GLfloat((c >> 24) & 0xFF) / 255.0f};
}

inline Float4 ColorOf(const D3DCOLORVALUE& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Switch states are on for any non-zero value (true arrives as -1 from the engine).
inline bool On(std::uint32_t value)
{
    return value != 0;
}

// Render states that hold floats hold their bits.
inline float FloatOf(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Row-vector matrices stored row by row are GL's column-major matrices of the same transform.
inline Matrix16 ToGl(const D3DMATRIX& m)
{
    Matrix16 out;
    std::memcpy(out.data(), &m, sizeof(out));
    return out;
}

inline bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

inline bool AnyDirty(const DirtyState& dirty, std::initializer_list<std::uint32_t> states)
{
    for (std::uint32_t s : states) {
        if (dirty.renderStates.test(s)) {
            return true;
        }
    }
    return false;
}

}  // namespace gfx::gl::convert
