// Keyboard and mouse devices that tests script: each read yields the next queued state,
// and a device can be made to lose its acquisition, refuse a new one or fail its reads.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>

#include "platform/input/input_devices.h"

namespace testkit {

// Acquisition and failures shared by both scripted devices.
template <class Interface>
class ScriptedDevice : public Interface {
public:
    bool SetCooperativeLevel(gfx::WindowHandle window, std::uint32_t flags) override
    {
        if (m_refuseLevel)
            return false;
        m_window = window;
        m_flags = flags;
        return true;
    }
    bool Acquire() override
    {
        ++m_acquireCalls;
        if (m_refuseAcquire)
            return false;
        m_acquired = true;
        return true;
    }
    void Unacquire() override { m_acquired = false; }

    // The window went to the background: reads fail with InputLost until acquired again.
    void LoseAcquisition() { m_acquired = false; }
    void RefuseAcquisition(bool refuse) { m_refuseAcquire = refuse; }
    void RefuseCooperativeLevel(bool refuse) { m_refuseLevel = refuse; }
    void FailReads(bool fail) { m_failReads = fail; }

    bool IsAcquired() const { return m_acquired; }
    int AcquireCalls() const { return m_acquireCalls; }
    gfx::WindowHandle Window() const { return m_window; }
    std::uint32_t Flags() const { return m_flags; }

protected:
    // Why a read cannot succeed now, or Ok when it can.
    input::ReadResult ReadBlocker() const
    {
        if (!m_acquired)
            return input::ReadResult::InputLost;
        return m_failReads ? input::ReadResult::Failed : input::ReadResult::Ok;
    }

private:
    gfx::WindowHandle m_window = nullptr;
    std::uint32_t m_flags = 0;
    bool m_acquired = false;
    bool m_refuseAcquire = false;
    bool m_refuseLevel = false;
    bool m_failReads = false;
    int m_acquireCalls = 0;
};

// Yields one queued state per successful read; after the last, the keys stay as they were.
class ScriptedKeyboard final : public ScriptedDevice<input::Keyboard> {
public:
    void QueueKeys(std::initializer_list<std::uint8_t> downCodes);
    void QueueState(const input::KeyboardState& keys) { m_frames.push_back(keys); }
    input::ReadResult GetDeviceState(input::KeyboardState& keys) override;

private:
    std::deque<input::KeyboardState> m_frames;
    input::KeyboardState m_last {};
};

// Yields one queued state per successful read; after the last, no movement and the
// buttons as they were.
class ScriptedMouse final : public ScriptedDevice<input::Mouse> {
public:
    void QueueState(const DIMOUSESTATE& state) { m_frames.push_back(state); }
    input::ReadResult GetDeviceState(DIMOUSESTATE& state) override;

private:
    std::deque<DIMOUSESTATE> m_frames;
    DIMOUSESTATE m_last {};
};

// Hands out the devices it was given; a device left out cannot be created.
class ScriptedDirectInput final : public input::DirectInput {
public:
    ScriptedDirectInput(std::shared_ptr<ScriptedKeyboard> keyboard, std::shared_ptr<ScriptedMouse> mouse)
        : m_keyboard(std::move(keyboard)), m_mouse(std::move(mouse))
    { }

    std::shared_ptr<input::Keyboard> CreateKeyboard() override { return m_keyboard; }
    std::shared_ptr<input::Mouse> CreateMouse() override { return m_mouse; }

private:
    std::shared_ptr<ScriptedKeyboard> m_keyboard;
    std::shared_ptr<ScriptedMouse> m_mouse;
};

}  // namespace testkit
