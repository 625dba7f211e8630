// Records for a device's setters, each different from the device's defaults: a matrix
// that moves, a light of a type, a grey material; and byte-for-byte comparison of what the
// getters hand back, which is what "the same value" means to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gfx/device/d3d_types.h"

namespace testkit {

// Moves by (x, y, z); Moved(0, 0, 0) is the identity.
constexpr D3DMATRIX Moved(float x, float y, float z)
{
    D3DMATRIX m {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

inline D3DLIGHT8 LightOfType(std::int32_t type)
{
    D3DLIGHT8 light {};
    light.Type = type;
    return light;
}

// Diffuse at `level` in every colour, opaque; every other term 0.
inline D3DMATERIAL8 DiffuseMaterial(float level)
{
    D3DMATERIAL8 material {};
    material.Diffuse = {level, level, level, 1.0f};
    return material;
}

inline bool SameBytes(const void* a, const void* b, std::size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

}  // namespace testkit
