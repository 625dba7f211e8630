/*
 * Holds the ride's shared state and takes it down in widening steps: the ride's own objects and
 * textures go first, then the rest of the world with the references, then the directory and the
 * station letter.
 */
#include "ride/mdlKes.h"

#include "actors/station_mode.h"
#include "drawables/texture_table.h"

namespace mdlKes {

::SettingsRecord SettingsRecord;
cls3dEngine* Engine = nullptr;
clsInput* Input = nullptr;
frmParam* Param = nullptr;
std::filesystem::path ApplicationDirectory;

std::vector<std::unique_ptr<Player>> Players;
std::int32_t ActivePlayer = 0;
std::vector<std::unique_ptr<KesObject>> SceneObjects;
ObjectGrid GridObjects;
std::vector<std::unique_ptr<KesObject>> TileObjects;
Bool16 RideOver = kFalse16;
os::UniformRandom Random;

float RandomBetween(float lo, float hi)
{
    // With lo 0 and hi 4, a draw of 0.5 gives 2.
    return lo + Random.Next() * (hi - lo);
}

namespace {

void ReleaseRideWorld()
{
    // Only the pointer is emptied: the vector keeps its size, so entry 0 is null until the wider
    // release clears the vector.
    if (!Players.empty())
        Players[0].reset();
    for (auto& row : GridObjects)
        for (auto& cell : row)
            cell.reset();
    TileObjects.clear();
    for (auto& texture : TextureTable.Textures)
        texture.reset();
}

void ReleaseWorldAndReferences()
{
    Players.clear();
    ActivePlayer = 0;
    SceneObjects.clear();
    TextureTable.Clear();
    RideOver = kFalse16;
    Param = nullptr;
    Input = nullptr;
    Engine = nullptr;
}

}  // namespace

void Reset(ResetScope scope)
{
    ReleaseRideWorld();
    if (scope == ResetScope::RideEnd)
        return;
    ReleaseWorldAndReferences();
    if (scope == ResetScope::StartEnd)
        return;
    ApplicationDirectory.clear();
    // Moved in, not assigned from the literal: GCC 12 warns falsely (-Wrestrict) on that.
    StationMode = std::string("N");
}

}  // namespace mdlKes
