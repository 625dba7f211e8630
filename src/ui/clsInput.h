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

    // NoWinKeys and NoWinMouse are accepted and not consulted: both devices are always
    // exclusive and foreground.
    Bool16 Initialize(gfx::WindowHandle hWnd, Bool16 NoWinKeys, Bool16 NoWinMouse);
    void Cleanup();
    // The 256 key bytes of this read, valid until the next one; none while the keyboard
    // is lost and cannot be acquired again.
    const std::uint8_t* ReadKeyboard(std::string& AppendTo);
    DIMOUSESTATE ReadMouse();

    // Takes effect at the next Initialize.
    void UseDevices(DirectInputFactory factory) { m_factory = std::move(factory); }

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
};
