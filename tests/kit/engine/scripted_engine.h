// An engine with a device on a scripted adapter and the null renderer: what drawables
// need to be created, stored, restored and drawn in a test without a display.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/cls3dEngine.h"
#include "kit/device/scripted_adapter.h"
#include "platform/gfx/device/device.h"

class ScriptedEngine {
public:
    ScriptedEngine()
    {
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
        EXPECT_TRUE(IsTrue(engine.Initialize(nullptr)));
        DisplayMode mode {1024, 768, D3DFMT_X8R8G8B8};
        EXPECT_TRUE(IsTrue(engine.SetRes(&mode, 0, kFalse16)));
    }

    // A reset to the same mode: every registered object is stored and restored.
    bool Reset()
    {
        DisplayMode mode {1024, 768, D3DFMT_X8R8G8B8};
        return IsTrue(engine.SetRes(&mode, 0, kFalse16));
    }

    gfx::NullRenderer& Renderer() { return *script->lastRenderer; }

    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    cls3dEngine engine;
};
