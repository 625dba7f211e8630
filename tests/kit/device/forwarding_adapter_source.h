// An adapter source that passes every call on to a scripted one: a test derives from it
// and overrides only the calls it watches or changes.
#pragma once

#include <memory>
#include <optional>

#include "kit/device/scripted_adapter.h"
#include "platform/gfx/device/adapter_source.h"

namespace testkit {

// Hands each call, arguments unchanged, to a scripted source of its own and returns that source's
// answer as it came. An override in a derived class replaces one answer for callers of this
// object, and can still get the scripted answer by calling the base version of the same method. It
// keeps no state besides the inner source.
class ForwardingAdapterSource : public gfx::AdapterSource {
public:
    // The script is shared, so a test that keeps its own pointer holds the same object the inner
    // source was given.
    explicit ForwardingAdapterSource(std::shared_ptr<AdapterScript> script) : m_inner(std::move(script)) { }

    std::uint32_t GetAdapterCount() override { return m_inner.GetAdapterCount(); }
    std::optional<gfx::AdapterCaps> GetDeviceCaps(std::uint32_t adapter) override
    {
        return m_inner.GetDeviceCaps(adapter);
    }
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter) override { return m_inner.GetAdapterModeCount(adapter); }
    std::optional<gfx::AdapterMode> EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode) override
    {
        return m_inner.EnumAdapterModes(adapter, mode);
    }
    std::optional<gfx::AdapterMode> GetAdapterDisplayMode(std::uint32_t adapter) override
    {
        return m_inner.GetAdapterDisplayMode(adapter);
    }
    bool CheckDeviceMultiSampleType(std::uint32_t adapter, std::int32_t format, bool windowed,
                                    std::int32_t samples) override
    {
        return m_inner.CheckDeviceMultiSampleType(adapter, format, windowed, samples);
    }
    bool CheckDepthStencilMatch(std::uint32_t adapter, std::int32_t adapterFormat, std::int32_t renderTargetFormat,
                                std::int32_t depthFormat) override
    {
        return m_inner.CheckDepthStencilMatch(adapter, adapterFormat, renderTargetFormat, depthFormat);
    }
    // The inner source makes the device and does not know of this wrapper: whatever it asks of
    // itself on the way bypasses the overrides of a derived class.
    std::unique_ptr<gfx::Device> CreateDevice(std::uint32_t adapter, gfx::WindowHandle window,
                                              std::uint32_t behaviorFlags,
                                              const gfx::PresentParameters& parameters) override
    {
        return m_inner.CreateDevice(adapter, window, behaviorFlags, parameters);
    }

private:
    ScriptedAdapterSource m_inner;
};

}  // namespace testkit
