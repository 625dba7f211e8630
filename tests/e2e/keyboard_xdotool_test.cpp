// The SDL keyboard under a real X server: keys held with xdotool arrive as the key codes of
// their positions, and once another window has the focus the keyboard reads nothing and
// does not take the focus back; windowed, it reads every key up until the focus is back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kit/gl/gl_window.h"
#include "platform/input/key_codes.h"
#include "ui/clsInput.h"

// Last: it brings in Xlib, whose macros clash with the headers above.
#include <SDL.h>
#include <SDL_syswm.h>

namespace {

constexpr Uint32 kSettleMs = 100;

// Runs xdotool; false when it fails.
bool Xdotool(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The X window behind an SDL window, as xdotool names it.
std::string XWindowId(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return std::to_string(static_cast<unsigned long>(info.info.x11.window));
}

// Lets SDL see the focus move; the events stay queued for nobody, which is harmless here.
bool WaitForFocus(SDL_Window* window)
{
    for (int i = 0; i < 100; ++i) {
        SDL_PumpEvents();
        if (SDL_GetKeyboardFocus() == window)
            return true;
        SDL_Delay(10);
    }
    return false;
}

class KeyboardUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        video.emplace("x11");
        window = SDL_CreateWindow("kestrane input", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        windowId = XWindowId(window);
        ASSERT_FALSE(windowId.empty());
        ASSERT_TRUE(IsTrue(input.Initialize(window, kTrue16, kTrue16))) << "the window takes the focus";
    }
    void TearDown() override
    {
        input.Cleanup();
        if (other)
            SDL_DestroyWindow(other);
        if (window)
            SDL_DestroyWindow(window);
        video.reset();
    }

    // Reads after the key was held for a moment.
    const std::uint8_t* ReadHolding(const std::string& key)
    {
        EXPECT_TRUE(Xdotool("keydown --window " + windowId + " " + key));
        SDL_Delay(kSettleMs);
        return input.ReadKeyboard(text);
    }

    void Release(const std::string& key)
    {
        EXPECT_TRUE(Xdotool("keyup --window " + windowId + " " + key));
        SDL_Delay(kSettleMs);
        EXPECT_NE(input.ReadKeyboard(text), nullptr);
    }

    std::optional<gfx::gltest::SdlVideo> video;
    SDL_Window* window = nullptr;
    SDL_Window* other = nullptr;
    std::string windowId;
    std::string text;
    clsInput input;
};

struct HeldKey {
    const char* xdotoolName;
    std::uint8_t code;
    std::uint8_t lookalike;  // a key that must not show up instead
};

TEST_F(KeyboardUnderX, HeldKeysReadAsTheCodesOfTheirPositions)
{
    const HeldKey keys[] = {
        {"Return", DIK_RETURN, DIK_NUMPADENTER},
        {"KP_Enter", DIK_NUMPADENTER, DIK_RETURN},
        {"f", DIK_F, DIK_G},
        {"Up", DIK_UP, DIK_NUMPAD8},
        {"space", DIK_SPACE, 0},
        {"Escape", DIK_ESCAPE, 0},
    };
    for (const HeldKey& key : keys) {
        SCOPED_TRACE(key.xdotoolName);
        const std::uint8_t* state = ReadHolding(key.xdotoolName);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state[key.code], 0x80);
        if (key.lookalike != 0) {
            EXPECT_EQ(state[key.lookalike], 0);
        }
        Release(key.xdotoolName);
        EXPECT_EQ(input.KeyState[key.code], 0) << "released";
    }
    EXPECT_EQ(text, "f ") << "only f and space type text";
}

TEST_F(KeyboardUnderX, MouseReadsItsMovementAndHeldButton)
{
    input.ReadMouse();  // whatever moved while the window came up
    ASSERT_TRUE(Xdotool("mousemove_relative -- 12 7"));
    ASSERT_TRUE(Xdotool("mousedown 1"));
    SDL_Delay(kSettleMs);
    const DIMOUSESTATE state = input.ReadMouse();
    EXPECT_TRUE(Xdotool("mouseup 1"));
    EXPECT_EQ(state.lX, 12);
    EXPECT_EQ(state.lY, 7);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    EXPECT_EQ(state.rgbButtons[1], 0);
    SDL_Delay(kSettleMs);
    EXPECT_EQ(input.ReadMouse(), DIMOUSESTATE {}) << "no movement and no button since";
}

TEST_F(KeyboardUnderX, KeyboardIsLostToAnotherWindowAndDoesNotTakeTheFocusBack)
{
    ASSERT_NE(input.ReadKeyboard(text), nullptr);
    other = SDL_CreateWindow("kestrane other", 400, 0, 200, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    const std::string otherId = XWindowId(other);
    ASSERT_TRUE(Xdotool("windowactivate --sync " + otherId) || Xdotool("windowfocus --sync " + otherId));
    ASSERT_TRUE(WaitForFocus(other));

    text = "x";
    EXPECT_EQ(input.ReadKeyboard(text), nullptr);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(input.ReadMouse(), DIMOUSESTATE {});
    SDL_Delay(kSettleMs);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_GetKeyboardFocus(), other) << "the focus stays where the user put it";

    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    ASSERT_TRUE(WaitForFocus(window));
    EXPECT_NE(input.ReadKeyboard(text), nullptr) << "acquired again once back in front";
}

TEST_F(KeyboardUnderX, WindowedAKeyHeldAsTheFocusGoesIsLetGoAndTheReadsGoOn)
{
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE) << "full screen, the mouse holds the pointer";
    input.UseWindowed(true);
    ASSERT_TRUE(IsTrue(input.Initialize(window, kTrue16, kTrue16)));
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE) << "the pointer stays free for the other windows";
    ASSERT_TRUE(Xdotool("keydown f"));
    SDL_Delay(kSettleMs);
    const std::uint8_t* held = input.ReadKeyboard(text);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held[DIK_F], 0x80);

    other = SDL_CreateWindow("kestrane other", 400, 0, 200, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    const std::string otherId = XWindowId(other);
    ASSERT_TRUE(Xdotool("windowactivate --sync " + otherId) || Xdotool("windowfocus --sync " + otherId));
    ASSERT_TRUE(WaitForFocus(other));
    const std::uint8_t* behind = input.ReadKeyboard(text);
    EXPECT_TRUE(Xdotool("keyup f"));
    ASSERT_NE(behind, nullptr) << "the reads go on behind the other window";
    EXPECT_EQ(behind[DIK_F], 0) << "f is still down, but not for this window";

    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    ASSERT_TRUE(WaitForFocus(window));
    ReadHolding("g");
    EXPECT_EQ(input.KeyState[DIK_G], 0x80) << "read again once back in front";
    Release("g");
}

}  // namespace
