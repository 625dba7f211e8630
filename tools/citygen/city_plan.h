// The city cell in the rock mesh's own axes (x right, y up, z forward; the ride places
// the origin at layout::kCityOrigin): a street grid with one street on the rider's start
// line, blocks of buildings, a few fenced parks.
#pragma once

#include "citykit/mesh_builder.h"
#include "layout/ride_layout.h"

namespace citygen {

using citykit::AddGround;
using citykit::Facing;
using citykit::MeshBuilder;
using citykit::Uv;
using citykit::Vec3;

namespace city {
inline constexpr layout::Point kStart = layout::kStartOnGround - layout::kCityOrigin;
inline constexpr float kCellSize = float(layout::kCityCellSpacing);
inline constexpr float kGroundY = kStart.y;  // 200: scene height 0
inline constexpr float kRouteX = kStart.x;   // 868: scene x 1118, where the rider starts
inline constexpr float kStartZ = kStart.z;   // 200: scene z 0
inline constexpr float kRoadWidth = 30;
inline constexpr float kPavement = 6;
inline constexpr float kPitchX = 220;   // between street centres across x
inline constexpr float kPitchZ = 260;   // and along z
inline constexpr int kStreetsX = 25;    // streets running along z
inline constexpr int kStreetsZ = 21;    // streets running along x
inline constexpr int kRouteStreet = 4;  // the street index at kRouteX
inline constexpr float kFirstStreetZ = 60;
inline constexpr float kMinHeight = 20;
inline constexpr float kMaxHeight = 150;

inline constexpr float StreetX(int k)
{
    return kRouteX + kPitchX * float(k - kRouteStreet);
}
inline constexpr float StreetZ(int m)
{
    return kFirstStreetZ + kPitchZ * float(m);
}
}  // namespace city

// The whole cell: ground (roads, crossings, pavements, parks) and buildings.
MeshBuilder BuildCity();

// The pieces, each filling part of the mesh.
void AddStreets(MeshBuilder& mesh);
void AddBlocks(MeshBuilder& mesh);

struct Footprint {
    float x0, z0, x1, z1;
};
// A box standing on the ground: four facade sides and a roof.
void AddBuilding(MeshBuilder& mesh, const Footprint& f, float height, int facadeFamily, bool gravelRoof);
// A fence along the edge of a footprint, see-through between its wires.
void AddFence(MeshBuilder& mesh, const Footprint& f, float height);

}  // namespace citygen
