// The event pump. The target list is the platform's own record of its live windows, like
// the window system's; targets come and go with the windows they stand for.
#include "platform/window/events.h"

#include <SDL.h>

#include "platform/net/udp_socket.h"

// After the project's headers: Xlib's macros (None, Bool) would rename their words.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <vector>

namespace window {
namespace {

std::vector<EventTarget*>& Targets()
{
    static std::vector<EventTarget*> targets;
    return targets;
}

struct ReleaseRecord {
    std::optional<MouseRelease> last;
    std::optional<std::uint32_t> pendingServerMs;  // of the X event SDL turns into the next release
};

ReleaseRecord& Releases()
{
    static ReleaseRecord record;
    return record;
}

// The window system's event comes just before the SDL event SDL makes of it.
void NoteWindowSystemEvent(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* message = event.syswm.msg;
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == ButtonRelease)
        Releases().pendingServerMs = std::uint32_t(message->msg.x11.event.xbutton.time);
#else
    (void)event;
#endif
}

void NoteRelease()
{
    ReleaseRecord& record = Releases();
    record.last = MouseRelease {std::chrono::steady_clock::now(), record.pendingServerMs};
    record.pendingServerMs.reset();
}

#if defined(SDL_VIDEO_DRIVER_X11)
Bool IsOurPropertyNote(Display* /*display*/, XEvent* event, XPointer arg)
{
    const auto* wanted = reinterpret_cast<const XPropertyEvent*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
                   event->xproperty.atom == wanted->atom
               ? True
               : False;
}
#endif

}  // namespace

std::optional<MouseRelease> LastButtonRelease()
{
    return Releases().last;
}

void RecordServerTimes(bool on)
{
    SDL_EventState(SDL_SYSWMEVENT, on ? SDL_ENABLE : SDL_DISABLE);
    Releases().pendingServerMs.reset();
}

std::optional<ServerClockReading> ReadServerClock(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    Display* display = info.info.x11.display;
    const Window target = info.info.x11.window;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(display, target, &attributes) == 0)
        return std::nullopt;
    // Appending nothing to a property of our own still makes the server stamp a
    // PropertyNotify with its clock; SDL's windows already listen for those.
    if ((attributes.your_event_mask & PropertyChangeMask) == 0)
        XSelectInput(display, target, attributes.your_event_mask | PropertyChangeMask);
    XPropertyEvent wanted {};
    wanted.window = target;
    wanted.atom = XInternAtom(display, "_KESTRANE_CLOCK", False);
    ServerClockReading reading;
    reading.before = std::chrono::steady_clock::now();
    XChangeProperty(display, target, wanted.atom, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XFlush(display);
    XEvent event {};
    constexpr int kLongestWaitMs = 200;
    const auto giveUp = reading.before + std::chrono::milliseconds(kLongestWaitMs);
    while (XCheckIfEvent(display, &event, IsOurPropertyNote, reinterpret_cast<XPointer>(&wanted)) == False) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return std::nullopt;
        pollfd connection {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 1);
    }
    reading.after = std::chrono::steady_clock::now();
    reading.serverMs = std::uint32_t(event.xproperty.time);
    return reading;
#else
    (void)window;
    return std::nullopt;
#endif
}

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
            if (event.type == SDL_SYSWMEVENT) {
                NoteWindowSystemEvent(event);
                continue;
            }
            if (event.type == SDL_MOUSEBUTTONUP)
                NoteRelease();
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
