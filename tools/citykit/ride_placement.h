// Where the ride puts the city's two meshes and the rider, in scene axes (x right, y up,
// z forward, left-handed): a mesh file's coordinates are its own, the ride adds these.
#pragma once

#include "citykit/mesh.h"

namespace citykit::ride {

inline constexpr Vec3 kSkyPlacement = {0, -1000, 10000};   // the origin of SKY1.x
inline constexpr Vec3 kCityPlacement = {250, -200, -200};  // the origin of _ROCK_H.x
// The ground under the rider at the start; the rider looks along +z from there.
inline constexpr Vec3 kStartOnGround = {1118, 0, 0};
inline constexpr float kFarPlane = 150000;  // the ride's look distance

inline constexpr Vec3 Minus(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace citykit::ride
