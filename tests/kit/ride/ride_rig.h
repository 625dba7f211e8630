// What a whole ride needs without a display: an engine on the scripted adapter, scripted
// keyboard and mouse, the dialog's model, a data directory, and a counter that the event
// pump moves by a fixed step per frame. It wires the ride's module state and takes the
// world down again before the engine goes. Tests wrap it as testkit::RigTest<RideRig>.
#pragma once

#include <memory>

#include "kit/engine/scripted_engine.h"
#include "kit/host/require.h"
#include "kit/host/temp_dir.h"
#include "kit/input/scripted_input.h"
#include "platform/os/perf_counter.h"
#include "ride/mdlKes.h"
#include "stations/frmParam.h"
#include "ui/clsInput.h"

class RideRig {
public:
    RideRig()
    {
        scripted.engine.UseCounter(counter);
        scripted.engine.UseEventPump([this] { counter.AdvanceSeconds(step); });
        input.UseDevices([this] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); });
        testkit::Require(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)), "the scripted input does not initialise");
        scripted.Renderer().keepRecords = false;
        mdlKes::Engine = &scripted.engine;
        mdlKes::Input = &input;
        mdlKes::Param = &param;
        mdlKes::ApplicationDirectory = dir.Path();
        mdlKes::SettingsRecord = {};
        mdlKes::SettingsRecord.ScreenWidth = 1024;
        mdlKes::SettingsRecord.ScreenHeight = 768;
        mdlKes::SettingsRecord.ViewMode = 1;
    }
    // Before the members go: the world must go before the engine whose device it was made on.
    ~RideRig() { mdlKes::Reset(mdlKes::ResetScope::Everything); }

    void LoseKeyboard()
    {
        keyboard->LoseAcquisition();
        keyboard->RefuseAcquisition(true);
    }

    ScriptedEngine scripted;
    os::ManualCounter counter;
    double step = 0.01;  // seconds per frame
    std::shared_ptr<testkit::ScriptedKeyboard> keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    std::shared_ptr<testkit::ScriptedMouse> mouse = std::make_shared<testkit::ScriptedMouse>();
    clsInput input;
    frmParam param;
    TempDir dir;
};
