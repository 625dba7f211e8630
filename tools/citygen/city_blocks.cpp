// The blocks between the streets: pavement and a few buildings each, smaller and denser
// along the rider's street, bigger further out, taller towards the middle of the cell;
// now and then a fenced park instead.
#include <algorithm>
#include <cmath>

#include "city_plan.h"
#include "random.h"
#include "texture_set.h"

namespace citygen {

namespace {

using namespace city;

constexpr float kFloor = 4;
constexpr float kLotGap = 2;
constexpr float kParkChance = 0.07f;
constexpr float kFenceHeight = 8;
constexpr float kFenceInset = 2;
constexpr float kPavementTile = 8;

// Columns of blocks on either side of the rider's street, counted from it.
bool NearRoute(int column)
{
    return std::abs(2 * column + 1 - 2 * kRouteStreet) <= 3;
}

// Lot boundaries along [lo, hi] cut into `count` parts of roughly equal size.
std::vector<float> Cuts(float lo, float hi, int count, Lcg& lcg)
{
    std::vector<float> cuts = {lo};
    for (int i = 1; i < count; ++i) {
        const float even = lo + (hi - lo) * float(i) / float(count);
        cuts.push_back(std::round(even + (hi - lo) / float(count) * lcg.Between(-0.2f, 0.2f)));
    }
    cuts.push_back(hi);
    return cuts;
}

float BuildingHeight(float centreX, float centreZ, Lcg& lcg)
{
    const float dx = (centreX - kCellSize / 2) / kCellSize, dz = (centreZ - kCellSize / 2) / kCellSize;
    const float core = std::max(0.0f, 1.0f - 2.2f * std::sqrt(dx * dx + dz * dz));
    float height = lcg.Between(kMinHeight, 45.0f + 40.0f * core);
    if (lcg.Chance(0.05f + 0.25f * core))
        height = lcg.Between(90.0f, kMaxHeight);
    return std::clamp(std::round(height / kFloor) * kFloor, kMinHeight, std::floor(kMaxHeight / kFloor) * kFloor);
}

void AddLots(MeshBuilder& mesh, const Footprint& area, bool dense, Lcg& lcg)
{
    const int nx = dense ? 2 : 1 + int(lcg.Chance(0.5f));
    const int nz = dense ? 3 : 1 + int(lcg.Chance(0.6f));
    const std::vector<float> xs = Cuts(area.x0, area.x1, nx, lcg), zs = Cuts(area.z0, area.z1, nz, lcg);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j) {
            // Lots keep the street line; inner sides step back a little from their neighbours.
            Footprint f = {xs[i], zs[j], xs[i + 1], zs[j + 1]};
            f.x0 += i > 0 ? kLotGap / 2 : 0;
            f.x1 -= i + 1 < nx ? kLotGap / 2 + std::round(lcg.Between(0, 6)) : 0;
            f.z0 += j > 0 ? kLotGap / 2 : 0;
            f.z1 -= j + 1 < nz ? kLotGap / 2 + std::round(lcg.Between(0, 6)) : 0;
            const float height = BuildingHeight((f.x0 + f.x1) / 2, (f.z0 + f.z1) / 2, lcg);
            const int family = int(lcg.NextBits() >> 16) % kFacadeCount;
            AddBuilding(mesh, f, height, family, lcg.Chance(0.5f));
        }
}

void AddPark(MeshBuilder& mesh, const Footprint& block)
{
    const float u = (block.x1 - block.x0) / kPavementTile, v = (block.z1 - block.z0) / kPavementTile;
    AddGround(mesh, block.x0, block.z0, block.x1, block.z1, kGroundY, {Uv {0, v}, Uv {0, 0}, Uv {u, 0}, Uv {u, v}},
              mesh.Material(tex::kGrass));
    AddFence(mesh, {block.x0 + kFenceInset, block.z0 + kFenceInset, block.x1 - kFenceInset, block.z1 - kFenceInset},
             kFenceHeight);
}

}  // namespace

void AddBlocks(MeshBuilder& mesh)
{
    const float half = kRoadWidth / 2;
    for (int column = 0; column + 1 < kStreetsX; ++column)
        for (int row = 0; row + 1 < kStreetsZ; ++row) {
            Lcg lcg(1000003u * std::uint32_t(column) + 7919u * std::uint32_t(row) + 17u);
            const Footprint block = {StreetX(column) + half, StreetZ(row) + half, StreetX(column + 1) - half,
                                     StreetZ(row + 1) - half};
            // The rider's first view is of buildings, never a park.
            const bool startBlock = row == 0 && NearRoute(column);
            if (!startBlock && lcg.Chance(kParkChance)) {
                AddPark(mesh, block);
                continue;
            }
            const float u = (block.x1 - block.x0) / kPavementTile, v = (block.z1 - block.z0) / kPavementTile;
            AddGround(mesh, block.x0, block.z0, block.x1, block.z1, kGroundY,
                      {Uv {0, v}, Uv {0, 0}, Uv {u, 0}, Uv {u, v}}, mesh.Material(tex::kPavement));
            const Footprint lots = {block.x0 + kPavement, block.z0 + kPavement, block.x1 - kPavement,
                                    block.z1 - kPavement};
            AddLots(mesh, lots, NearRoute(column), lcg);
        }
}

MeshBuilder BuildCity()
{
    MeshBuilder mesh;
    AddStreets(mesh);
    AddBlocks(mesh);
    return mesh;
}

}  // namespace citygen
