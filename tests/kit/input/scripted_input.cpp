// The frame-by-frame reads of the scripted keyboard and mouse.
#include "kit/input/scripted_input.h"

namespace testkit {

// Each read moves one queued frame into m_last and hands that out, so there is still a state to
// report once the queue is empty. ReadBlocker is asked first: a failed read uses up no frame and
// leaves the caller's state untouched.
void ScriptedKeyboard::QueueKeys(std::initializer_list<std::uint8_t> downCodes)
{
    input::KeyboardState keys {};
    for (std::uint8_t code : downCodes)
        keys[code] = input::kKeyDown;
    m_frames.push_back(keys);
}

input::ReadResult ScriptedKeyboard::GetDeviceState(input::KeyboardState& keys)
{
    const input::ReadResult blocker = ReadBlocker();
    if (blocker != input::ReadResult::Ok)
        return blocker;
    if (!m_frames.empty()) {
        m_last = m_frames.front();
        m_frames.pop_front();
    }
    keys = m_last;
    return input::ReadResult::Ok;
}

input::ReadResult ScriptedMouse::GetDeviceState(DIMOUSESTATE& state)
{
    const input::ReadResult blocker = ReadBlocker();
    if (blocker != input::ReadResult::Ok)
        return blocker;
    // Movement is relative, so it must not repeat: a last frame with lX 5 reads as 5 once, then as
    // 0.
    if (m_frames.empty()) {
        m_last.lX = m_last.lY = m_last.lZ = 0;
    } else {
        m_last = m_frames.front();
        m_frames.pop_front();
    }
    state = m_last;
    return input::ReadResult::Ok;
}

}  // namespace testkit
