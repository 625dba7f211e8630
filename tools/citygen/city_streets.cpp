// The ground between the blocks: road segments along both axes and the crossings where
// they meet, tiling the plane edge to edge (no overlaps, so nothing flickers).
#include "city_plan.h"
#include "texture_set.h"

namespace citygen {

namespace {

using namespace city;

constexpr float kHalfRoad = kRoadWidth / 2;

// A road along z over [z0, z1]: u across the road, v along it, one repeat per road width.
void AddRoadAlongZ(MeshBuilder& mesh, float centreX, float z0, float z1, std::uint32_t material)
{
    const float v = (z1 - z0) / kRoadWidth;
    AddGround(mesh, centreX - kHalfRoad, z0, centreX + kHalfRoad, z1, kGroundY,
              {Uv {0, v}, Uv {0, 0}, Uv {1, 0}, Uv {1, v}}, material);
}

// A road along x over [x0, x1]: u across (along z), v along x.
void AddRoadAlongX(MeshBuilder& mesh, float centreZ, float x0, float x1, std::uint32_t material)
{
    const float v = (x1 - x0) / kRoadWidth;
    AddGround(mesh, x0, centreZ - kHalfRoad, x1, centreZ + kHalfRoad, kGroundY,
              {Uv {0, 0}, Uv {1, 0}, Uv {1, v}, Uv {0, v}}, material);
}

}  // namespace

void AddStreets(MeshBuilder& mesh)
{
    const std::uint32_t road = mesh.Material(tex::kRoad);
    const std::uint32_t crossing = mesh.Material(tex::kCrossing);
    for (int k = 0; k < kStreetsX; ++k)
        for (int m = 0; m < kStreetsZ; ++m) {
            const float x = StreetX(k), z = StreetZ(m);
            AddGround(mesh, x - kHalfRoad, z - kHalfRoad, x + kHalfRoad, z + kHalfRoad, kGroundY,
                      {Uv {0, 0}, Uv {0, 1}, Uv {1, 1}, Uv {1, 0}}, crossing);
            if (m + 1 < kStreetsZ)
                AddRoadAlongZ(mesh, x, z + kHalfRoad, StreetZ(m + 1) - kHalfRoad, road);
            if (k + 1 < kStreetsX)
                AddRoadAlongX(mesh, z, x + kHalfRoad, StreetX(k + 1) - kHalfRoad, road);
        }
}

}  // namespace citygen
