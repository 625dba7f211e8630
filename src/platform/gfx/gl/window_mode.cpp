// Window mode switches through SDL.
#include "platform/gfx/gl/window_mode.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace gfx::gl {

namespace {

constexpr int kFocusWaitMs = 600;
constexpr int kFocusPollMs = 1;

// A full-screen device is lost without the input focus, so the window takes it now, as a
// full-screen switch does on a desktop. The request is repeated: X refuses it until the
// window is mapped, and SDL holds a focus event back for a moment before reporting it.
void TakeFocus(SDL_Window* window)
{
    SDL_RaiseWindow(window);
    for (int waited = 0; waited < kFocusWaitMs; waited += kFocusPollMs) {
        SDL_SetWindowInputFocus(window);  // X11 only; elsewhere raising it is enough
        SDL_PumpEvents();
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0) {
            return;
        }
        SDL_Delay(kFocusPollMs);
    }
}

// Whether a window manager runs on the window's X display: one names itself on the root
// window through _NET_SUPPORTING_WM_CHECK. False off X, where nothing is known.
bool WindowManagerRuns(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    if (data != nullptr) {
        XFree(data);
    }
    return status == Success && type == XA_WINDOW && count == 1;
}

// A window among the desktop's others: framed, so that it can be moved, and centred on its
// display at the back buffer's size (a borderless start-up window would grow from its
// corner, off the screen).
bool ApplyWindowed(SDL_Window* window, const PresentParameters& parameters)
{
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0 && SDL_SetWindowFullscreen(window, 0) != 0) {
        return false;
    }
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, parameters.BackBufferWidth, parameters.BackBufferHeight);
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    return true;
}

// Whether the display already shows `mode`: a full-screen switch then changes nothing
// but the window's place.
bool DisplayShows(int display, const SDL_DisplayMode& mode)
{
    SDL_DisplayMode current {};
    if (SDL_GetCurrentDisplayMode(display, &current) != 0) {
        return false;
    }
    const bool sameRate =
        current.refresh_rate == mode.refresh_rate || current.refresh_rate == 0 || mode.refresh_rate == 0;
    return current.w == mode.w && current.h == mode.h && sameRate;
}

// Without a window manager nothing answers SDL's full-screen request, and SDL waits a
// tenth of a second for an answer: a frameless window over the whole display in the mode
// it already has is all full screen is there.
bool CoverDisplay(SDL_Window* window, int display, const SDL_DisplayMode& mode)
{
    SDL_Rect bounds {};
    if (SDL_GetDisplayBounds(display, &bounds) != 0) {
        return false;
    }
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, mode.w, mode.h);
    SDL_ShowWindow(window);
    TakeFocus(window);
    return true;
}

bool ApplyFullScreen(SDL_Window* window, const PresentParameters& parameters)
{
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) {
        return false;
    }
    SDL_DisplayMode wanted {SDL_PIXELFORMAT_UNKNOWN, parameters.BackBufferWidth, parameters.BackBufferHeight,
                            parameters.FullScreen_RefreshRateInHz, nullptr};
    SDL_DisplayMode mode {};
    if (SDL_GetClosestDisplayMode(display, &wanted, &mode) == nullptr || SDL_SetWindowDisplayMode(window, &mode) != 0) {
        return false;
    }
    const bool fullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    const bool managed = WindowManagerRuns(window);
    if (!fullScreen && !managed && DisplayShows(display, mode)) {
        return CoverDisplay(window, display, mode);
    }
    // Without a window manager SDL's switch leaves the X window where it is, at its
    // size: put it over the display at the mode's size while it is still windowed. With
    // one, the manager does it; a window already there would only make SDL wait for a
    // move that never comes (a tenth of a second).
    if (!fullScreen && !managed) {
        SDL_Rect bounds {};
        if (SDL_GetDisplayBounds(display, &bounds) == 0) {
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
        }
        SDL_SetWindowSize(window, mode.w, mode.h);
    }
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        return false;
    }
    TakeFocus(window);
    return true;
}

}  // namespace

bool ApplyWindowMode(WindowHandle window, const PresentParameters& parameters)
{
    if (window == nullptr) {
        return false;
    }
    return parameters.Windowed ? ApplyWindowed(window, parameters) : ApplyFullScreen(window, parameters);
}

bool DrawableSizeNow(WindowHandle window, int& width, int& height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        SDL_GL_GetDrawableSize(window, &width, &height);
        return width > 0 && height > 0;
    }
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth) == 0) {
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

}  // namespace gfx::gl
