// The window and its context on SDL. SDL counts the starts of its video: each window quits
// the one it made, and the library stays up while another window still holds one.
#include "platform/window/gl_window.h"

#include <SDL.h>

#include "platform/window/video_drivers.h"

namespace window {

GlWindow::~GlWindow()
{
    if (m_context != nullptr)
        SDL_GL_DeleteContext(m_context);
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    if (m_videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlWindow::StartVideo()
{
    m_videoStarted = window::StartVideo(m_failure);
    return m_videoStarted;
}

bool GlWindow::Open(const std::string& title, int width, int height, std::uint32_t flags)
{
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | flags);
    if (m_window == nullptr)
        m_failure = std::string("cannot make a window: ") + SDL_GetError();
    return m_window != nullptr;
}

bool GlWindow::CreateContext()
{
    m_context = SDL_GL_CreateContext(m_window);
    if (m_context == nullptr)
        m_failure = std::string("cannot make an OpenGL context: ") + SDL_GetError();
    return m_context != nullptr;
}

}  // namespace window
