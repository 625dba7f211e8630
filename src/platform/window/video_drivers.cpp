// The choice of SDL's video driver. A driver the user named is taken as it is; otherwise
// X11 comes first, as SDL itself orders them, and Wayland is tried only where a Wayland
// display is named, so that libwayland does not complain of a session that has none.
#include "platform/window/video_drivers.h"

#include <SDL.h>

#include <cstdlib>

namespace window {
namespace {

bool Named(const char* text)
{
    return text != nullptr && *text != '\0';
}

std::string Quoted(const char* text)
{
    return std::string("\"") + text + "\"";
}

}  // namespace

VideoDrivers ChooseVideoDrivers(const char* asked, const char* x11Display, const char* waylandDisplay)
{
    if (Named(asked))
        return {asked, "cannot open a display with the video driver " + Quoted(asked)};
    const bool x11 = Named(x11Display);
    const bool wayland = Named(waylandDisplay);
    if (x11 && wayland)
        return {"x11,wayland",
                "cannot open the display " + Quoted(x11Display) + " nor the Wayland display " + Quoted(waylandDisplay)};
    if (x11)
        return {"x11", "cannot open the display " + Quoted(x11Display)};
    if (wayland)
        return {"wayland", "cannot open the Wayland display " + Quoted(waylandDisplay)};
    return {"", "cannot open a display: DISPLAY is not set"};
}

bool StartVideo(std::string& failure)
{
    // A start after the first one only counts: the driver is chosen already.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const VideoDrivers drivers = ChooseVideoDrivers(asked, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (drivers.names.empty()) {
        failure = drivers.failure;
        return false;
    }
    const bool ours = !Named(asked);
    if (ours)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.names.c_str());
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The user's driver is reported with SDL's reason: it may exist and still fail.
    if (!started)
        failure = ours ? drivers.failure : drivers.failure + ": " + SDL_GetError();
    if (ours)
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

}  // namespace window
