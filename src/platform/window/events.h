// The event pump: the one place where window events run. Windows that want their events
// register here; after the window events, every open UDP socket delivers its arrivals.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

union SDL_Event;
struct SDL_Window;

namespace window {

// A window that handles its own events (the dialog's widget window, the main window).
class EventTarget {
public:
    virtual ~EventTarget() = default;
    // The SDL id of the window; events of other windows do not reach it.
    virtual unsigned int WindowId() const = 0;
    virtual void HandleEvent(const SDL_Event& event) = 0;
};

// A registered target must unregister before it is destroyed.
void RegisterTarget(EventTarget& target);
void UnregisterTarget(const EventTarget& target);

// Runs all pending window events, then the arrivals of the open sockets; whether there
// was any of either.
bool DoEvents();

// Sleeps until a window event is pending or `timeoutMs` have passed, whichever is first.
// The sockets' arrivals do not wake it: a caller that waits for them too waits in turns.
void WaitForEvents(int timeoutMs);

// The last mouse button release the pump ran: when the pump took it from the window
// system, and the system's own timestamp of it (the X server's milliseconds) when the
// pump was told it. The timestamps come only while RecordServerTimes is on.
struct MouseRelease {
    std::chrono::steady_clock::time_point seen;
    std::optional<std::uint32_t> serverMs;
};
std::optional<MouseRelease> LastButtonRelease();
// Asks SDL for the window system's own events (off again with false), for their timestamps.
void RecordServerTimes(bool on);

// The X server's clock, read by a round trip on the window: its milliseconds and the
// steady clock just before and after. None off X11 or when the server does not answer.
struct ServerClockReading {
    std::uint32_t serverMs = 0;
    std::chrono::steady_clock::time_point before;
    std::chrono::steady_clock::time_point after;
};
std::optional<ServerClockReading> ReadServerClock(SDL_Window* window);

// The window an event belongs to; 0 for events of no window (quit, device changes).
unsigned int EventWindowId(const SDL_Event& event);

}  // namespace window
