// Pictures of the ride from fixed camera poses, for sweeps that draw the same poses twice
// (the speed work on and off) and compare them: the rider put where a pose says through a
// station message and the view keys' turns, the ride's own camera placement for the pose's
// view mode, and a picture compared pixel by pixel. Free of GoogleTest: what fails throws
// testkit::SetUpFailed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/Player.h"
#include "actors/station_mode.h"
#include "kit/ride/ride_session.h"
#include "platform/os/number_text.h"
#include "platform/os/speed_work.h"
#include "protocol/state_message.h"

namespace posesweep {

using testkit::Picture;

// Where the rider stands and looks, in rider axes (x, y on the ground, z up), and the view
// mode that places the camera from there.
struct Pose {
    float x, y, height;
    // Degrees from +y towards -x, as the view's left turn goes. Rounded to the view keys'
    // 4-degree steps when the pose is pitched.
    float heading;
    int pitchSteps;  // the view's turns up (+) or down (-), 4 degrees each
    int viewMode;
};

// Puts the rider at the pose: position and level view as a South station takes them from a
// message (it turns the received view half round), then the view keys' turns up or down
// and, for a pitched pose, about the vertical.
inline void PlaceRider(Player& rider, const Pose& pose)
{
    constexpr double kDegrees = 3.14159265358979323846 / 180.0;
    const bool pitched = pose.pitchSteps != 0;
    const double level = pitched ? 0.0 : double(pose.heading) * kDegrees;
    const D3DVECTOR sent {float(std::sin(level)), float(-std::cos(level)), 0.0f};
    const std::string station = StationMode;
    StationMode = "S";
    rider.DoEventsX(0.0f, 0.0f,
                    FormatStateMessage(0.0f, {pose.x, pose.y, pose.height}, sent, os::NumberText::FromEnvironment()));
    StationMode = station;
    for (int k = 0; k < std::abs(pose.pitchSteps); ++k)
        rider.ChangeDirHV(pose.pitchSteps > 0 ? 0 : 1);
    if (!pitched)
        return;
    const long turns = std::lround(pose.heading / 4.0f);
    for (long k = 0; k < std::labs(turns); ++k)
        rider.ChangeDirV(turns > 0 ? 0 : 1);
}

// A ride through the real OpenGL renderer, as ridetest::RideSession makes it, that shows
// one pose per frame. The ride places its camera from the rider a frame after it moved and
// draws from it a frame later: a pose placed after frame n is the picture of frame n + 2.
class PoseRide : public ridetest::GlRideWindow {
public:
    void Open(int width, int height, bool deviceBackBuffer)
    {
        GlRideWindow::Open("kestrane pose sweep", width, height, deviceBackBuffer);
    }

    // One picture per pose, in the order given, of the world under `applicationDirectory`.
    std::vector<Picture> Ride(const std::vector<Pose>& poses, const std::filesystem::path& applicationDirectory)
    {
        testkit::Require(!poses.empty(), "a pose ride needs a pose");
        ridetest::RideInputs inputs(m_engine, applicationDirectory, m_width, m_height);
        mdlKes::SettingsRecord.ViewMode = poses.front().viewMode;
        const int count = int(poses.size());
        std::vector<Picture> pictures(poses.size());
        int unread = 0;
        RunGame([&](const ride::RideState& state, const ride::StatusOverlay&) {
            const int placed = state.FramesDrawn - kFirstPlaced;
            const int shown = placed - 2;
            if (shown >= 0 && shown < count) {
                Picture& picture = pictures[std::size_t(shown)];
                if (!Device || !Device->ReadBackBuffer(picture.argb, picture.width, picture.height))
                    ++unread;
            }
            if (placed >= 0 && placed < count) {
                PlaceRider(*mdlKes::Players.at(0), poses[std::size_t(placed)]);
                mdlKes::SettingsRecord.ViewMode = poses[std::size_t(placed)].viewMode;
            }
            if (shown >= count - 1)
                inputs.LoseKeyboard();
        });
        testkit::Require(unread == 0, std::to_string(unread) + " pose pictures do not read back from the device");
        const bool whole = std::all_of(pictures.begin(), pictures.end(),
                                       [&](const Picture& p) { return p.width == m_width && p.height == m_height; });
        testkit::Require(whole, "the ride ended before its last pose");
        return pictures;
    }

private:
    // The first frame shows only the overlay; from the second on the world is drawn.
    static constexpr int kFirstPlaced = 2;
};

// The poses drawn with the speed work on or off: the switch is set before the engine is
// made and stays until it has gone.
inline std::vector<Picture> RideWithSpeedWork(bool speedWork, int width, int height, const std::vector<Pose>& poses,
                                              const std::filesystem::path& applicationDirectory)
{
    const os::SpeedWorkOverride wanted(speedWork);
    PoseRide ride;
    struct Closer {
        PoseRide& ride;
        ~Closer() { ride.Close(); }
    } closer {ride};
    ride.Open(width, height, true);
    return ride.Ride(poses, applicationDirectory);
}

// How two pictures of one size differ: pixels with a channel more than `level` apart, and
// the largest difference of a channel, over every row but [skipTop, skipBottom).
struct Difference {
    std::size_t pixels = 0;
    int largest = 0;
    int firstX = -1, firstY = -1;
    Picture map;  // white where a pixel differs
};

inline Difference Compare(const Picture& a, const Picture& b, int skipTop, int skipBottom, int level = 1)
{
    Difference d;
    testkit::Require(a.width == b.width && a.height == b.height && a.argb.size() == b.argb.size(),
                     "pictures of different sizes");
    d.map = a;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(a.width) + std::size_t(x);
            d.map.argb[i] = 0xFF000000u;
            if (y >= skipTop && y < skipBottom)
                continue;
            int channel = 0;
            for (int shift : {0, 8, 16})
                channel =
                    std::max(channel, std::abs(int((a.argb[i] >> shift) & 0xFF) - int((b.argb[i] >> shift) & 0xFF)));
            d.largest = std::max(d.largest, channel);
            if (channel <= level)
                continue;
            d.map.argb[i] = 0xFFFFFFFFu;
            if (d.pixels++ == 0) {
                d.firstX = x;
                d.firstY = y;
            }
        }
    return d;
}

}  // namespace posesweep
