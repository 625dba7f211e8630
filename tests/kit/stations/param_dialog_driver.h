// The real program's set-up dialog driven under X: where its controls stand in the dialog's
// window (the view's own places, in twips), typing into a box, clicking a station's "Set",
// the network box and "Go", and the window's picture as the X server shows it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/host/files.h"
#include "kit/pictures/picture.h"
#include "kit/x/x_session.h"
#include "stations/frmParam_view.h"

namespace paramdialog {

using namespace std::chrono_literals;

// Places inside the network frame are relative to it.
inline const window::Place kFrame = stations::TwipsPlace(360, 2760, 6255, 3615);
inline const window::Place kNetworkBox = stations::TwipsPlace(360, 2400, 1455, 315);
inline const window::Place kGo = stations::TwipsPlace(7920, 5640, 1575, 495);

inline window::Place InFrame(window::Place p)
{
    return {kFrame.left + p.left, kFrame.top + p.top, p.width, p.height};
}

struct Station {
    window::Place addressBox;  // relative to the frame
    window::Place option;      // relative to the frame
    bool captionLeft;
};

// North, South, East, West.
inline const Station kStations[] = {
    {stations::TwipsPlace(2760, 480, 1060, 300), stations::TwipsPlace(2760, 860, 550, 195), true},
    {stations::TwipsPlace(2760, 2760, 1060, 300), stations::TwipsPlace(2760, 2500, 550, 195), true},
    {stations::TwipsPlace(4320, 1680, 1060, 300), stations::TwipsPlace(3600, 1800, 550, 195), true},
    {stations::TwipsPlace(960, 1680, 1060, 300), stations::TwipsPlace(2160, 1800, 550, 195), false},
};

inline void ClickCentre(const XDriver& x, const std::string& id, window::Place p)
{
    x.ClickAt(id, p.left + p.width / 2, p.top + p.height / 2);
}

// The option's circle, the only part that takes a click when the caption stands to its
// left. The default font is 13 pixels and the circle is as high as the font.
inline void ClickSet(const XDriver& x, const std::string& id, int station)
{
    constexpr int kCircle = 13;
    const Station& s = kStations[station];
    const window::Place p = InFrame(s.option);
    const int top = p.top + std::max(0, (p.height - kCircle) / 2);
    const int left = s.captionLeft ? p.left + std::max(0, p.width - kCircle) : p.left;
    x.ClickAt(id, left + kCircle / 2, top + kCircle / 2);
}

inline void ClickNetworkBox(const XDriver& x, const std::string& id)
{
    x.ClickAt(id, kNetworkBox.left + 8, kNetworkBox.top + kNetworkBox.height / 2);
}

// Replaces the box's text. Keys are held, not tapped: the widgets read key states once a frame.
inline void TypeAddress(const XDriver& x, const std::string& id, int station, const std::string& text)
{
    ClickCentre(x, id, InFrame(kStations[station].addressBox));
    x.Run("xdotool keydown ctrl keydown a");
    std::this_thread::sleep_for(200ms);
    x.Run("xdotool keyup a keyup ctrl");
    x.Run("xdotool type --delay 60 " + text);
    std::this_thread::sleep_for(200ms);
}

// The pointer off every control and a click on the bare dialog there, so that no widget
// shows itself hovered or still held from the last click.
inline void ParkPointer(const XDriver& x, const std::string& id)
{
    x.ClickAt(id, 4, 4);
}

// A binary PPM (P6) of 8 or 16 bits a channel as an opaque picture; false for anything else.
inline bool ReadPpm(const std::vector<std::uint8_t>& bytes, testkit::Picture& picture)
{
    std::size_t at = 0;
    auto number = [&]() -> long {
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
            ++at;
        long value = -1;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && value < 1'000'000)
            value = (value < 0 ? 0 : value * 10) + (bytes[at++] - '0');
        return value;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
        return false;
    at = 2;
    const long width = number(), height = number(), maxValue = number();
    if (width <= 0 || height <= 0 || maxValue <= 0 || maxValue > 65535 || at >= bytes.size())
        return false;
    ++at;  // the one white space before the samples
    const std::size_t sample = maxValue > 255 ? 2 : 1;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (bytes.size() - at < pixels * 3 * sample)
        return false;
    picture.width = int(width);
    picture.height = int(height);
    picture.argb.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t rgb = 0;
        for (std::size_t c = 0; c < 3; ++c, at += sample) {
            const std::uint32_t value = sample == 2 ? std::uint32_t(bytes[at] << 8 | bytes[at + 1]) : bytes[at];
            rgb = rgb << 8 | std::uint32_t(value * 255 / std::uint32_t(maxValue));
        }
        picture.argb[i] = 0xFF000000u | rgb;
    }
    return true;
}

// The window as the X server shows it (xwd, then netpbm's xwdtopnm), through `scratch`.
inline bool WindowPicture(const XDriver& x, const std::string& id, const std::filesystem::path& scratch,
                          testkit::Picture& picture)
{
    const std::filesystem::path file = scratch / "window.ppm";
    x.Run("xwd -id " + id + " -silent | xwdtopnm >'" + file.string() + "' 2>/dev/null");
    return ReadPpm(testkit::ReadBytes(file), picture);
}

// The window's picture once two in a row agree: the dialog has drawn what it was given.
inline bool SettledPicture(const XDriver& x, const std::string& id, const std::filesystem::path& scratch,
                           testkit::Picture& picture)
{
    testkit::Picture previous;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(150ms);
        if (!WindowPicture(x, id, scratch, picture))
            continue;
        if (previous.argb == picture.argb && picture.width > 0)
            return true;
        previous = picture;
    }
    return false;
}

}  // namespace paramdialog
