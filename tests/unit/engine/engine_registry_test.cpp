// The registry of objects with device resources: which calls each type code gets around a
// reset, once per reset and in registration order, how entries leave, and a failing pass.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cls3dEngine.h"
#include "kit/engine/scripted_engine.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

// Records every call the registry makes, with the object's name.
struct CallLog {
    std::vector<std::string> calls;
};

// Stands in for a registered object and writes each operation into a shared log, so that one list
// shows the order of calls across several objects. IsDynamic answers without logging, which keeps
// the registry's question out of the expected lists.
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
    // Held by reference, so the log must outlive the object; the tests declare the log first for
    // that reason.
    CallLog& m_log;
    std::string m_name;
    bool m_dynamic;
};

using Calls = std::vector<std::string>;

}  // namespace

// Each type code gets its own calls, in registration order.
TEST(Registry, PassesCallEachTypesOperations)
{
    CallLog log;
    LoggingObject texture(log, "texture"), text(log, "text"), mesh(log, "mesh");
    LoggingObject staticPolys(log, "static"), dynamicPolys(log, "dynamic", true), odd(log, "odd");
    // Declared after the objects, the engine is destroyed before them, so its registry does not
    // outlive what it points to.
    cls3dEngine engine;
    engine.RegisterObject(&texture, kRegistryTexture);
    engine.RegisterObject(&text, kRegistryText);
    engine.RegisterObject(&mesh, kRegistryMesh);
    engine.RegisterObject(&staticPolys, kRegistryPolygons);
    engine.RegisterObject(&dynamicPolys, kRegistryPolygons);
    // Code 9 is none of the four named types. The entry is accepted, but both passes go by it
    // without a call, so "odd" appears in neither list.
    engine.RegisterObject(&odd, 9);

    engine.CleanupObjects();
    // Text is cleaned up without being stored first, and a mesh gets ReleaseMesh in place of
    // Cleanup. The two polygon objects share a type code and differ only in IsDynamic: the dynamic
    // one is stored but not cleaned up.
    EXPECT_EQ(log.calls, (Calls {"texture.StoreData", "texture.Cleanup", "text.Cleanup", "mesh.StoreData",
                                 "mesh.ReleaseMesh", "static.StoreData", "static.Cleanup", "dynamic.StoreData"}));
    EXPECT_TRUE(IsTrue(engine.ObjectsStored));

    log.calls.clear();
    engine.RestoreObjects();
    // The dynamic polygons are restored although they had no Cleanup, because they did get
    // StoreData.
    EXPECT_EQ(log.calls, (Calls {"texture.ReStoreData", "text.RestoreFont", "mesh.ReStoreData", "static.ReStoreData",
                                 "dynamic.ReStoreData"}));
    EXPECT_FALSE(IsTrue(engine.ObjectsStored));
}

// ObjectsStored gates both passes: a cleanup runs only while it is false and sets it, a restore
// runs only while it is true and clears it.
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
    // The same object under a second type code gets an entry of its own, so one cleanup pass
    // reaches it twice, once as text and once as a mesh.
    engine.RegisterObject(&a, kRegistryMesh);

    engine.CleanupObjects();
    EXPECT_EQ(log.calls, (Calls {"a.Cleanup", "b.Cleanup", "a.StoreData", "a.ReleaseMesh"}));
    engine.RestoreObjects();

    engine.UnregisterObject(&a);
    ASSERT_EQ(engine.RegistryCount(), 2);
    // The entries a, b, a become b, a. Filling the gap with the last entry would give a, b
    // instead, and the remaining mesh code shows that the text entry was the one to go.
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
    // Registered as a mesh, whose first cleanup call is StoreData, so the pass throws before
    // anything else is asked of this object.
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

// On a device: a texture or a mesh that leaves takes stage 0's texture binding with it.
TEST(Registry, UnregisteringATextureOrMeshUnbindsStageZero)
{
    ScriptedEngine scripted;
    cls3dEngine& engine = scripted.engine;
    auto texture = Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    const struct {
        std::int32_t type;
        bool unbinds;
    } cases[] = {{kRegistryTexture, true}, {kRegistryText, false}, {kRegistryMesh, true}, {kRegistryPolygons, false}};
    for (const auto& c : cases) {
        // A plain object serves for each case, so the outcome can depend only on the type code
        // given at registration.
        RegisteredObject object;
        engine.RegisterObject(&object, c.type);
        // Bound afresh each round, since an unbinding case before it leaves stage 0 empty and the
        // text case would then wrongly read as unbound.
        Device->SetTexture(0, texture.get());
        // Must come before the end of the round: the engine outlives this object, and an entry
        // left behind would point to a destroyed one.
        engine.UnregisterObject(&object);
        EXPECT_EQ(Device->GetTexture(0) == nullptr, c.unbinds) << "type " << c.type;
    }
    RegisteredObject stranger;
    Device->SetTexture(0, texture.get());
    engine.UnregisterObject(&stranger);
    EXPECT_EQ(Device->GetTexture(0), texture.get()) << "an object never registered changes nothing";
}
