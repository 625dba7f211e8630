// The event pump. The target list is the platform's own record of its live windows, like
// the window system's; targets come and go with the windows they stand for.
#include "platform/window/events.h"

#include <SDL.h>

#include "platform/net/udp_socket.h"

#include <algorithm>
#include <vector>

namespace window {
namespace {

std::vector<EventTarget*>& Targets()
{
    static std::vector<EventTarget*> targets;
    return targets;
}

}  // namespace

void RegisterTarget(EventTarget& target)
{
    auto& targets = Targets();
    if (std::find(targets.begin(), targets.end(), &target) == targets.end())
        targets.push_back(&target);
}

void UnregisterTarget(const EventTarget& target)
{
    auto& targets = Targets();
    targets.erase(std::remove(targets.begin(), targets.end(), &target), targets.end());
}

unsigned int EventWindowId(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

bool DoEvents()
{
    bool any = false;
    // Without the video subsystem there are no windows and so no window events.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            any = true;
            const unsigned int id = EventWindowId(event);
            // A copy: a handler may close a window, which then unregisters.
            const std::vector<EventTarget*> targets = Targets();
            for (EventTarget* target : targets) {
                const auto& live = Targets();
                if (std::find(live.begin(), live.end(), target) == live.end())
                    continue;
                if (id == 0 || target->WindowId() == id)
                    target->HandleEvent(event);
            }
        }
    }
    return net::PollOpenSockets() > 0 || any;
}

void WaitForEvents(int timeoutMs)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_Delay(Uint32(timeoutMs));
        return;
    }
    // Given no event to fill, SDL leaves the one that came in the queue for DoEvents.
    SDL_WaitEventTimeout(nullptr, timeoutMs);
}

}  // namespace window
