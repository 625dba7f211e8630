// The SDL keyboard and mouse: acquisition follows the window's keyboard focus, the keyboard
// is read by scancode and mapped to key codes, the mouse by its relative motion.
#include "platform/input/input_devices.h"

#include <SDL.h>

#include "platform/input/key_codes.h"

namespace input {
namespace {

// X refuses the focus until the window is mapped, and SDL reports the focus event some
// 200 ms after it was asked for. Polled often: a focus that comes at once (the main window
// after the dialog) is then taken at once, not a poll later.
constexpr Uint32 kFocusWaitMs = 600;
constexpr Uint32 kFocusPollMs = 1;
constexpr std::int32_t kWheelNotch = 120;

}  // namespace

bool FocusAcquisition::SetWindow(gfx::WindowHandle window)
{
    if (!window)
        return false;
    m_window = window;
    m_acquired = false;
    return true;
}

bool FocusAcquisition::HasFocus() const
{
    return m_window && SDL_GetKeyboardFocus() == m_window;
}

bool FocusAcquisition::TakeFocus()
{
    SDL_RaiseWindow(m_window);
    SDL_SetWindowInputFocus(m_window);
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        if (HasFocus())
            return true;
        if (SDL_GetTicks() - start >= kFocusWaitMs)
            return false;
        SDL_Delay(kFocusPollMs);
    }
}

bool FocusAcquisition::Acquire()
{
    if (!m_window)
        return false;
    // Raising is for the start only: a window in the background must not take the focus back.
    const bool mayRaise = m_mayRaise;
    m_mayRaise = false;
    SDL_PumpEvents();
    m_acquired = HasFocus() || (mayRaise && TakeFocus());
    return m_acquired;
}

bool FocusAcquisition::StillHeld()
{
    if (!m_acquired)
        return false;
    SDL_PumpEvents();
    if (!HasFocus())
        m_acquired = false;
    return m_acquired;
}

bool KeyboardDevice::SetCooperativeLevel(gfx::WindowHandle window, std::uint32_t /*flags*/)
{
    return m_focus.SetWindow(window);
}

ReadResult KeyboardDevice::GetDeviceState(KeyboardState& keys)
{
    if (!m_focus.StillHeld())
        return ReadResult::InputLost;
    int count = 0;
    const Uint8* down = SDL_GetKeyboardState(&count);
    if (!down)
        return ReadResult::Failed;
    keys.fill(0);
    for (int scancode = 0; scancode < count; ++scancode) {
        const std::uint8_t code = KeyCodeFromScancode(SDL_Scancode(scancode));
        if (code != 0 && down[scancode])
            keys[code] = kKeyDown;
    }
    return ReadResult::Ok;
}

MouseDevice::MouseDevice()
{
    SDL_AddEventWatch(&MouseDevice::WatchWheel, this);
}

MouseDevice::~MouseDevice()
{
    SDL_DelEventWatch(&MouseDevice::WatchWheel, this);
    Drop();
}

int MouseDevice::WatchWheel(void* self, SDL_Event* event)
{
    auto* mouse = static_cast<MouseDevice*>(self);
    if (event->type != SDL_MOUSEWHEEL || !mouse->m_focus.Held())
        return 0;
    if (event->wheel.windowID != SDL_GetWindowID(mouse->m_focus.Window()))
        return 0;
    const std::int32_t notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
    mouse->m_wheel += notches * kWheelNotch;
    return 0;
}

bool MouseDevice::SetCooperativeLevel(gfx::WindowHandle window, std::uint32_t flags)
{
    Drop();
    m_exclusive = (flags & DISCL_EXCLUSIVE) != 0;
    return m_focus.SetWindow(window);
}

bool MouseDevice::Acquire()
{
    if (m_focus.Held())
        return true;
    if (!m_focus.Acquire())
        return false;
    // Exclusive use hides and holds the pointer; a platform without relative mode still
    // reports the motion, so a refusal here is passed over. Shared, the pointer stays free
    // to go to the other windows.
    m_relativeMode = m_exclusive && SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    // Movement from before the acquisition is not this device's.
    SDL_GetRelativeMouseState(nullptr, nullptr);
    m_wheel = 0;
    return true;
}

void MouseDevice::Unacquire()
{
    Drop();
}

void MouseDevice::Drop()
{
    if (m_relativeMode)
        SDL_SetRelativeMouseMode(SDL_FALSE);
    m_relativeMode = false;
    m_focus.Unacquire();
}

ReadResult MouseDevice::GetDeviceState(DIMOUSESTATE& state)
{
    if (!m_focus.StillHeld()) {
        Drop();
        return ReadResult::InputLost;
    }
    int x = 0;
    int y = 0;
    const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
    state.lX = x;
    state.lY = y;
    state.lZ = m_wheel;
    m_wheel = 0;
    // Left, right, middle, first extra button.
    const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
    for (int i = 0; i < 4; ++i)
        state.rgbButtons[i] = (buttons & masks[i]) ? kKeyDown : 0;
    return ReadResult::Ok;
}

std::unique_ptr<DirectInput> CreateSystemDirectInput()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    return std::make_unique<SdlDirectInput>();
}

}  // namespace input
