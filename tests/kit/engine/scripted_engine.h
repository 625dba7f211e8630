// An engine with a device on a scripted adapter and the null renderer: what drawables
// need to be created, stored, restored and drawn without a display, in a test or a
// benchmark. It throws when the engine cannot be set up on the script.
#pragma once

#include <memory>

#include "engine/cls3dEngine.h"
#include "kit/device/scripted_adapter.h"
#include "kit/host/require.h"
#include "platform/gfx/device/device.h"

class ScriptedEngine {
public:
    explicit ScriptedEngine(std::int32_t width = 1024, std::int32_t height = 768)
        : m_mode {width, height, D3DFMT_X8R8G8B8}
    {
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
        testkit::Require(IsTrue(engine.Initialize(nullptr)), "the engine does not initialise on the scripted adapter");
        testkit::Require(Reset(), "the engine does not set its mode on the scripted adapter");
    }

    // A reset to the same mode: every registered object is stored and restored.
    bool Reset() { return IsTrue(engine.SetRes(&m_mode, 0, kFalse16)); }

    gfx::NullRenderer& Renderer() { return *script->lastRenderer; }

    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    cls3dEngine engine;

private:
    DisplayMode m_mode;
};
