// The program's first window: borderless, not in the task bar, centred, painted with GL
// in one colour with a picture at its top-left. Later the device takes it over, full
// screen, with its own GL context; from then on this one no longer paints.
#pragma once

#include <string>

#include "platform/picture/picture.h"
#include "platform/window/events.h"
#include "platform/window/gl_window.h"

struct SDL_Window;

namespace window {

// The OpenGL windows made after this have the pixels of the 3D device's usual back buffer
// (8-bit RGBA, 24-bit depth, 8-bit stencil), so that the device can draw into the window
// itself. Video must be started; a window made before keeps its pixels.
void AskForDeviceBackBuffer();

class MainWindow final : public EventTarget {
public:
    // Made hidden; Handle() is none when the window system refused it, and Failure() says why.
    MainWindow(const std::string& caption, int width, int height, picture::Rgb background, picture::Picture picture);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void Show();
    SDL_Window* Handle() const { return m_gl.Handle(); }
    const std::string& Failure() const { return m_gl.Failure(); }
    // The window system asked to close the window (its close button, Alt+F4, a quit of
    // the session) since it was made.
    bool CloseRequested() const { return m_closeRequested; }

    unsigned int WindowId() const override;
    void HandleEvent(const SDL_Event& event) override;

private:
    void Paint();

    GlWindow m_gl;
    picture::Rgb m_background;
    picture::Picture m_picture;
    bool m_closeRequested = false;
};

// Stops the windowing library as the program ends: the desktop's display mode comes back,
// which an exit with the library still running would not give on every X server.
void EndVideo();

}  // namespace window
