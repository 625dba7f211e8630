// The records every drawing part hands to the graphics layer: vectors, matrices, colours,
// materials, lights, planes, screen vertices and the mode/caps records of start-up.
// Layouts are fixed byte for byte (start-up copies some of them as raw bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/os/bool16.h"

// Colours are 32-bit ARGB words: alpha in the top byte, blue in the bottom one.
using D3DCOLOR = std::uint32_t;

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

struct D3DVECTOR2 {
    float x;
    float y;
};

// Row by row; points are row vectors (p × M), so A × B applies A first.
struct D3DMATRIX {
    float _11, _12, _13, _14;
    float _21, _22, _23, _24;
    float _31, _32, _33, _34;
    float _41, _42, _43, _44;

    // Zero-based (row, column) access to the same cells.
    float& operator()(int row, int col);
    float operator()(int row, int col) const;
};

namespace gfx::detail {
// Member pointers rather than pointer arithmetic across the named cells: well defined.
inline constexpr float D3DMATRIX::*kMatrixCells[4][4] = {
    {&D3DMATRIX::_11, &D3DMATRIX::_12, &D3DMATRIX::_13, &D3DMATRIX::_14},
    {&D3DMATRIX::_21, &D3DMATRIX::_22, &D3DMATRIX::_23, &D3DMATRIX::_24},
    {&D3DMATRIX::_31, &D3DMATRIX::_32, &D3DMATRIX::_33, &D3DMATRIX::_34},
    {&D3DMATRIX::_41, &D3DMATRIX::_42, &D3DMATRIX::_43, &D3DMATRIX::_44},
};
}  // namespace gfx::detail

inline float& D3DMATRIX::operator()(int row, int col)
{
    return this->*gfx::detail::kMatrixCells[row][col];
}
inline float D3DMATRIX::operator()(int row, int col) const
{
    return this->*gfx::detail::kMatrixCells[row][col];
}

// 1.0 is full intensity for materials; lights take unscaled values.
struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};

struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

inline constexpr std::int32_t D3DLIGHT_POINT = 1;
inline constexpr std::int32_t D3DLIGHT_SPOT = 2;
inline constexpr std::int32_t D3DLIGHT_DIRECTIONAL = 3;

struct D3DLIGHT8 {
    std::int32_t Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

// The plane a·x + b·y + c·z + d = 0.
struct D3DPLANE {
    float a;
    float b;
    float c;
    float d;
};

// Vertex format bits; meshes use XYZ and NORMAL, screen drawing XYZRHW | DIFFUSE | TEX1.
inline constexpr std::uint32_t D3DFVF_XYZ = 0x002;
inline constexpr std::uint32_t D3DFVF_XYZRHW = 0x004;
inline constexpr std::uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr std::uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr std::uint32_t D3DFVF_SPECULAR = 0x080;
inline constexpr std::uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr std::uint32_t D3DFVF_TEX2 = 0x200;
inline constexpr std::uint32_t kScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A pre-transformed vertex in screen pixels.
struct ScreenVertex {
    float x;
    float y;
    float z;
    float rhw;
    D3DCOLOR color;
    float u;
    float v;
};

// The receiving plane of a shadow or a mirror: the corners bound the visible triangle,
// Normal is a direction perpendicular to Plane.
struct TargetPlane {
    D3DVECTOR Corner0;
    D3DVECTOR Corner1;
    D3DVECTOR Corner2;
    D3DVECTOR Normal;
    D3DPLANE Plane;
};

struct DisplayMode {
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t Format;
};

// 22 bytes without a tail gap; packing to 2 keeps the 16-bit fields naturally aligned.
#pragma pack(push, 2)
struct EngineCaps {
    std::int32_t MaxAntiAlias;
    float MaxTextureWidth;
    float MaxTextureHeight;
    Bool16 HasAnisotropy;
    Bool16 HasZFog;
    Bool16 HasStencilShadow;
    Bool16 HasZBias;
    Bool16 HasSpecularGouraud;
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<D3DMATRIX> && std::is_trivially_copyable_v<D3DMATRIX>);
static_assert(std::is_trivially_copyable_v<DisplayMode> && std::is_trivially_copyable_v<EngineCaps>);
static_assert(sizeof(D3DVECTOR) == 12);
static_assert(sizeof(D3DVECTOR2) == 8 && offsetof(D3DVECTOR2, y) == 4);
static_assert(sizeof(D3DMATRIX) == 64 && offsetof(D3DMATRIX, _21) == 16 && offsetof(D3DMATRIX, _44) == 60);
static_assert(sizeof(D3DCOLORVALUE) == 16);
static_assert(sizeof(D3DMATERIAL8) == 68 && offsetof(D3DMATERIAL8, Emissive) == 48 &&
              offsetof(D3DMATERIAL8, Power) == 64);
static_assert(sizeof(D3DLIGHT8) == 104);
static_assert(offsetof(D3DLIGHT8, Diffuse) == 4 && offsetof(D3DLIGHT8, Specular) == 20 &&
              offsetof(D3DLIGHT8, Ambient) == 36 && offsetof(D3DLIGHT8, Position) == 52 &&
              offsetof(D3DLIGHT8, Direction) == 64 && offsetof(D3DLIGHT8, Range) == 76 &&
              offsetof(D3DLIGHT8, Phi) == 100);
static_assert(sizeof(D3DPLANE) == 16);
static_assert(sizeof(ScreenVertex) == 28 && offsetof(ScreenVertex, color) == 16 && offsetof(ScreenVertex, u) == 20);
static_assert(kScreenVertexFormat == 0x144);
static_assert(sizeof(TargetPlane) == 64 && offsetof(TargetPlane, Normal) == 36 && offsetof(TargetPlane, Plane) == 48);
static_assert(sizeof(DisplayMode) == 12 && offsetof(DisplayMode, Format) == 8);
static_assert(sizeof(EngineCaps) == 22);
static_assert(offsetof(EngineCaps, MaxTextureHeight) == 8 && offsetof(EngineCaps, HasAnisotropy) == 12 &&
              offsetof(EngineCaps, HasSpecularGouraud) == 20);
