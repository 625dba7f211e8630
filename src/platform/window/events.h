// The event pump: the one place where window events run. Windows that want their events
// register here; after the window events, every open UDP socket delivers its arrivals.
#pragma once

union SDL_Event;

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

// The window an event belongs to; 0 for events of no window (quit, device changes).
unsigned int EventWindowId(const SDL_Event& event);

}  // namespace window
