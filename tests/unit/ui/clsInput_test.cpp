// clsInput on scripted devices: the typed text built from key transitions, the Shift and
// Backspace rules, loss and re-acquisition of both devices, set-up failures, and the
// positional map from SDL scancodes to key codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/input/scripted_input.h"
#include "platform/input/key_codes.h"
#include "ui/clsInput.h"

namespace {

using Keys = std::vector<std::uint8_t>;

// Gives each test a clsInput that is already initialized on a scripted keyboard and mouse. The
// fixture shares ownership of both devices, so a test can queue states, take the acquisition away
// or make reads fail while clsInput goes through its normal reads. Queued keyboard states are used
// up in order, one for each successful read.
class InputOnScriptedDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is only stored here; Initialize calls it, which is why later tests can swap
        // the factory and initialize again.
        input.UseDevices([this] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); });
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
    }

    void Queue(const Keys& keys)
    {
        // Starts with every key up, so a key missing from the list counts as released in that
        // state.
        input::KeyboardState state {};
        for (std::uint8_t code : keys)
            state[code] = input::kKeyDown;
        keyboard->QueueState(state);
    }

    // One read per frame, all appended to the same text.
    std::string Type(std::string text, const std::vector<Keys>& frames)
    {
        // All states are queued before the first read, so the loop below must read exactly as many
        // times as there are frames.
        for (const Keys& keys : frames)
            Queue(keys);
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_NE(input.ReadKeyboard(text), nullptr);
        return text;
    }

    std::shared_ptr<testkit::ScriptedKeyboard> keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    std::shared_ptr<testkit::ScriptedMouse> mouse = std::make_shared<testkit::ScriptedMouse>();
    clsInput input;
};

// One row of the typing table: the text before, the keys down at each read, and the text expected
// after the last read.
struct TypingCase {
    const char* name;
    std::string before;
    // A held key must be listed again in each frame, and an empty frame releases everything.
    std::vector<Keys> frames;
    std::string after;
};

TEST_F(InputOnScriptedDevices, TypedTextFollowsTheGermanTableShiftAndBackspace)
{
    // Backspace comes first in code order (14, against 30 for A), and while it is down a newly
    // pressed letter removes a character instead of typing one. So abc with Backspace and A in one
    // read goes to ab and then a. In the held case the first read leaves ab and the new X in the
    // second leaves a. Code order also explains qa: Q is 16 and A is 30, whatever the order in the
    // list.
    const TypingCase cases[] = {
        // Letters, German positions, Shift on letters.
        {"a", "x", {{DIK_A}}, "xa"},
        {"left Shift a", "x", {{DIK_LSHIFT, DIK_A}}, "xA"},
        {"right Shift a", "x", {{DIK_RSHIFT, DIK_A}}, "xA"},
        {"Shift down a frame before a", "", {{DIK_LSHIFT}, {DIK_LSHIFT, DIK_A}}, "A"},
        {"English Z position", "", {{DIK_Z}}, "y"},
        {"English Y position", "", {{DIK_Y}}, "z"},
        {"Shift English Y position", "", {{DIK_LSHIFT, DIK_Y}}, "Z"},
        // The Shift column, and keys without a Shift entry.
        {"Shift 1", "", {{DIK_LSHIFT, DIK_1}}, "!"},
        {"Shift 2", "", {{DIK_LSHIFT, DIK_2}}, "\""},
        {"Shift 3", "", {{DIK_LSHIFT, DIK_3}}, "§"},
        {"Shift 7", "", {{DIK_LSHIFT, DIK_7}}, "/"},
        {"Shift 6 has no entry", "", {{DIK_LSHIFT, DIK_6}}, "6"},
        {"key left of Backspace", "", {{DIK_MINUS}}, "ß"},
        {"Shift key left of Backspace", "", {{DIK_LSHIFT, DIK_MINUS}}, "?"},
        {"Shift ISO key", "", {{DIK_LSHIFT, DIK_OEM_102}}, ">"},
        {"Shift space", "", {{DIK_RSHIFT, DIK_SPACE}}, " "},
        // The keypad ignores Shift; its decimal key is the German comma.
        {"keypad 1", "", {{DIK_NUMPAD1}}, "1"},
        {"Shift keypad 1", "", {{DIK_LSHIFT, DIK_NUMPAD1}}, "1"},
        {"keypad decimal", "", {{DIK_DECIMAL}}, ","},
        {"Shift keypad decimal", "", {{DIK_LSHIFT, DIK_DECIMAL}}, ","},
        {"keypad operators", "", {{DIK_MULTIPLY, DIK_SUBTRACT, DIK_ADD}}, "*-+"},
        // Keys without text.
        {"Return, Esc, Up, Shift alone", "q", {{DIK_ESCAPE, DIK_RETURN, DIK_LSHIFT, DIK_UP, DIK_NUMPADENTER}}, "q"},
        // Backspace.
        {"Backspace", "abc", {{DIK_BACK}}, "ab"},
        {"Backspace on empty text", "", {{DIK_BACK}}, ""},
        {"held Backspace and x", "abc", {{DIK_BACK}, {DIK_BACK, DIK_X}}, "a"},
        {"Backspace and a in one read", "abc", {{DIK_BACK, DIK_A}}, "a"},
        {"Backspace takes a whole two-byte character", "aß", {{DIK_BACK}}, "a"},
        {"Backspace released, then a", "ab", {{DIK_BACK}, {}, {DIK_A}}, "aa"},
        // Transitions only, in ascending code order.
        {"held key", "", {{DIK_A}, {DIK_A}, {DIK_A}}, "a"},
        {"pressed again after release", "", {{DIK_A}, {}, {DIK_A}}, "aa"},
        {"two keys in one read", "", {{DIK_A, DIK_Q}}, "qa"},
        {"second key while first held", "", {{DIK_A}, {DIK_A, DIK_Q}}, "aq"},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        // Presses are found by comparing a read with the keys from the read before. A case may end
        // with A still down, and the next case could then take its own A for a held key and type
        // nothing.
        input.KeyState = {};  // each case starts with no key down
        EXPECT_EQ(Type(c.before, c.frames), c.after);
    }
}

TEST_F(InputOnScriptedDevices, ReadReturnsTheKeyBytesAndKeepsThePreviousOnes)
{
    std::string text;
    Queue({DIK_A});
    Queue({DIK_F});
    // The result points into the object's own KeyState, not to a copy, so the next read changes
    // what an older pointer shows.
    ASSERT_EQ(input.ReadKeyboard(text), input.KeyState.data());
    const std::uint8_t* keys = input.ReadKeyboard(text);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys[DIK_F], 0x80);
    EXPECT_EQ(keys[DIK_A], 0);
    // The second read moved the first state here. A is down in the old state and up in the new
    // one, which is how a release is told from a held key.
    EXPECT_EQ(input.PreviousKeyState[DIK_A], 0x80);
    EXPECT_EQ(text, "af");
}

TEST_F(InputOnScriptedDevices, LostKeyboardThatCannotBeAcquiredGivesNoneAndLeavesTheText)
{
    Queue({DIK_A});
    keyboard->LoseAcquisition();
    // With both settings the read fails and the attempt to acquire again fails too. On exclusive
    // devices that gives a null result, and the queued A never reaches the text.
    keyboard->RefuseAcquisition(true);
    std::string text = "x";
    EXPECT_EQ(input.ReadKeyboard(text), nullptr);
    EXPECT_EQ(text, "x");
}

TEST_F(InputOnScriptedDevices, LostKeyboardIsAcquiredAgainAndRead)
{
    Queue({DIK_A});
    keyboard->LoseAcquisition();
    // Set-up has already acquired the keyboard, so only the increase counts.
    const int callsBefore = keyboard->AcquireCalls();
    std::string text;
    EXPECT_NE(input.ReadKeyboard(text), nullptr);
    EXPECT_EQ(text, "a");
    // One read makes a single attempt to acquire, then goes on to read in the same call.
    EXPECT_EQ(keyboard->AcquireCalls(), callsBefore + 1);
    EXPECT_TRUE(keyboard->IsAcquired());
}

TEST_F(InputOnScriptedDevices, KeyHeldThroughALossIsNotPressedAgain)
{
    std::string text;
    Queue({DIK_A});
    ASSERT_NE(input.ReadKeyboard(text), nullptr);
    keyboard->LoseAcquisition();
    keyboard->RefuseAcquisition(true);
    // The failed read leaves the remembered keys alone, so A still counts as down.
    EXPECT_EQ(input.ReadKeyboard(text), nullptr);
    keyboard->RefuseAcquisition(false);
    Queue({DIK_A});
    EXPECT_NE(input.ReadKeyboard(text), nullptr);
    // If the loss had cleared the remembered keys, the second state would have typed a second a.
    EXPECT_EQ(text, "a");
}

TEST_F(InputOnScriptedDevices, OtherReadFailureKeepsTheKeysAndCountsNothingNew)
{
    std::string text;
    Queue({DIK_A});
    ASSERT_NE(input.ReadKeyboard(text), nullptr);
    // The keyboard stays acquired here and only the read fails, which takes a different path from
    // a loss: the result is the old keys and not null.
    keyboard->FailReads(true);
    Queue({DIK_A, DIK_Q});
    const std::uint8_t* keys = input.ReadKeyboard(text);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys[DIK_A], 0x80);
    EXPECT_EQ(keys[DIK_Q], 0);
    EXPECT_EQ(text, "a");
    keyboard->FailReads(false);
    // The failed read did not use up the queued state, so this read gets A and Q together. A was
    // already down, so only q is added.
    EXPECT_NE(input.ReadKeyboard(text), nullptr);
    EXPECT_EQ(text, "aq") << "a stayed down through the failure";
}

TEST_F(InputOnScriptedDevices, MouseReadsItsStateAndZerosWhileLost)
{
    // Movement in x and y, the wheel, then four button bytes in which 0x80 means pressed: here the
    // first and third buttons.
    const DIMOUSESTATE moved {5, -3, 120, {0x80, 0, 0x80, 0}};
    mouse->QueueState(moved);
    EXPECT_EQ(input.ReadMouse(), moved);

    mouse->QueueState(moved);
    mouse->LoseAcquisition();
    EXPECT_EQ(input.ReadMouse(), moved) << "acquired again and read";

    mouse->QueueState(moved);
    mouse->LoseAcquisition();
    mouse->RefuseAcquisition(true);
    // A mouse that cannot be acquired reports no movement and no buttons, so the last movement is
    // not repeated on every frame.
    EXPECT_EQ(input.ReadMouse(), DIMOUSESTATE {});

    mouse->RefuseAcquisition(false);
    // Acquired directly, so that the next read fails for a reason other than the loss.
    ASSERT_TRUE(mouse->Acquire());
    mouse->FailReads(true);
    EXPECT_EQ(input.ReadMouse(), input.MouseState) << "another failure returns the state as it is";
}

TEST_F(InputOnScriptedDevices, BothDevicesAreExclusiveForegroundAndReleasedByCleanup)
{
    EXPECT_EQ(keyboard->Flags(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(mouse->Flags(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_TRUE(keyboard->IsAcquired());
    EXPECT_TRUE(mouse->IsAcquired());
    input.Cleanup();
    EXPECT_FALSE(keyboard->IsAcquired());
    EXPECT_FALSE(mouse->IsAcquired());
    EXPECT_EQ(input.DirectInputObject, nullptr);
    EXPECT_EQ(input.KeyboardDevice, nullptr);
    EXPECT_EQ(input.MouseDevice, nullptr);
    std::string text = "x";
    // Reads after Cleanup have no device to ask: the keyboard gives null, the mouse gives zeros,
    // and the text stays as it was.
    EXPECT_EQ(input.ReadKeyboard(text), nullptr);
    EXPECT_EQ(input.ReadMouse(), DIMOUSESTATE {});
}

// A windowed station: its window shares the devices with the desktop's other windows, and
// losing the focus to one of them releases every key instead of ending the reads.
class WindowedInput : public InputOnScriptedDevices {
protected:
    // The windowed setting has to come before the base SetUp, because Initialize sets the
    // cooperative level of both devices.
    void SetUp() override
    {
        input.UseWindowed(true);
        InputOnScriptedDevices::SetUp();
    }
};

TEST_F(WindowedInput, BothDevicesAreSharedAndForeground)
{
    EXPECT_EQ(keyboard->Flags(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(mouse->Flags(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
}

TEST_F(WindowedInput, FocusLostReleasesEveryHeldKeyAndFocusBackReadsThemAgain)
{
    std::string text;
    Queue({DIK_UP, DIK_LEFT});
    ASSERT_NE(input.ReadKeyboard(text), nullptr);
    keyboard->LoseAcquisition();
    keyboard->RefuseAcquisition(true);
    // The device would still say the keys are down: it is not read while lost.
    Queue({DIK_UP, DIK_LEFT});
    // Replaces the text already typed, so any change during the loss would show.
    text = "x";
    // Several reads in a row show that the state without focus is steady, and not just the result
    // of the first failure.
    for (int frame = 0; frame < 3; ++frame) {
        const std::uint8_t* keys = input.ReadKeyboard(text);
        ASSERT_NE(keys, nullptr) << "the reads go on without the focus";
        EXPECT_EQ(keys[DIK_UP], 0);
        EXPECT_EQ(keys[DIK_LEFT], 0);
        EXPECT_EQ(input.KeyState, input::KeyboardState {}) << "no key at all is down";
    }
    EXPECT_EQ(text, "x");

    keyboard->RefuseAcquisition(false);
    // This read takes the state queued during the loss, since no read used it up in between.
    const std::uint8_t* keys = input.ReadKeyboard(text);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys[DIK_UP], 0x80) << "acquired again with the focus, and read";
    EXPECT_TRUE(keyboard->IsAcquired());
}

TEST_F(WindowedInput, AWindowWithoutTheFocusAtTheStartIsSetUpAndReadsNoKeys)
{
    // A keyboard of its own, because the fixture's has already been acquired in SetUp and could
    // not show a start without focus.
    auto later = std::make_shared<testkit::ScriptedKeyboard>();
    later->RefuseAcquisition(true);
    mouse->RefuseAcquisition(true);
    input.UseDevices([&] { return std::make_unique<testkit::ScriptedDirectInput>(later, mouse); });
    // Succeeds although both devices refuse to be acquired. Without the windowed setting the same
    // refusal makes Initialize fail, as the set-up table further down shows.
    ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
    later->QueueKeys({DIK_A});
    std::string text;
    const std::uint8_t* keys = input.ReadKeyboard(text);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys[DIK_A], 0);
    EXPECT_EQ(input.ReadMouse(), DIMOUSESTATE {});
    later->RefuseAcquisition(false);
    // The first read after the focus arrives gets the waiting state, and A counts as a new press
    // because all keys were up until then.
    EXPECT_EQ(input.ReadKeyboard(text)[DIK_A], 0x80);
    EXPECT_EQ(text, "a");
}

TEST(InputLifetime, DestructionReleasesTheDevices)
{
    auto keyboard = std::make_shared<testkit::ScriptedKeyboard>();
    auto mouse = std::make_shared<testkit::ScriptedMouse>();
    {
        clsInput input;
        // Captures by reference, so the factory itself adds no owner to the use count checked at
        // the end.
        input.UseDevices([&] { return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse); });
        ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kFalse16, kFalse16)));
    }
    EXPECT_FALSE(keyboard->IsAcquired());
    EXPECT_FALSE(mouse->IsAcquired());
    // Only the local pointer is left, so clsInput and the input object it held have both let go of
    // the keyboard.
    EXPECT_EQ(keyboard.use_count(), 1);
}

// How a set-up step fails, and which devices stay made until Cleanup.
struct SetUpFailure {
    const char* name;
    bool noObject, noKeyboard, keyboardLevel, keyboardAcquire, noMouse, mouseLevel, mouseAcquire;
    // A device that was made stays held even when its own level or acquisition is refused, while
    // later devices are not reached. A refused keyboard level therefore keeps the keyboard but has
    // no mouse.
    bool keyboardKept, mouseKept;
};

TEST(InputSetUp, AnyFailingStepGivesFalseAndKeepsWhatWasMade)
{
    const SetUpFailure cases[] = {
        {"no input object", true, false, false, false, false, false, false, false, false},
        {"no keyboard", false, true, false, false, false, false, false, false, false},
        {"keyboard level refused", false, false, true, false, false, false, false, true, false},
        {"keyboard held elsewhere", false, false, false, true, false, false, false, true, false},
        {"no mouse", false, false, false, false, true, false, false, true, false},
        {"mouse level refused", false, false, false, false, false, true, false, true, true},
        {"mouse held elsewhere", false, false, false, false, false, false, true, true, true},
    };
    for (const SetUpFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer makes the scripted input object unable to supply that device.
        auto keyboard = c.noKeyboard ? nullptr : std::make_shared<testkit::ScriptedKeyboard>();
        auto mouse = c.noMouse ? nullptr : std::make_shared<testkit::ScriptedMouse>();
        if (keyboard) {
            keyboard->RefuseCooperativeLevel(c.keyboardLevel);
            keyboard->RefuseAcquisition(c.keyboardAcquire);
        }
        if (mouse) {
            mouse->RefuseCooperativeLevel(c.mouseLevel);
            mouse->RefuseAcquisition(c.mouseAcquire);
        }
        clsInput input;
        // The return type is spelled out because the two returns, a null pointer and a derived
        // unique pointer, would not deduce to one type.
        input.UseDevices([&]() -> std::unique_ptr<input::DirectInput> {
            if (c.noObject)
                return nullptr;
            return std::make_unique<testkit::ScriptedDirectInput>(keyboard, mouse);
        });
        EXPECT_FALSE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
        EXPECT_EQ(input.KeyboardDevice != nullptr, c.keyboardKept);
        EXPECT_EQ(input.MouseDevice != nullptr, c.mouseKept);
        // Cleanup must cope with every partly finished set-up, including one where no object was
        // made at all.
        input.Cleanup();
        EXPECT_EQ(input.KeyboardDevice, nullptr);
        EXPECT_EQ(input.DirectInputObject, nullptr);
    }
}

TEST(InputSetUp, InitializeAgainReleasesTheOldDevicesFirst)
{
    auto first = std::make_shared<testkit::ScriptedKeyboard>();
    auto second = std::make_shared<testkit::ScriptedKeyboard>();
    auto mouse = std::make_shared<testkit::ScriptedMouse>();
    clsInput input;
    // Both factories hand out the same mouse, so only the keyboard tells the first set-up from the
    // second.
    input.UseDevices([&] { return std::make_unique<testkit::ScriptedDirectInput>(first, mouse); });
    ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
    input.UseDevices([&] { return std::make_unique<testkit::ScriptedDirectInput>(second, mouse); });
    ASSERT_TRUE(IsTrue(input.Initialize(nullptr, kTrue16, kTrue16)));
    // Only clsInput could have released this keyboard, as the test itself never touches its
    // acquisition.
    EXPECT_FALSE(first->IsAcquired());
    EXPECT_TRUE(second->IsAcquired());
    EXPECT_EQ(input.KeyboardDevice, second);
}

struct ScancodeCase {
    SDL_Scancode scancode;
    std::uint8_t code;
};

TEST(KeyCodes, SdlScancodesMapByKeyPosition)
{
    // The map goes by position, not by letter: the key at the English Y position gives 21, which
    // the typing table then turns into a German z. Keypad Enter is Return plus 128, 28 + 128 =
    // 156, so the two stay apart. The last row lies one past the end of SDL's scancodes and must
    // give 0 like any other key without a code.
    const ScancodeCase cases[] = {
        // German letters by their English positions.
        {SDL_SCANCODE_Y, 21},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_F, 33},
        {SDL_SCANCODE_P, 25},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        // Return and keypad Enter are different keys.
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_NONUSHASH, 43},
        {SDL_SCANCODE_APPLICATION, 221},
        // Keys without a code.
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F13, 0},
        {SDL_SCANCODE_VOLUMEUP, 0},
        {SDL_Scancode(SDL_NUM_SCANCODES), 0},
    };
    for (const ScancodeCase& c : cases) {
        // Printed as a number, since the rows have no names to show when one fails.
        SCOPED_TRACE(int(c.scancode));
        EXPECT_EQ(input::KeyCodeFromScancode(c.scancode), c.code);
    }
}

}  // namespace
