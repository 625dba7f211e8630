// The keyboard's key codes, numbered by key position as the run loop and the typed-text
// table expect (a US-layout name for each position), and the map from SDL's scancodes,
// which are positional too. Code 0 is no key: positions without a code never show up.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

// Each code fits in one byte and serves as an index into the 256 bytes of KeyboardState, so no
// code can run past the array. Numbering starts at 1 because 0 is the answer for a position
// without a code. The numbers follow the DirectInput scan codes, so a name may change freely but a
// number may not.
inline constexpr std::uint8_t DIK_ESCAPE = 1;
// The digits follow the key row, not their value: 1 to 9 have the code digit + 1, so 5 is 6, but 0
// sits after 9 and has 11. A loop over the digits must treat 0 apart.
inline constexpr std::uint8_t DIK_1 = 2;
inline constexpr std::uint8_t DIK_2 = 3;
inline constexpr std::uint8_t DIK_3 = 4;
inline constexpr std::uint8_t DIK_4 = 5;
inline constexpr std::uint8_t DIK_5 = 6;
inline constexpr std::uint8_t DIK_6 = 7;
inline constexpr std::uint8_t DIK_7 = 8;
inline constexpr std::uint8_t DIK_8 = 9;
inline constexpr std::uint8_t DIK_9 = 10;
inline constexpr std::uint8_t DIK_0 = 11;
inline constexpr std::uint8_t DIK_MINUS = 12;
inline constexpr std::uint8_t DIK_EQUALS = 13;
inline constexpr std::uint8_t DIK_BACK = 14;
inline constexpr std::uint8_t DIK_TAB = 15;
// Letters are numbered along the three rows, 16 to 25, 30 to 38 and 44 to 50, never by alphabet.
// DIK_A is 30 and DIK_B is 48, so a code cannot be computed from a character.
inline constexpr std::uint8_t DIK_Q = 16;
inline constexpr std::uint8_t DIK_W = 17;
inline constexpr std::uint8_t DIK_E = 18;
inline constexpr std::uint8_t DIK_R = 19;
inline constexpr std::uint8_t DIK_T = 20;
// A name tells the position only. On a German layout the key in this place is labelled Z and still
// reads as DIK_Y, so typed text needs more than these names.
inline constexpr std::uint8_t DIK_Y = 21;
inline constexpr std::uint8_t DIK_U = 22;
inline constexpr std::uint8_t DIK_I = 23;
inline constexpr std::uint8_t DIK_O = 24;
inline constexpr std::uint8_t DIK_P = 25;
inline constexpr std::uint8_t DIK_LBRACKET = 26;
inline constexpr std::uint8_t DIK_RBRACKET = 27;
inline constexpr std::uint8_t DIK_RETURN = 28;
inline constexpr std::uint8_t DIK_LCONTROL = 29;
inline constexpr std::uint8_t DIK_A = 30;
inline constexpr std::uint8_t DIK_S = 31;
inline constexpr std::uint8_t DIK_D = 32;
inline constexpr std::uint8_t DIK_F = 33;
inline constexpr std::uint8_t DIK_G = 34;
inline constexpr std::uint8_t DIK_H = 35;
inline constexpr std::uint8_t DIK_J = 36;
inline constexpr std::uint8_t DIK_K = 37;
inline constexpr std::uint8_t DIK_L = 38;
inline constexpr std::uint8_t DIK_SEMICOLON = 39;
inline constexpr std::uint8_t DIK_APOSTROPHE = 40;
inline constexpr std::uint8_t DIK_GRAVE = 41;
inline constexpr std::uint8_t DIK_LSHIFT = 42;
inline constexpr std::uint8_t DIK_BACKSLASH = 43;
inline constexpr std::uint8_t DIK_Z = 44;
inline constexpr std::uint8_t DIK_X = 45;
inline constexpr std::uint8_t DIK_C = 46;
inline constexpr std::uint8_t DIK_V = 47;
inline constexpr std::uint8_t DIK_B = 48;
inline constexpr std::uint8_t DIK_N = 49;
inline constexpr std::uint8_t DIK_M = 50;
inline constexpr std::uint8_t DIK_COMMA = 51;
inline constexpr std::uint8_t DIK_PERIOD = 52;
inline constexpr std::uint8_t DIK_SLASH = 53;
inline constexpr std::uint8_t DIK_RSHIFT = 54;
inline constexpr std::uint8_t DIK_MULTIPLY = 55;
inline constexpr std::uint8_t DIK_LMENU = 56;
inline constexpr std::uint8_t DIK_SPACE = 57;
inline constexpr std::uint8_t DIK_CAPITAL = 58;
// F1 to F10 are consecutive, so F1 + n reaches them for n from 0 to 9. F11 and F12 do not follow
// on: 59 + 10 is 69, which is DIK_NUMLOCK.
inline constexpr std::uint8_t DIK_F1 = 59;
inline constexpr std::uint8_t DIK_F2 = 60;
inline constexpr std::uint8_t DIK_F3 = 61;
inline constexpr std::uint8_t DIK_F4 = 62;
inline constexpr std::uint8_t DIK_F5 = 63;
inline constexpr std::uint8_t DIK_F6 = 64;
inline constexpr std::uint8_t DIK_F7 = 65;
inline constexpr std::uint8_t DIK_F8 = 66;
inline constexpr std::uint8_t DIK_F9 = 67;
inline constexpr std::uint8_t DIK_F10 = 68;
inline constexpr std::uint8_t DIK_NUMLOCK = 69;
inline constexpr std::uint8_t DIK_SCROLL = 70;
// The keypad runs row by row from the top, with subtract and add closing the first two rows. Its
// digits are therefore not in numeric order, and each needs its own name.
inline constexpr std::uint8_t DIK_NUMPAD7 = 71;
inline constexpr std::uint8_t DIK_NUMPAD8 = 72;
inline constexpr std::uint8_t DIK_NUMPAD9 = 73;
inline constexpr std::uint8_t DIK_SUBTRACT = 74;
inline constexpr std::uint8_t DIK_NUMPAD4 = 75;
inline constexpr std::uint8_t DIK_NUMPAD5 = 76;
inline constexpr std::uint8_t DIK_NUMPAD6 = 77;
inline constexpr std::uint8_t DIK_ADD = 78;
inline constexpr std::uint8_t DIK_NUMPAD1 = 79;
inline constexpr std::uint8_t DIK_NUMPAD2 = 80;
inline constexpr std::uint8_t DIK_NUMPAD3 = 81;
inline constexpr std::uint8_t DIK_NUMPAD0 = 82;
inline constexpr std::uint8_t DIK_DECIMAL = 83;
// The numbers 84 and 85 have no name here, so the codes are not a gapless range.
inline constexpr std::uint8_t DIK_OEM_102 = 86;
inline constexpr std::uint8_t DIK_F11 = 87;
inline constexpr std::uint8_t DIK_F12 = 88;
// From here on the codes are those of the extended keys: the low seven bits repeat a code from
// above and bit 7 is set. This one is 28 + 128, DIK_RETURN's twin, which keeps the two enter keys
// apart.
inline constexpr std::uint8_t DIK_NUMPADENTER = 156;
inline constexpr std::uint8_t DIK_RCONTROL = 157;
inline constexpr std::uint8_t DIK_DIVIDE = 181;
inline constexpr std::uint8_t DIK_SYSRQ = 183;
inline constexpr std::uint8_t DIK_RMENU = 184;
inline constexpr std::uint8_t DIK_PAUSE = 197;
// The navigation keys pair with the keypad in the same way: 199 - 128 is 71, DIK_NUMPAD7, and
// DIK_UP is 72 + 128. Masking off bit 7 would merge each pair.
inline constexpr std::uint8_t DIK_HOME = 199;
inline constexpr std::uint8_t DIK_UP = 200;
inline constexpr std::uint8_t DIK_PRIOR = 201;
inline constexpr std::uint8_t DIK_LEFT = 203;
inline constexpr std::uint8_t DIK_RIGHT = 205;
inline constexpr std::uint8_t DIK_END = 207;
inline constexpr std::uint8_t DIK_DOWN = 208;
inline constexpr std::uint8_t DIK_NEXT = 209;
inline constexpr std::uint8_t DIK_INSERT = 210;
inline constexpr std::uint8_t DIK_DELETE = 211;
inline constexpr std::uint8_t DIK_LWIN = 219;
inline constexpr std::uint8_t DIK_RWIN = 220;
inline constexpr std::uint8_t DIK_APPS = 221;

namespace input {

// The key code of the key at this position, or 0 when it has none.
std::uint8_t KeyCodeFromScancode(SDL_Scancode scancode);

}  // namespace input
