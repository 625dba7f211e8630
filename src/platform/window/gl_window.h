// GlWindow: an SDL window with a GL context of its own and SDL's video started for it, as
// the main window and each form hold one. What was made is given back in reverse order,
// whichever step of the making stopped.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace window {

class GlWindow {
public:
    GlWindow() = default;
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // The steps, in this order; each is false when the system refused it. Video starts on
    // a driver with a display to show on (video_drivers.h), never silently on none.
    bool StartVideo();
    // An OpenGL window, hidden and centred; `flags` are any further SDL window flags.
    bool Open(const std::string& title, int width, int height, std::uint32_t flags);
    // SDL makes the new context current on the window.
    bool CreateContext();

    SDL_Window* Handle() const { return m_window; }
    void* Context() const { return m_context; }
    // Why the step that failed failed, in words for the user; empty while none has.
    const std::string& Failure() const { return m_failure; }

private:
    bool m_videoStarted = false;
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    std::string m_failure;
};

}  // namespace window
