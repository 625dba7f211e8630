// clsInput: the keyboard and the mouse, read once per frame as whole states, plus the text
// typed since the previous read, named by a German keyboard's key table.
// Devices come from an installable factory so that tests can script them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/device/adapter_types.h"
#include "platform/input/input_devices.h"
#include "platform/os/bool16.h"

class clsInput {
public:
    // Makes the object the devices are created from; none means it cannot be made.
    using DirectInputFactory = std::function<std::unique_ptr<input::DirectInput>()>;

    clsInput();
    ~clsInput();
    clsInput(const clsInput&) = delete;
    clsInput& operator=(const clsInput&) = delete;

    // NoWinKeys and NoWinMouse are accepted and not consulted: both devices are exclusive
    // and foreground, or non-exclusive and foreground when windowed (UseWindowed).
    Bool16 Initialize(gfx::WindowHandle hWnd, Bool16 NoWinKeys, Bool16 NoWinMouse);
    void Cleanup();
    // The 256 key bytes of this read, valid until the next one; none while the keyboard
    // is lost and cannot be acquired again. Windowed, a lost keyboard reads as every key up
    // instead, and is read again once it is acquired again.
    const std::uint8_t* ReadKeyboard(std::string& AppendTo);
    DIMOUSESTATE ReadMouse();

    // Both take effect at the next Initialize.
    void UseDevices(DirectInputFactory factory) { m_factory = std::move(factory); }
    // A window among the desktop's others shares the devices with them: the pointer stays
    // free, and the window may lose the focus (and get it back) without the reads ending.
    // The devices need not be acquired at Initialize then: the window may not have the
    // focus yet.
    void UseWindowed(bool windowed) { m_windowed = windowed; }

    // Declared first, so that the devices made from it go before it.
    std::unique_ptr<input::DirectInput> DirectInputObject;
    std::shared_ptr<input::Keyboard> KeyboardDevice;
    std::shared_ptr<input::Mouse> MouseDevice;
    DIMOUSESTATE MouseState {};
    input::KeyboardState KeyState {};
    input::KeyboardState PreviousKeyState {};

private:
    std::string_view KeyName(int code, bool shift) const;
    void AppendKeyText(int code, bool shift, std::string& AppendTo) const;

    DirectInputFactory m_factory;
    bool m_windowed = false;
};
