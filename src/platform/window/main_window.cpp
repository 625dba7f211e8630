// The main window on SDL and legacy GL. Painting puts back whatever context was current,
// so that an expose during the ride cannot steal the device's context.
#include "platform/window/main_window.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace window {

MainWindow::MainWindow(const std::string& caption, int width, int height, picture::Rgb background,
                       picture::Picture picture)
    : m_background(background), m_picture(std::move(picture))
{
    // The program reads its end signals itself (os::EndSignals); SDL would turn SIGINT and
    // SIGTERM into a quit event, which a window takes for its close button. Read as SDL
    // starts, so it holds for every later window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!m_gl.StartVideo())
        return;
    AskForDeviceBackBuffer();
    if (!m_gl.Open(caption, width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR))
        return;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    m_gl.CreateContext();
    if (previousContext != nullptr)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    RegisterTarget(*this);
}

MainWindow::~MainWindow()
{
    UnregisterTarget(*this);
}

void MainWindow::Show()
{
    if (m_gl.Handle() == nullptr)
        return;
    SDL_ShowWindow(m_gl.Handle());
    Paint();
}

unsigned int MainWindow::WindowId() const
{
    return m_gl.Handle() == nullptr ? 0 : SDL_GetWindowID(m_gl.Handle());
}

void MainWindow::HandleEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT)
        m_closeRequested = true;
    if (event.type != SDL_WINDOWEVENT)
        return;
    if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        m_closeRequested = true;
    if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN)
        Paint();
}

void MainWindow::Paint()
{
    // Once the device has taken the window over (full screen, or a windowed ride with the
    // device's context current on it), the window shows the device's frames.
    if (m_gl.Context() == nullptr || (SDL_GetWindowFlags(m_gl.Handle()) & SDL_WINDOW_FULLSCREEN) != 0)
        return;
    if (SDL_GL_GetCurrentWindow() == m_gl.Handle() && SDL_GL_GetCurrentContext() != m_gl.Context())
        return;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    if (SDL_GL_MakeCurrent(m_gl.Handle(), m_gl.Context()) != 0)
        return;

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_gl.Handle(), &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(m_background.r / 255.0f, m_background.g / 255.0f, m_background.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_picture.width > 0 && m_picture.height > 0 &&
        m_picture.rgba.size() == std::size_t(m_picture.width) * std::size_t(m_picture.height) * 4) {
        // The picture's first row is its top, GL's raster goes upwards: flip while drawing.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glRasterPos2i(0, 0);
        glPixelZoom(1.0f, -1.0f);
        glDrawPixels(m_picture.width, m_picture.height, GL_RGBA, GL_UNSIGNED_BYTE, m_picture.rgba.data());
        glPixelZoom(1.0f, 1.0f);
    }
    SDL_GL_SwapWindow(m_gl.Handle());

    if (previousContext != nullptr)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
}

void AskForDeviceBackBuffer()
{
    // Without these SDL asks for 16-bit depth and no alpha, and GLX hands out the deepest
    // depth buffer it has (32 bits on llvmpipe), which resolves near faces unlike 24 bits.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

void EndVideo()
{
    SDL_Quit();
}

}  // namespace window
