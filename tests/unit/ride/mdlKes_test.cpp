// mdlKes::Reset: what each scope takes back of the ride's module state and what it leaves
// to the callers that still need it (the ride's end, start-up's end, a test's end).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "actors/station_mode.h"
#include "drawables/texture_table.h"
#include "engine/cls3dEngine.h"
#include "platform/gfx/device/d3d_constants.h"
#include "ride/mdlKes.h"
#include "stations/frmParam.h"
#include "ui/clsInput.h"

namespace {

struct ResetRow {
    const char* name;
    mdlKes::ResetScope scope;
    bool skyAndNamesStay;  // SceneObjects entry 0 and the texture table's names
    bool startUpStays;     // Engine, Input, Param, RideOver
    bool directoryStays;   // ApplicationDirectory and StationMode
};

void PrintTo(const ResetRow& row, std::ostream* out)
{
    *out << row.name;
}

class ModuleReset : public ::testing::TestWithParam<ResetRow> {
protected:
    // A world as a ride leaves it, wired to a start-up's objects.
    ModuleReset()
    {
        mdlKes::Players.push_back(std::make_unique<Player>());
        mdlKes::SceneObjects.resize(mdlKes::kSceneObjectCount);
        mdlKes::SceneObjects[0] = std::make_unique<KesObject>();
        mdlKes::GridObjects[0][0] = std::make_unique<KesObject>();
        mdlKes::GridObjects[99][99] = std::make_unique<KesObject>();
        TextureTable.Names[0] = "road0.bmp";
        TextureTable.Textures[0] = gfx::Texture::Create(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
        mdlKes::Engine = &engine;
        mdlKes::Input = &input;
        mdlKes::Param = &param;
        mdlKes::RideOver = kTrue16;
        mdlKes::ApplicationDirectory = "/somewhere";
        StationMode = "W";
        mdlKes::SettingsRecord.Speed = 12.5f;
    }
    ~ModuleReset() override
    {
        mdlKes::Reset(mdlKes::ResetScope::Everything);
        mdlKes::SettingsRecord = {};
    }

    cls3dEngine engine;
    clsInput input;
    frmParam param;
};

TEST_P(ModuleReset, TakesBackItsScopeAndLeavesTheRest)
{
    const ResetRow& row = GetParam();
    mdlKes::Reset(row.scope);

    // Every scope: the rider, the grid and the table's textures.
    EXPECT_TRUE(mdlKes::Players.empty() || mdlKes::Players[0] == nullptr);
    EXPECT_EQ(mdlKes::GridObjects[0][0], nullptr);
    EXPECT_EQ(mdlKes::GridObjects[99][99], nullptr);
    EXPECT_EQ(TextureTable.Textures[0], nullptr);
    EXPECT_EQ(+mdlKes::SettingsRecord.Speed, 12.5f) << "start-up saves the record after the ride";

    EXPECT_EQ(!mdlKes::SceneObjects.empty() && mdlKes::SceneObjects[0] != nullptr, row.skyAndNamesStay);
    EXPECT_EQ(TextureTable.Names[0] == "road0.bmp", row.skyAndNamesStay);

    EXPECT_EQ(mdlKes::Engine == &engine, row.startUpStays);
    EXPECT_EQ(mdlKes::Input == &input, row.startUpStays);
    EXPECT_EQ(mdlKes::Param == &param, row.startUpStays);
    EXPECT_EQ(IsTrue(mdlKes::RideOver), row.startUpStays);

    EXPECT_EQ(mdlKes::ApplicationDirectory == "/somewhere", row.directoryStays);
    EXPECT_EQ(StationMode, row.directoryStays ? "W" : "N");
}

INSTANTIATE_TEST_SUITE_P(Scopes, ModuleReset,
                         ::testing::Values(ResetRow {"RideEnd", mdlKes::ResetScope::RideEnd, true, true, true},
                                           ResetRow {"StartEnd", mdlKes::ResetScope::StartEnd, false, false, true},
                                           ResetRow {"Everything", mdlKes::ResetScope::Everything, false, false,
                                                     false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
