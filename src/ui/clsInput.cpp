// clsInput: device set-up and release, and the per-frame keyboard and mouse reads.
#include "ui/clsInput.h"

#include "platform/input/key_codes.h"

namespace {

constexpr std::uint32_t kFullScreenLevel = DISCL_EXCLUSIVE | DISCL_FOREGROUND;
constexpr std::uint32_t kWindowedLevel = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;

// Acquires the device again after a loss and reads once more.
template <class DeviceType, class State>
bool ReadReacquiring(DeviceType& device, State& state)
{
    // Reading into a separate state keeps the caller's last one intact when the read fails. False
    // means the device was lost and could not be read again; the next call tries afresh.
    State fresh {};
    input::ReadResult result = device.GetDeviceState(fresh);
    if (result == input::ReadResult::InputLost) {
        if (!device.Acquire())
            return false;
        result = device.GetDeviceState(fresh);
        if (result != input::ReadResult::Ok)
            return false;
    }
    // Any other failure leaves the last state as it was.
    if (result == input::ReadResult::Ok)
        state = fresh;
    // True also after another kind of failure. The keyboard then equals its previous state, so no
    // key counts as newly pressed.
    return true;
}

// A device just made, set to the window's cooperative level and acquired; false at the
// first of these it refuses, or when there is none. A windowed device that is not
// acquired now is acquired by a later read, once its window has the focus.
bool TakeUp(input::Device* device, gfx::WindowHandle window, bool windowed)
{
    if (!device || !device->SetCooperativeLevel(window, windowed ? kWindowedLevel : kFullScreenLevel))
        return false;
    return device->Acquire() || windowed;
}

// Removes the last character of UTF-8 text, all of its bytes.
void RemoveLastCharacter(std::string& text)
{
    // Continuation bytes have the form 10xxxxxx. For "ß", bytes C3 9F, the loop drops 9F and the
    // last step drops C3; empty text stays empty.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// Bytes outside a to z stay as they are, so "ß" and "§" pass through whole.
void ToUpperAscii(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
}

// The text each key types on a German keyboard, with and without Shift.
struct KeyText {
    int Code;
    std::string_view Text;
    std::string_view Shifted;  // empty: the key has no Shift entry
};

// Codes are positions in the 256-byte key state. Letters need no Shift entry because AppendKeyText
// raises them; Shift with 6 still types "6". Codes 21 and 44 carry the German z and y. A code
// missing here types nothing.
constexpr KeyText kKeyTexts[] = {
    {2, "1", "!"}, {3, "2", "\""}, {4, "3", "§"},  {5, "4", "$"},  {6, "5", "%"},  {7, "6", ""},  {8, "7", "/"},
    {9, "8", "("}, {10, "9", ")"}, {11, "0", "="}, {12, "ß", "?"}, {16, "q", ""},  {17, "w", ""}, {18, "e", ""},
    {19, "r", ""}, {20, "t", ""},  {21, "z", ""},  {22, "u", ""},  {23, "i", ""},  {24, "o", ""}, {25, "p", ""},
    {30, "a", ""}, {31, "s", ""},  {32, "d", ""},  {33, "f", ""},  {34, "g", ""},  {35, "h", ""}, {36, "j", ""},
    {37, "k", ""}, {38, "l", ""},  {44, "y", ""},  {45, "x", ""},  {46, "c", ""},  {47, "v", ""}, {48, "b", ""},
    {49, "n", ""}, {50, "m", ""},  {51, ",", ";"}, {52, ".", ":"}, {53, "-", "_"}, {55, "*", ""}, {57, " ", ""},
    {71, "7", ""}, {72, "8", ""},  {73, "9", ""},  {74, "-", ""},  {75, "4", ""},  {76, "5", ""}, {77, "6", ""},
    {78, "+", ""}, {79, "1", ""},  {80, "2", ""},  {81, "3", ""},  {82, "0", ""},  {83, ",", ""}, {86, "<", ">"},
};

}  // namespace

clsInput::clsInput() : m_factory(input::CreateSystemDirectInput) { }

clsInput::~clsInput()
{
    Cleanup();
}

Bool16 clsInput::Initialize(gfx::WindowHandle hWnd, Bool16 /*NoWinKeys*/, Bool16 /*NoWinMouse*/)
{
    Cleanup();
    DirectInputObject = m_factory ? m_factory() : nullptr;
    if (!DirectInputObject)
        return kFalse16;

    KeyboardDevice = DirectInputObject->CreateKeyboard();
    if (!TakeUp(KeyboardDevice.get(), hWnd, m_windowed))
        return kFalse16;
    MouseDevice = DirectInputObject->CreateMouse();
    if (!TakeUp(MouseDevice.get(), hWnd, m_windowed))
        return kFalse16;
    return kTrue16;
}

void clsInput::Cleanup()
{
    // Devices are given back and released before the object that made them. The null checks allow
    // repeated calls and a half-finished Initialize.
    if (MouseDevice) {
        MouseDevice->Unacquire();
        MouseDevice.reset();
    }
    if (KeyboardDevice) {
        KeyboardDevice->Unacquire();
        KeyboardDevice.reset();
    }
    DirectInputObject.reset();
}

const std::uint8_t* clsInput::ReadKeyboard(std::string& AppendTo)
{
    PreviousKeyState = KeyState;
    if (!KeyboardDevice)
        return nullptr;
    if (!ReadReacquiring(*KeyboardDevice, KeyState)) {
        if (!m_windowed)
            return nullptr;
        // Another window has the keys: none of them is down here, so a key held as the
        // focus went does not stay held.
        KeyState.fill(0);
    }

    const bool shift = (KeyState[DIK_LSHIFT] | KeyState[DIK_RSHIFT]) != 0;
    for (int code = 0; code < 256; ++code) {
        const bool wentDown = (std::uint8_t(~PreviousKeyState[code]) & KeyState[code]) != 0;
        if (wentDown)
            AppendKeyText(code, shift, AppendTo);
    }
    return KeyState.data();
}

// With Backspace and D going down in the same read, "abc" becomes "a": both keys rub one out.
void clsInput::AppendKeyText(int code, bool shift, std::string& AppendTo) const
{
    std::string text(KeyName(code, shift));
    if (shift)
        ToUpperAscii(text);
    // While Backspace is held, every key that goes down, Backspace too, rubs one out.
    if (KeyState[DIK_BACK] == 0)
        AppendTo += text;
    else
        RemoveLastCharacter(AppendTo);
}

DIMOUSESTATE clsInput::ReadMouse()
{
    if (!MouseDevice)
        return DIMOUSESTATE {};
    // A lost mouse reads as no movement and no buttons, while MouseState keeps the last good read.
    if (!ReadReacquiring(*MouseDevice, MouseState))
        return DIMOUSESTATE {};
    return MouseState;
}

std::string_view clsInput::KeyName(int code, bool shift) const
{
    for (const KeyText& key : kKeyTexts) {
        if (key.Code != code)
            continue;
        // Code 3 gives "2", or a quotation mark with Shift; a key without a Shift entry falls back
        // to its plain text.
        if (shift && !key.Shifted.empty())
            return key.Shifted;
        return key.Text;
    }
    return {};
}
