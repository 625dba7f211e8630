// mdlKes: the module state of the ride, as the system names it. Start-up sets Engine,
// Input, Param and ApplicationDirectory (tests set them too); RunGame builds and owns the
// world held here; Reset takes it back as far as its caller asks. The station letter lives
// beside the rider, in actors/station_mode.h.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "actors/KesObject.h"
#include "actors/Player.h"
#include "platform/os/bool16.h"
#include "platform/os/random.h"
#include "settings/settings_record.h"

class cls3dEngine;
class clsInput;
class frmParam;

namespace mdlKes {

inline constexpr int kSceneObjectCount = 1001;  // indices 0..1000; entry 0 is the sky
inline constexpr int kGridSize = 100;           // 0..99 by 0..99; entry (0, 0) is the rock

using ObjectGrid = std::array<std::array<std::unique_ptr<KesObject>, kGridSize>, kGridSize>;

extern ::SettingsRecord SettingsRecord;
extern cls3dEngine* Engine;
extern clsInput* Input;
extern frmParam* Param;
// The directory that holds "3d-city"; the executable's when left empty.
extern std::filesystem::path ApplicationDirectory;

extern std::vector<std::unique_ptr<Player>> Players;
extern std::int32_t ActivePlayer;
extern std::vector<std::unique_ptr<KesObject>> SceneObjects;
extern ObjectGrid GridObjects;
// The city's tiles (ride/city_tiles.h), in the tile list's order: meshes placed as the
// rock in GridObjects (0, 0) is, and drawn with it. Only the tiles that loaded.
extern std::vector<std::unique_ptr<KesObject>> TileObjects;
extern Bool16 RideOver;
extern os::UniformRandom Random;

// lo + r * (hi - lo) with r the next number in [0, 1) of Random.
float RandomBetween(float lo, float hi);

// How far Reset takes the module state back; each scope takes all that the one before takes.
enum class ResetScope {
    // The end of a ride: the rider, the grid's objects, the tiles and the table's textures. The sky and
    // the table's names stay for the process, and so does all that start-up set.
    RideEnd,
    // The end of a start, before its engine and input go: the whole world, the table's
    // names, RideOver and the references to the engine, the input and the dialog. The
    // record and the data directory stay: start-up saves the one into the other next.
    StartEnd,
    // As before any start, for a test or a benchmark that wired the module itself: also
    // the data directory and the station letter.
    Everything,
};

// Called while the engine still lives: the world's objects were made on its device. No
// scope touches the record, which each start reads anew, or Random, which each start seeds.
void Reset(ResetScope scope);

}  // namespace mdlKes
