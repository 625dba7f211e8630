// The frame-by-frame reads of the scripted keyboard and mouse.
#include "platform/input/scripted_input.h"

namespace input {

// Queues one complete frame, not a change to the one before: a code left out is up, and an empty
// list releases everything.
void ScriptedKeyboard::QueueKeys(std::initializer_list<std::uint8_t> downCodes)
{
    KeyboardState keys {};
    for (std::uint8_t code : downCodes)
        keys[code] = kKeyDown;
    m_frames.push_back(keys);
}

ReadResult ScriptedKeyboard::GetDeviceState(KeyboardState& keys)
{
    // A blocked read returns before the queue is touched, so no frame is lost to it.
    const ReadResult blocker = ReadBlocker();
    if (blocker != ReadResult::Ok)
        return blocker;
    // Once the queue is empty the last frame repeats, so its keys stay down.
    if (!m_frames.empty()) {
        m_last = m_frames.front();
        m_frames.pop_front();
    }
    keys = m_last;
    return ReadResult::Ok;
}

ReadResult ScriptedMouse::GetDeviceState(DIMOUSESTATE& state)
{
    const ReadResult blocker = ReadBlocker();
    if (blocker != ReadResult::Ok)
        return blocker;
    // Movement is relative and must not repeat, while buttons keep their last state.
    if (m_frames.empty()) {
        m_last.lX = m_last.lY = m_last.lZ = 0;
    } else {
        m_last = m_frames.front();
        m_frames.pop_front();
    }
    state = m_last;
    return ReadResult::Ok;
}

}  // namespace input
