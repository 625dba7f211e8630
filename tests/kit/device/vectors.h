// Comparing the device's records within a tolerance, and writing them out for a message:
// vectors, planes, matrices and colour values. Free of any test framework, so that
// benchmarks and tools can check what they compute too (kit/gtest turns these into
// assertions).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/gfx/device/d3d_types.h"

namespace testkit {

inline constexpr float kVectorTolerance = 1e-5f;

inline bool Near(float actual, float expected, float tolerance = kVectorTolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

// Within `ulps` units in the last place (4, as GoogleTest's EXPECT_FLOAT_EQ compares):
// for values that should come out the same but for rounding, whatever their size.
inline bool AlmostEqual(float a, float b, std::uint32_t ulps = 4)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    // Floats ordered as integers: negative values mirrored below zero.
    const auto ordered = [](float f) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        return (bits & 0x80000000u) ? std::int64_t(0x80000000u) - std::int64_t(bits & 0x7FFFFFFFu)
                                    : std::int64_t(0x80000000u) + std::int64_t(bits);
    };
    const std::int64_t apart = ordered(a) - ordered(b);
    return (apart < 0 ? -apart : apart) <= std::int64_t(ulps);
}

inline bool AlmostEqual(const D3DVECTOR& a, const D3DVECTOR& b, std::uint32_t ulps = 4)
{
    return AlmostEqual(a.x, b.x, ulps) && AlmostEqual(a.y, b.y, ulps) && AlmostEqual(a.z, b.z, ulps);
}

inline bool Near(const D3DVECTOR& a, const D3DVECTOR& b, float tolerance = kVectorTolerance)
{
    return Near(a.x, b.x, tolerance) && Near(a.y, b.y, tolerance) && Near(a.z, b.z, tolerance);
}

inline bool Near(const D3DPLANE& a, const D3DPLANE& b, float tolerance = kVectorTolerance)
{
    return Near(a.a, b.a, tolerance) && Near(a.b, b.b, tolerance) && Near(a.c, b.c, tolerance) &&
           Near(a.d, b.d, tolerance);
}

inline bool Near(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float tolerance = kVectorTolerance)
{
    return Near(a.r, b.r, tolerance) && Near(a.g, b.g, tolerance) && Near(a.b, b.b, tolerance) &&
           Near(a.a, b.a, tolerance);
}

// The first cell (row, column) that is not within the tolerance, or {-1, -1}.
struct Cell {
    int row = -1;
    int col = -1;
};
inline Cell FirstCellApart(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance = kVectorTolerance)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (!Near(a(row, col), b(row, col), tolerance))
                return {row, col};
    return {};
}

inline bool Near(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance = kVectorTolerance)
{
    return FirstCellApart(a, b, tolerance).row < 0;
}

inline std::string Describe(const D3DVECTOR& v)
{
    std::ostringstream text;
    text << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return text.str();
}

inline std::string Describe(const D3DPLANE& p)
{
    std::ostringstream text;
    text << "(" << p.a << ", " << p.b << ", " << p.c << ", " << p.d << ")";
    return text.str();
}

inline std::string Describe(const D3DCOLORVALUE& c)
{
    std::ostringstream text;
    text << "(r " << c.r << ", g " << c.g << ", b " << c.b << ", a " << c.a << ")";
    return text.str();
}

}  // namespace testkit
