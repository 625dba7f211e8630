// The engine's construction and destruction: it becomes the current engine when made, and
// takes the global references to itself and to its device and adapter source along when it goes.
#include <gtest/gtest.h>

#include <memory>

#include "engine/cls3dEngine.h"
#include "kit/device/scripted_adapter.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

using testkit::AdapterScript;

constexpr DisplayMode k800 {800, 600, D3DFMT_X8R8G8B8};

}  // namespace

TEST(Registry, ConstructionMakesTheEngineCurrent)
{
    cls3dEngine first;
    EXPECT_EQ(CurrentEngine, &first);
    {
        cls3dEngine second;
        EXPECT_EQ(CurrentEngine, &second);
    }
    EXPECT_EQ(CurrentEngine, nullptr) << "a destroyed engine is never reached again";
}

TEST(EngineLifetime, TwoEnginesOneAfterTheOther)
{
    auto script = std::make_shared<AdapterScript>();
    script->adapters.push_back(AdapterScript::TypicalAdapter());
    for (int round = 0; round < 2; ++round) {
        {
            cls3dEngine engine;
            engine.UseAdapterSource([script] { return std::make_unique<testkit::ScriptedAdapterSource>(script); });
            ASSERT_TRUE(IsTrue(engine.Initialize(nullptr)));
            ASSERT_TRUE(IsTrue(engine.SetRes(&k800, 0, kFalse16)));
            EXPECT_NE(Device, nullptr);
            EXPECT_NE(Direct3DObject, nullptr);
        }
        EXPECT_EQ(Device, nullptr) << "round " << round;
        EXPECT_EQ(Direct3DObject, nullptr) << "round " << round;
    }
    EXPECT_EQ(script->createCount, 2u);
}
