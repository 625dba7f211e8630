// SDL's video and an OpenGL window on it, for the pixel and picture tests and the
// benchmarks: made as the program's main window is (the pixels of the device's back buffer,
// which the renderer then draws into) or as SDL makes one (drawn offscreen, copied in at
// present). What cannot be set up throws testkit::SetUpFailed.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "kit/host/require.h"
#include "platform/window/main_window.h"

namespace gfx::gltest {

// SDL's video while it lives, on the video driver named ("x11"), or on SDL's choice.
class SdlVideo {
public:
    explicit SdlVideo(const char* driver = nullptr)
    {
        if (driver != nullptr)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        testkit::Require(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0, std::string("no display (") + SDL_GetError() + ")");
    }
    ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
};

class GlWindow {
public:
    GlWindow() = default;
    GlWindow(const char* title, int width, int height, bool deviceBackBuffer)
    {
        Open(title, width, height, deviceBackBuffer);
    }
    ~GlWindow() { Close(); }
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // A new window in place of the one before, at the screen's top left.
    void Open(const char* title, int width, int height, bool deviceBackBuffer)
    {
        OpenWith(title, width, height, [deviceBackBuffer] {
            if (deviceBackBuffer)
                window::AskForDeviceBackBuffer();
        });
    }
    // The same with the GL attributes `ask` sets.
    template <typename Ask>
    void OpenWith(const char* title, int width, int height, Ask ask)
    {
        if (!m_video)
            m_video.emplace();
        DestroyWindow();
        SDL_GL_ResetAttributes();
        ask();
        // Kept until the next window: the renderer's context is made with them too.
        m_window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL);
        testkit::Require(m_window != nullptr, std::string("no OpenGL window (") + SDL_GetError() + ")");
    }

    // Safe after an Open that failed part way; the GL attributes are SDL's own again.
    void Close()
    {
        DestroyWindow();
        SDL_GL_ResetAttributes();
        m_video.reset();
    }

    SDL_Window* Get() const { return m_window; }

private:
    void DestroyWindow()
    {
        if (m_window != nullptr)
            SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }

    std::optional<SdlVideo> m_video;
    SDL_Window* m_window = nullptr;
};

}  // namespace gfx::gltest
