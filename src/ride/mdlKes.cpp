#include "ride/mdlKes.h"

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
Bool16 RideOver = kFalse16;
os::UniformRandom Random;

float RandomBetween(float lo, float hi)
{
    return lo + Random.Next() * (hi - lo);
}

}  // namespace mdlKes
