// Which of SDL's video drivers the windows may start on: the one the user named, or those
// whose display the environment names. SDL's own last resort, an offscreen driver that
// shows nothing, would leave the program running with no window anyone can see.
#pragma once

#include <string>

namespace window {

struct VideoDrivers {
    std::string names;    // SDL's driver list, in the order to try; empty: none to try
    std::string failure;  // what the user is told when none of them opens a display
};

// `asked` is the driver the user named (SDL_VIDEODRIVER), `x11Display` and `waylandDisplay`
// the displays the environment names (DISPLAY, WAYLAND_DISPLAY); each may be none or empty.
VideoDrivers ChooseVideoDrivers(const char* asked, const char* x11Display, const char* waylandDisplay);

// Starts SDL's video as ChooseVideoDrivers says for this process; on a failure, `failure`
// says why in words for the user. SDL counts the starts: each success needs its own quit.
bool StartVideo(std::string& failure);

}  // namespace window
