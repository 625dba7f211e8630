// The North station's ride sends the rider's state to the South, East and West stations
// in every frame, and only with network rendering ticked.
#include <gtest/gtest.h>

#include "actors/station_mode.h"
#include "drawables/texture_table.h"
#include "platform/input/scripted_input.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "stations/frmParam.h"
#include "support/scripted_engine.h"
#include "support/temp_dir.h"
#include "support/udp_capture.h"
#include "ui/clsInput.h"

namespace {

class NorthRide : public ::testing::Test {
protected:
    NorthRide()
    {
        scripted.engine.UseCounter(counter);
        scripted.engine.UseEventPump([this] { counter.AdvanceSeconds(0.01); });
        input.UseDevices([this] { return std::make_unique<input::ScriptedDirectInput>(keyboard, mouse); });
        EXPECT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        scripted.Renderer().keepRecords = false;
        param.txtIP_N = "127.0.0.1";
        param.txtIP_S = "127.0.0.2";
        param.txtIP_E = "127.0.0.3";
        param.txtIP_W = "127.0.0.4";
        mdlKes::Engine = &scripted.engine;
        mdlKes::Input = &input;
        mdlKes::Param = &param;
        mdlKes::ApplicationDirectory = dir.Path();
        mdlKes::SettingsRecord = {};
        mdlKes::SettingsRecord.ScreenWidth = 1024;
        mdlKes::SettingsRecord.ScreenHeight = 768;
        mdlKes::SettingsRecord.Speed = 10.0f;
        mdlKes::SettingsRecord.ViewMode = 1;
    }
    ~NorthRide() override
    {
        mdlKes::Players.clear();
        mdlKes::SceneObjects.clear();
        for (auto& row : mdlKes::GridObjects)
            for (auto& cell : row)
                cell.reset();
        TextureTable.Clear();
        mdlKes::Engine = nullptr;
        mdlKes::Input = nullptr;
        mdlKes::Param = nullptr;
        StationMode = "N";
    }

    // Rides `count` frames with no key down, then the keyboard is lost and the ride returns.
    void Ride(int count)
    {
        keyboard->RefuseAcquisition(false);
        int frames = 0;
        RunGame([&](const ride::RideState&, const ride::StatusOverlay&) {
            if (++frames >= count) {
                keyboard->LoseAcquisition();
                keyboard->RefuseAcquisition(true);
            }
        });
    }

    ScriptedEngine scripted;
    os::ManualCounter counter;
    std::shared_ptr<input::ScriptedKeyboard> keyboard = std::make_shared<input::ScriptedKeyboard>();
    std::shared_ptr<input::ScriptedMouse> mouse = std::make_shared<input::ScriptedMouse>();
    clsInput input;
    frmParam param;
    TempDir dir;
};

}  // namespace

TEST_F(NorthRide, SendsTheStateToTheOtherThreeStationsInEveryFrameOnlyWhenTicked)
{
    Capture south("127.0.0.2", 666), east("127.0.0.3", 666), west("127.0.0.4", 666);
    if (!south.Bound())
        GTEST_SKIP() << "port 666 needs root or a lowered unprivileged port start";

    param.sMode_P = "N";
    param.chknetValue = 0;
    Ride(3);
    EXPECT_TRUE(south.Drain().empty()) << "unticked: nothing is sent";

    param.chknetValue = 1;
    Ride(4);
    for (Capture* station : {&south, &east, &west}) {
        SCOPED_TRACE(station->Where());
        const std::vector<Capture::Datagram> got = station->Drain();
        ASSERT_EQ(got.size(), 4u) << "one message per frame";
        // The first frame sends the rider at its start, before it moves.
        EXPECT_EQ(got[0].text, "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0");
    }

    param.sMode_P = "S";
    Ride(3);
    EXPECT_TRUE(east.Drain().empty()) << "only the North station sends during the ride";
}
