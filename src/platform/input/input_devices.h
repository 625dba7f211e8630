// The keyboard and the mouse as the input object reads them: devices tied to one window,
// held while it is in front (exclusively, or shared with the other windows), read as whole
// states. The SDL devices follow the keyboard focus; scripted ones live in scripted_input.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gfx/device/adapter_types.h"

union SDL_Event;

// The mouse's movement since the previous read and its four buttons (0x80 when down).
struct DIMOUSESTATE {
    std::int32_t lX = 0;
    std::int32_t lY = 0;
    std::int32_t lZ = 0;
    std::uint8_t rgbButtons[4] = {};

    bool operator==(const DIMOUSESTATE&) const = default;
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// Cooperative levels.
inline constexpr std::uint32_t DISCL_EXCLUSIVE = 1;
inline constexpr std::uint32_t DISCL_NONEXCLUSIVE = 2;
inline constexpr std::uint32_t DISCL_FOREGROUND = 4;
inline constexpr std::uint32_t DISCL_BACKGROUND = 8;

namespace input {

// One byte per key code; a key that is down has bit 7 set.
using KeyboardState = std::array<std::uint8_t, 256>;
inline constexpr std::uint8_t kKeyDown = 0x80;

// InputLost: the window went to the background and the device must be acquired again.
enum class ReadResult {
    Ok,
    InputLost,
    Failed
};

class Device {
public:
    virtual ~Device() = default;
    virtual bool SetCooperativeLevel(gfx::WindowHandle window, std::uint32_t flags) = 0;
    virtual bool Acquire() = 0;
    virtual void Unacquire() = 0;
};

// A read that does not return Ok leaves the caller's state untouched.
class Keyboard : public Device {
public:
    virtual ReadResult GetDeviceState(KeyboardState& keys) = 0;
};

class Mouse : public Device {
public:
    virtual ReadResult GetDeviceState(DIMOUSESTATE& state) = 0;
};

// The object the system keyboard and mouse are created from.
class DirectInput {
public:
    virtual ~DirectInput() = default;
    virtual std::shared_ptr<Keyboard> CreateKeyboard() = 0;  // none when there is no keyboard
    virtual std::shared_ptr<Mouse> CreateMouse() = 0;
};

// Exclusive foreground use of a window, as SDL lets it be seen: the device is held while
// the window has the keyboard focus. Only the first acquisition may bring the window to
// the front; later ones wait for the user to come back to it.
class FocusAcquisition {
public:
    bool SetWindow(gfx::WindowHandle window);
    bool Acquire();
    void Unacquire() { m_acquired = false; }
    // Pumps SDL's events (leaving them queued) and drops the acquisition when the focus left.
    bool StillHeld();
    bool Held() const { return m_acquired; }
    gfx::WindowHandle Window() const { return m_window; }

private:
    bool HasFocus() const;
    bool TakeFocus();

    gfx::WindowHandle m_window = nullptr;
    bool m_acquired = false;
    bool m_mayRaise = true;
};

// The keyboard by key position, from SDL's scancode state.
class KeyboardDevice final : public Keyboard {
public:
    bool SetCooperativeLevel(gfx::WindowHandle window, std::uint32_t flags) override;
    bool Acquire() override { return m_focus.Acquire(); }
    void Unacquire() override { m_focus.Unacquire(); }
    ReadResult GetDeviceState(KeyboardState& keys) override;

private:
    FocusAcquisition m_focus;
};

// The mouse in relative mode when exclusive, the pointer's own motion when not; the wheel
// counts 120 per notch, collected from SDL's events as they are queued, so the window's own
// event loop still sees every event.
class MouseDevice final : public Mouse {
public:
    MouseDevice();
    ~MouseDevice() override;
    MouseDevice(const MouseDevice&) = delete;
    MouseDevice& operator=(const MouseDevice&) = delete;

    bool SetCooperativeLevel(gfx::WindowHandle window, std::uint32_t flags) override;
    bool Acquire() override;
    void Unacquire() override;
    ReadResult GetDeviceState(DIMOUSESTATE& state) override;

private:
    static int WatchWheel(void* self, SDL_Event* event);
    void Drop();

    FocusAcquisition m_focus;
    std::int32_t m_wheel = 0;
    bool m_exclusive = true;
    bool m_relativeMode = false;
};

// The SDL keyboard and mouse; needs SDL's video subsystem.
class SdlDirectInput final : public DirectInput {
public:
    std::shared_ptr<Keyboard> CreateKeyboard() override { return std::make_shared<KeyboardDevice>(); }
    std::shared_ptr<Mouse> CreateMouse() override { return std::make_shared<MouseDevice>(); }
};

// The machine's input object, or none when SDL's video subsystem is not running.
std::unique_ptr<DirectInput> CreateSystemDirectInput();

}  // namespace input
