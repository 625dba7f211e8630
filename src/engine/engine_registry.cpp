// The registry of objects that hold device resources: around a device reset they store
// their data and free their resources, then rebuild them, in registration order.
#include "engine/cls3dEngine.h"

#include <algorithm>

#include "platform/gfx/device/device.h"

void cls3dEngine::RegisterObject(RegisteredObject* pObj, std::int32_t pObjType)
{
    Registry.push_back({pObj, pObjType});
}

void cls3dEngine::UnregisterObject(const RegisteredObject* pObj)
{
    auto entry =
        std::find_if(Registry.begin(), Registry.end(), [pObj](const RegistryEntry& e) { return e.Object == pObj; });
    if (entry == Registry.end())
        return;
    // The device must not keep pointing at a texture of an object that is going away.
    if (m_device && (entry->Type == kRegistryTexture || entry->Type == kRegistryMesh))
        m_device->SetTexture(0, nullptr);
    Registry.erase(entry);
}

void cls3dEngine::CleanupObjects()
{
    // A second store would overwrite the copies of the first with nothing.
    if (IsTrue(ObjectsStored))
        return;
    // By index: an object's operation may register or unregister others.
    for (size_t i = 0; i < Registry.size(); ++i) {
        const RegistryEntry entry = Registry[i];
        RegisteredObject& object = *entry.Object;
        switch (entry.Type) {
        case kRegistryTexture:
            object.StoreData();
            object.Cleanup();
            break;
        case kRegistryText:
            object.Cleanup();
            break;
        case kRegistryMesh:
            object.StoreData();
            object.ReleaseMesh();
            break;
        case kRegistryPolygons:
            object.StoreData();
            if (!IsTrue(object.IsDynamic()))
                object.Cleanup();
            break;
        default:
            break;
        }
    }
    ObjectsStored = kTrue16;
}

void cls3dEngine::RestoreObjects()
{
    if (!IsTrue(ObjectsStored))
        return;
    // By index: an object's operation may register or unregister others.
    for (size_t i = 0; i < Registry.size(); ++i) {
        const RegistryEntry entry = Registry[i];
        RegisteredObject& object = *entry.Object;
        switch (entry.Type) {
        case kRegistryTexture:
        case kRegistryMesh:
        case kRegistryPolygons:
            object.ReStoreData();
            break;
        case kRegistryText:
            object.RestoreFont();
            break;
        default:
            break;
        }
    }
    ObjectsStored = kFalse16;
}
