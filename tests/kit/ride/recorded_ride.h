// A whole ride on a RideRig, recorded frame by frame for the ride's unit tests: key scripts,
// a run of RunGame that keeps what each drawn frame showed, and a small city written into
// the rig's data directory. Free of GoogleTest: a city that cannot be written throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/files.h"
#include "kit/host/require.h"
#include "kit/input/scripted_input.h"
#include "kit/pictures/bmp_fixture.h"
#include "kit/ride/ride_rig.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/input/input_devices.h"
#include "platform/os/bool16.h"
#include "ride/RunGame.h"
#include "ride/mdlKes.h"
#include "ride/ride_state.h"
#include "ride/status_overlay.h"

// Engine on the scripted adapter, scripted keyboard, a clock that moves a fixed step in
// every RenderStart, and an application directory of its own. A ride that the script does
// not end is stopped by losing the keyboard after `frameCap` frames.
class RecordedRide : public RideRig {
public:
    using Keys = std::vector<std::uint8_t>;

    // What a test looks at after each drawn frame.
    struct FrameRecord {
        float speed = 0.0f;
        std::int32_t keyRepeatCount = 0;
        bool prompt = false;
        std::string statusLine;
        std::string memoryLine;
        D3DVECTOR camPos {};
        D3DVECTOR camDest {};
        D3DVECTOR cameraPos {};  // what the camera was given this frame
        D3DVECTOR riderPos {};
        D3DVECTOR riderDir {};
        D3DVECTOR riderDirV {};
    };

    RecordedRide() { mdlKes::Random.Seed(1.0f); }

    // One keyboard state a frame, the keys of each entry held; then nothing is held.
    void Script(const std::vector<Keys>& script)
    {
        for (const Keys& keys : script) {
            input::KeyboardState state {};
            for (std::uint8_t code : keys)
                state[code] = input::kKeyDown;
            keyboard->QueueState(state);
        }
        keyboard->QueueKeys({});
    }

    void RideAlong()
    {
        const ride::FrameObserver afterFrame = [this](const ride::RideState& state,
                                                      const ride::StatusOverlay& overlay) {
            FrameRecord r;
            r.speed = mdlKes::SettingsRecord.Speed;
            r.keyRepeatCount = state.KeyRepeatCount;
            r.prompt = IsTrue(state.QuitPrompt);
            r.statusLine = overlay.StatusLine();
            r.memoryLine = overlay.MemoryLine();
            r.camPos = state.CamPos;
            r.camDest = state.CamDest;
            r.cameraPos = state.ViewCamera.Pos();
            if (!mdlKes::Players.empty() && mdlKes::Players[0]) {
                r.riderPos = mdlKes::Players[0]->PosProp();
                r.riderDir = mdlKes::Players[0]->DirProp();
                r.riderDirV = mdlKes::Players[0]->DirPropV();
            }
            frames.push_back(r);
            if (onFrame)
                onFrame(int(frames.size()));
            if (int(frames.size()) >= frameCap)
                LoseKeyboard();
        };
        RunGame(afterFrame, endRequested);
    }

    // Readies the rig for one more ride, as for the next row of a table: no frames recorded
    // and a new keyboard with nothing queued. False when the input does not take it.
    bool FreshRide()
    {
        frames.clear();
        keyboard = std::make_shared<testkit::ScriptedKeyboard>();
        return IsTrue(input.Initialize(nullptr, kTrue16, kTrue16));
    }

    // Ended through the teardown: the rider is gone.
    static bool TornDown() { return !mdlKes::Players.empty() && !mdlKes::Players[0]; }

    std::filesystem::path City() const { return dir.Path() / "3d-city"; }

    // A city with the two meshes (the quad of tests/fixtures, found from KESTRANE_SOURCE_DIR)
    // and the given map list and texture files.
    void MakeCity(const std::string& mapList, const std::vector<std::string>& textures) const
    {
        std::filesystem::create_directories(City());
        const std::filesystem::path quad = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x";
        std::filesystem::copy_file(quad, City() / "SKY1.x");
        std::filesystem::copy_file(quad, City() / "_ROCK_H.x");
        testkit::Require(testkit::WriteText(City() / "MAPLST.TXT", mapList), "the map list cannot be written");
        const auto bmp = bmp_fixture::TrueColour(2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        for (const std::string& name : textures)
            testkit::Require(testkit::WriteBytes(City() / name, bmp), "the texture " + name + " cannot be written");
    }

    int frameCap = 30;
    std::function<void(int)> onFrame;
    std::function<bool()> endRequested;  // none: no end is asked from outside
    std::vector<FrameRecord> frames;
};
