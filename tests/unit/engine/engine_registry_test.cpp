#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"

namespace {

// Records every call the registry makes, with the object's name.
struct CallLog {
    std::vector<std::string> calls;
};

class LoggingObject : public RegisteredObject {
public:
    LoggingObject(CallLog& log, std::string name, bool dynamic = false)
        : m_log(log), m_name(std::move(name)), m_dynamic(dynamic)
    { }

    void StoreData() override { Log("StoreData"); }
    void Cleanup() override { Log("Cleanup"); }
    void ReStoreData() override { Log("ReStoreData"); }
    void RestoreFont() override { Log("RestoreFont"); }
    void ReleaseMesh() override { Log("ReleaseMesh"); }
    Bool16 IsDynamic() override { return ToBool16(m_dynamic); }

private:
    void Log(const char* call) { m_log.calls.push_back(m_name + "." + call); }
    CallLog& m_log;
    std::string m_name;
    bool m_dynamic;
};

using Calls = std::vector<std::string>;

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

// Each type code gets its own calls, in registration order.
TEST(Registry, PassesCallEachTypesOperations)
{
    CallLog log;
    LoggingObject texture(log, "texture"), text(log, "text"), mesh(log, "mesh");
    LoggingObject staticPolys(log, "static"), dynamicPolys(log, "dynamic", true), odd(log, "odd");
    cls3dEngine engine;
    engine.RegisterObject(&texture, kRegistryTexture);
    engine.RegisterObject(&text, kRegistryText);
    engine.RegisterObject(&mesh, kRegistryMesh);
    engine.RegisterObject(&staticPolys, kRegistryPolygons);
    engine.RegisterObject(&dynamicPolys, kRegistryPolygons);
    engine.RegisterObject(&odd, 9);

    engine.CleanupObjects();
    EXPECT_EQ(log.calls, (Calls {"texture.StoreData", "texture.Cleanup", "text.Cleanup", "mesh.StoreData",
                                 "mesh.ReleaseMesh", "static.StoreData", "static.Cleanup", "dynamic.StoreData"}));
    EXPECT_TRUE(IsTrue(engine.ObjectsStored));

    log.calls.clear();
    engine.RestoreObjects();
    EXPECT_EQ(log.calls, (Calls {"texture.ReStoreData", "text.RestoreFont", "mesh.ReStoreData", "static.ReStoreData",
                                 "dynamic.ReStoreData"}));
    EXPECT_FALSE(IsTrue(engine.ObjectsStored));
}

TEST(Registry, StoreAndRestoreHappenOncePerResetWhateverTheCalls)
{
    CallLog log;
    LoggingObject texture(log, "t");
    cls3dEngine engine;
    engine.RegisterObject(&texture, kRegistryTexture);

    engine.RestoreObjects();
    EXPECT_TRUE(log.calls.empty()) << "restore without a store does nothing";

    engine.CleanupObjects();
    engine.CleanupObjects();
    EXPECT_EQ(log.calls, (Calls {"t.StoreData", "t.Cleanup"}));

    log.calls.clear();
    engine.RestoreObjects();
    engine.RestoreObjects();
    EXPECT_EQ(log.calls, (Calls {"t.ReStoreData"}));
}

TEST(Registry, DoubleRegistrationMakesTwoEntriesAndUnregisterRemovesTheFirst)
{
    CallLog log;
    LoggingObject a(log, "a"), b(log, "b");
    cls3dEngine engine;
    engine.RegisterObject(&a, kRegistryText);
    engine.RegisterObject(&b, kRegistryText);
    engine.RegisterObject(&a, kRegistryMesh);

    engine.CleanupObjects();
    EXPECT_EQ(log.calls, (Calls {"a.Cleanup", "b.Cleanup", "a.StoreData", "a.ReleaseMesh"}));
    engine.RestoreObjects();

    engine.UnregisterObject(&a);
    ASSERT_EQ(engine.RegistryCount(), 2);
    EXPECT_EQ(engine.Registry[0].Object, &b);
    EXPECT_EQ(engine.Registry[1].Object, &a);
    EXPECT_EQ(engine.Registry[1].Type, kRegistryMesh);
}

TEST(Registry, UnregisteringTheMiddleKeepsTheOrder)
{
    CallLog log;
    LoggingObject a(log, "a"), b(log, "b"), c(log, "c"), stranger(log, "x");
    cls3dEngine engine;
    engine.RegisterObject(&a, kRegistryTexture);
    engine.RegisterObject(&b, kRegistryText);
    engine.RegisterObject(&c, kRegistryMesh);

    engine.UnregisterObject(&stranger);
    EXPECT_EQ(engine.RegistryCount(), 3) << "an unknown object changes nothing";

    engine.UnregisterObject(&b);
    ASSERT_EQ(engine.RegistryCount(), 2);
    EXPECT_EQ(engine.Registry[0].Object, &a);
    EXPECT_EQ(engine.Registry[1].Object, &c);
}

// An error inside a pass ends it at that entry; the flag is set only by a whole pass,
// so the next pass starts again from the first entry.
TEST(Registry, FailingObjectEndsThePassAndLeavesTheFlag)
{
    struct Failing : RegisteredObject {
        void StoreData() override { throw std::runtime_error("no memory"); }
    } failing;
    CallLog log;
    LoggingObject before(log, "before"), after(log, "after");
    cls3dEngine engine;
    engine.RegisterObject(&before, kRegistryTexture);
    engine.RegisterObject(&failing, kRegistryMesh);
    engine.RegisterObject(&after, kRegistryTexture);

    EXPECT_THROW(engine.CleanupObjects(), std::runtime_error);
    EXPECT_EQ(log.calls, (Calls {"before.StoreData", "before.Cleanup"}));
    EXPECT_FALSE(IsTrue(engine.ObjectsStored));
}
