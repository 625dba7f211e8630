// The run loop: set-up, the restart block, the frame steps in their fixed order, the quit
// keys and the teardown. The state of one ride lives in a RideSession on RunGame's stack.
#include "ride/RunGame.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/station_mode.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "layout/ride_layout.h"
#include "platform/gfx/device/device.h"
#include "platform/input/key_codes.h"
#include "platform/os/app_directory.h"
#include "platform/os/speed_work.h"
#include "platform/os/startup_times.h"
#include "protocol/state_message.h"
#include "ride/guarded_step.h"
#include "ride/mdlKes.h"
#include "ride/rider_controls.h"
#include "ride/snapshot.h"
#include "ride/status_overlay.h"
#include "ride/view_modes.h"
#include "ride/world_loading.h"
#include "settings/file_places.h"
#include "stations/frmParam.h"
#include "stations/state_link.h"
#include "ui/clsInput.h"

namespace {

using ride::Guarded;
using ride::Need;

constexpr float kStatusInterval = 0.5f;  // seconds between status line rebuilds

enum class FrameEnd {
    Next,
    Restart,
    RideEnded,
    KeyboardLost
};

class RideSession {
public:
    RideSession(const ride::FrameObserver& afterFrame, const std::function<bool()>& endRequested,
                os::StartupClock* startup, ride::WorldMeshLoad* meshes)
        : m_afterFrame(afterFrame), m_endRequested(endRequested), m_startup(startup), m_startedMeshes(meshes),
          m_numbers(os::NumberText::FromEnvironment()), m_overlay(m_numbers)
    { }

    void Run();

private:
    bool SetUp();
    void RestartRide();
    FrameEnd Frame();
    void TakeFrameTime();
    FrameEnd ReadKeys();
    bool EndRequested() const;
    FrameEnd QuitKeys();
    void PlaceTheCamera();
    void DrawScene();
    void FinishFrame();
    void WriteSnapshot();
    void FinishSnapshots();
    void Teardown();
    // A part of the frame, timed as a start-up step in the first frame when a clock asks.
    template <typename Part>
    void StartupPart(const char* step, Part part);

    static Player& Rider() { return Need(mdlKes::Players.at(std::size_t(mdlKes::ActivePlayer)).get()); }

    const ride::FrameObserver& m_afterFrame;
    const std::function<bool()>& m_endRequested;
    os::StartupClock* m_startup;           // none, or told when the first frame is shown
    ride::WorldMeshLoad* m_startedMeshes;  // none, or the world's meshes started before the ride
    os::NumberText m_numbers;              // the regional number text of the state message
    ride::RideState m_state;
    ride::StatusOverlay m_overlay;
    std::string m_typedText;  // what the keyboard read appends typed text to; not used
    FilePlaces m_places;      // zz.bmp's place: the data directory, or the user's when it is read-only
    std::optional<ride::Snapshots> m_snapshots;
    // The city's meshes as the scene draws them; kept so that a frame does not allocate.
    struct CityMesh {
        cls3dObject* mesh;
        std::int32_t opaqueSubsets;
    };
    std::vector<CityMesh> m_cityMeshes;
    SharedOcclusion m_cityOcclusion;
};

template <typename Part>
void RideSession::StartupPart(const char* step, Part part)
{
    if (m_startup == nullptr || !m_startup->Wanted() || m_state.FramesDrawn != 0) {
        part();
        return;
    }
    os::StartupStep timed(step);
    part();
}

void RideSession::Run()
{
    if (!SetUp())
        return;
    for (;;) {
        RestartRide();
        FrameEnd end = FrameEnd::Next;
        while (end == FrameEnd::Next)
            end = Frame();
        if (end == FrameEnd::Restart)
            continue;
        FinishSnapshots();
        if (end == FrameEnd::RideEnded)
            Teardown();
        return;
    }
}

bool RideSession::SetUp()
{
    Guarded([&] {
        if (mdlKes::ApplicationDirectory.empty())
            mdlKes::ApplicationDirectory = os::ApplicationDirectory();
        m_places = FindFilePlaces(mdlKes::ApplicationDirectory);
        // The user's directory is made on the first snapshot; the data directory never is.
        m_snapshots.emplace(m_places.snapshot, m_places.snapshot != m_places.data);
    });
    Guarded([] { StationMode = Need(mdlKes::Param).sMode_P; });
    Guarded([] {
        mdlKes::Players.clear();
        mdlKes::Players.push_back(std::make_unique<Player>());
    });
    Guarded([] {
        mdlKes::SceneObjects.clear();
        mdlKes::SceneObjects.resize(mdlKes::kSceneObjectCount);
        for (auto& row : mdlKes::GridObjects)
            for (auto& cell : row)
                cell.reset();
        mdlKes::TileObjects.clear();
    });
    // The textures load on worker threads, and the mesh files are parsed on one (unless
    // that began before the ride), while the overlay and the rider are set up; the meshes
    // read only the table's names, when they are made.
    std::optional<ride::TextureTableLoad> textures;
    Guarded([&] {
        os::StartupStep step("textures");
        textures.emplace(mdlKes::ApplicationDirectory);
    });
    std::optional<ride::WorldMeshLoad> ownMeshes;
    ride::WorldMeshLoad* meshes = m_startedMeshes;
    Guarded([&] {
        if (meshes == nullptr)
            meshes = &ownMeshes.emplace(mdlKes::ApplicationDirectory);
    });
    Guarded([&] {
        os::StartupStep step("overlay");
        m_overlay.SetUp();
    });
    Guarded([] {
        if (mdlKes::SettingsRecord.Anisotropic != 0)
            Need(mdlKes::Engine).SetAnisotropicState(kTrue16);
    });
    Bool16 riderReady = kFalse16;
    Guarded([&] { riderReady = ride::InitializeRider(Need(mdlKes::Players.at(0).get())); });
    if (!IsTrue(riderReady))
        return false;
    Guarded([&] {
        os::StartupStep step("meshes");
        if (meshes)
            meshes->Wait();
    });
    Guarded([&] {
        os::StartupStep step("textures-wait");
        if (textures)
            textures->Wait();
    });
    Guarded([] { ride::SetWorldLights(Need(mdlKes::Engine)); });
    m_state.KeyRepeatCount = 0;
    return true;
}

// Speed, KeyRepeatCount and the camera placement carry over a restart.
void RideSession::RestartRide()
{
    Guarded([] {
        Player& rider = Need(mdlKes::Players.at(0).get());
        rider.Reset();
        rider.GeneratePos();
    });
    m_state.FrameCount = 0;
    m_state.FrameTimeSum = 0.0f;
    m_state.EscDown = kFalse16;
    m_state.EnterDown = kFalse16;
    mdlKes::RideOver = kFalse16;
    m_state.QuitPrompt = kFalse16;
    Guarded([] { Need(mdlKes::Engine).SetLookDistance(layout::kFarPlane, 0.7853982f); });
    Guarded([] { Need(mdlKes::Engine).StartTimer(); });
}

FrameEnd RideSession::Frame()
{
    Guarded([&] { m_state.ReceivedText.assign(Need(mdlKes::Param).sDATA_P); });
    TakeFrameTime();
    Guarded([] { Need(mdlKes::Input).ReadMouse(); });
    if (ReadKeys() == FrameEnd::KeyboardLost)
        return FrameEnd::KeyboardLost;
    // Ahead of the keys: a held R would restart the ride in every frame and never get here.
    if (EndRequested())
        return FrameEnd::RideEnded;
    Player* rider = nullptr;
    Guarded([&] { rider = &Rider(); });
    ride::ControlOutcome controls = ride::ControlOutcome::Continue;
    Guarded([&] { controls = ride::ApplyKeyActions(m_state, rider, mdlKes::SettingsRecord.Speed); });
    if (controls == ride::ControlOutcome::Restart)
        return FrameEnd::Restart;
    if (QuitKeys() == FrameEnd::RideEnded)
        return FrameEnd::RideEnded;
    Guarded([&] { UpdateRideState(m_state.FrameTime); });
    Guarded([&] { PlaceTheCamera(); });
    // The first frame's draws upload the meshes and build what the driver draws them with.
    StartupPart("first-scene", [&] { DrawScene(); });
    FinishFrame();
    return FrameEnd::Next;
}

void RideSession::TakeFrameTime()
{
    Guarded([&] { m_state.FrameTime = Need(mdlKes::Engine).GetRelTimeDiff(); });
    m_state.FrameTimeSum = m_state.FrameTimeSum + m_state.FrameTime;
    Guarded([&] {
        if (!(m_state.FrameTimeSum >= kStatusInterval))
            return;
        ride::StatusFigures figures;
        figures.frameCount = m_state.FrameCount;
        figures.frameTimeSum = m_state.FrameTimeSum;
        figures.position = Need(mdlKes::Players.at(0).get()).POSX();
        figures.speed = mdlKes::SettingsRecord.Speed;
        figures.viewMode = mdlKes::SettingsRecord.ViewMode;
        figures.firstFrameOver = m_state.FirstFrameOver;
        m_overlay.RebuildStatusLine(figures);
        m_state.FrameTimeSum = 0.0f;
        m_state.FrameCount = 0;
    });
    Guarded([&] {
        if (__builtin_add_overflow(m_state.FrameCount, 1, &m_state.FrameCount))
            throw std::overflow_error("frame count");
    });
}

FrameEnd RideSession::ReadKeys()
{
    const std::uint8_t* keys = nullptr;
    Guarded([&] {
        m_typedText.clear();
        keys = Need(mdlKes::Input).ReadKeyboard(m_typedText);
    });
    // No key state: the keyboard was lost for good (or there is none to read).
    if (!keys)
        return FrameEnd::KeyboardLost;
    std::copy(keys, keys + m_state.Keys.size(), m_state.Keys.begin());
    return FrameEnd::Next;
}

bool RideSession::EndRequested() const
{
    bool requested = false;
    Guarded([&] { requested = m_endRequested && m_endRequested(); });
    return requested;
}

FrameEnd RideSession::QuitKeys()
{
    const auto& keys = m_state.Keys;
    // The prompt toggles when Esc is released.
    if (keys[DIK_ESCAPE] != 0) {
        m_state.EscDown = kTrue16;
    } else if (IsTrue(m_state.EscDown)) {
        m_state.QuitPrompt = ToBool16(!IsTrue(m_state.QuitPrompt));
        m_state.EscDown = kFalse16;
    }
    if (keys[DIK_RETURN] != 0 || keys[DIK_NUMPADENTER] != 0) {
        m_state.EnterDown = kTrue16;
        return FrameEnd::Next;
    }
    if (!IsTrue(m_state.EnterDown))
        return FrameEnd::Next;
    if (IsTrue(m_state.QuitPrompt) || IsTrue(mdlKes::RideOver))
        return FrameEnd::RideEnded;
    m_state.EnterDown = kFalse16;
    return FrameEnd::Next;
}

void RideSession::PlaceTheCamera()
{
    const Player& rider = Rider();
    const D3DVECTOR position = rider.PosProp();
    m_state.ViewCamera.Pos(m_state.CamPos);
    m_state.ViewCamera.Dest(m_state.CamDest);
    const D3DVECTOR view = rider.DirPropV();
    PlaceCamera(position, view, m_state.CamPos, m_state.CamDest);
}

void RideSession::DrawScene()
{
    const std::int32_t viewMode = mdlKes::SettingsRecord.ViewMode;
    Guarded([] { Need(mdlKes::Engine).RenderStart(MakeVector2(0, 0), MakeVector2(0, 0)); });
    Guarded([] {
        const Bool16 blendedShadow = ToBool16(mdlKes::SettingsRecord.ShadowMode == 2);
        Need(mdlKes::Engine).RenderClear(kTrue16, MakeColor(0, 0, 0), kTrue16, blendedShadow);
    });
    Guarded([&] {
        Camera& camera = m_state.ViewCamera;
        if (IsTrue(camera.IsAngleBlended()) && (viewMode <= 3 || viewMode >= 6))
            Need(mdlKes::Engine).SetLookDistance(50000.0f, camera.GetAngle());
        camera.DoEventsX(m_state.FrameTime);
        camera.SetCamera();
    });
    Guarded([] {
        cls3dEngine& engine = Need(mdlKes::Engine);
        engine.SetZState(kTrue16, kTrue16);
        engine.SetSpecularState(kTrue16);
        engine.SetGlobalLight(MakeColor(192, 192, 192));
    });
    // The city's meshes in their order, the rock first, each with its opaque subsets first:
    // those before its first blended one.
    m_cityMeshes.clear();
    Guarded([&] { m_cityMeshes.push_back({&Need(Need(mdlKes::GridObjects[0][0].get()).Mesh()), 0}); });
    for (const std::unique_ptr<KesObject>& tile : mdlKes::TileObjects)
        Guarded([&] { m_cityMeshes.push_back({&Need(Need(tile.get()).Mesh()), 0}); });
    for (CityMesh& city : m_cityMeshes)
        Guarded([&] { city.opaqueSubsets = city.mesh->FirstBlendedSubset(); });
    // The opaque subsets share what they find hiding: the walls of the tile the rider is
    // on hide most of the tiles behind them.
    const auto opaque = [&] {
        for (const CityMesh& city : m_cityMeshes)
            Guarded([&] { city.mesh->RenderSubsets(0, city.opaqueSubsets, &m_cityOcclusion); });
    };
    const auto blended = [&] {
        for (const CityMesh& city : m_cityMeshes)
            Guarded([&] { city.mesh->RenderSubsets(city.opaqueSubsets, city.mesh->MaterialCount); });
    };
    const auto sky = [] { Guarded([] { Need(mdlKes::SceneObjects.at(0).get()).Render(); }); };
    if (os::SpeedWorkWanted()) {
        // The sky after the city's opaque subsets: it lies behind every one of them, so only
        // the pixels no building or street covers are shaded for it. The blended subsets
        // still come after the sky, as they always did.
        opaque();
        sky();
        blended();
    } else {
        // The order of the plain way: the sky, then the whole city.
        sky();
        opaque();
        blended();
    }
    Guarded([&] {
        frmParam& dialog = Need(mdlKes::Param);
        if (!ShouldSendStateMessage(dialog, StationMode))
            return;
        const Player& rider = Rider();
        SendStateMessage(
            dialog, FormatStateMessage(mdlKes::SettingsRecord.Speed, rider.PosProp(), rider.DirPropV(), m_numbers));
        if (m_startup != nullptr)
            m_startup->FirstMessageSent();
    });
    Guarded([&] { Rider().DoEventsX(m_state.FrameTime, mdlKes::SettingsRecord.Speed, m_state.ReceivedText); });
}

void RideSession::FinishFrame()
{
    StartupPart("first-overlay", [&] {
        Guarded([&] { m_overlay.DrawLines(); });
        Guarded([&] {
            if (IsTrue(m_state.QuitPrompt))
                m_overlay.DrawPrompt(mdlKes::SettingsRecord.ScreenWidth, mdlKes::SettingsRecord.ScreenHeight);
        });
    });
    Guarded([&] {
        if (__builtin_add_overflow(m_state.KeyRepeatCount, 1, &m_state.KeyRepeatCount))
            throw std::overflow_error("key repeat count");
    });
    Guarded([] { Need(mdlKes::Engine).RenderEnd(); });
    // Read before the show: the back buffer holds the frame with its overlay.
    Guarded([&] { WriteSnapshot(); });
    StartupPart("first-present", [] { Guarded([] { Need(mdlKes::Engine).RenderShow(); }); });
    if (m_startup != nullptr)
        m_startup->FirstFrameShown();
    m_state.FirstFrameOver = true;
    ++m_state.FramesDrawn;
    Guarded([&] {
        if (m_afterFrame)
            m_afterFrame(m_state, m_overlay);
    });
}

void RideSession::WriteSnapshot()
{
    const bool requested = m_state.SnapshotRequested;
    m_state.SnapshotRequested = false;
    if (m_snapshots)
        m_snapshots->AfterFrame(Need(Device), requested);
}

// Every exit of the ride but a restart: the last snapshot asked for is still written.
void RideSession::FinishSnapshots()
{
    Guarded([&] {
        if (m_snapshots)
            m_snapshots->Finish(Need(Device));
    });
}

void RideSession::Teardown()
{
    Guarded([] { mdlKes::Reset(mdlKes::ResetScope::RideEnd); });
}

}  // namespace

void RunGame()
{
    RunGame(ride::FrameObserver {});
}

void RunGame(const ride::FrameObserver& afterFrame, const std::function<bool()>& endRequested,
             os::StartupClock* startup, ride::WorldMeshLoad* meshes)
{
    try {
        RideSession session(afterFrame, endRequested, startup, meshes);
        session.Run();
    } catch (...) {
        // Only the session's own construction can get here; the ride then never starts.
    }
}

void UpdateRideState(float /*FrameTime*/)
{
    mdlKes::RideOver = kTrue16;
}
