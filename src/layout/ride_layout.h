// Where the ride places the city's two meshes and the rider, and how far it sees: stated
// once for the program and for the city tools, which build their meshes to fit it. Plain
// floats in scene axes (x right, y up, z forward, left-handed) unless a name says otherwise.
#pragma once

#include <cstdint>

namespace layout {

struct Point {
    float x = 0, y = 0, z = 0;
};

constexpr Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The rider's own axes (its position, the stations' messages, MOVEobj) have z up.
constexpr Point InRiderAxes(Point scene)
{
    return {scene.x, scene.z, scene.y};
}

// A mesh file's coordinates are its own; the ride adds these to them.
inline constexpr Point kSkyOrigin {0, -1000, 10000};   // SKY1.x
inline constexpr Point kCityOrigin {250, -200, -200};  // _ROCK_H.x, in cell (0, 0) of the city's grid
// The grid's cells lie this far apart along x and z, one city mesh to a cell.
inline constexpr std::int32_t kCityCellSpacing = 5357;

// Cell (i, j)'s origin. In whole units, as the grid has always been laid out: the products
// and sums are integers, made floats at the end.
constexpr Point CityCellOrigin(std::int32_t i, std::int32_t j)
{
    return {float(i * kCityCellSpacing + std::int32_t(kCityOrigin.x)), kCityOrigin.y,
            float(j * kCityCellSpacing + std::int32_t(kCityOrigin.z))};
}

// The ground under the rider at the start; the rider looks along +z from there, riding
// this high above it.
inline constexpr Point kStartOnGround {1118, 0, 0};
inline constexpr float kRiderHeight = 10;
inline constexpr Point kRiderStart {kStartOnGround.x, kStartOnGround.y + kRiderHeight, kStartOnGround.z};

// The far plane: the ride draws nothing farther from the eye.
inline constexpr float kFarPlane = 150000;

}  // namespace layout
