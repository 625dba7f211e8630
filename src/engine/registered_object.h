// What the engine's device-loss registry calls on the objects that hold device
// resources. The drawables implement it; the engine never sees their classes.
#pragma once

#include <cstdint>

#include "platform/os/bool16.h"

// Type codes of registry entries: which operations a pass calls on the object.
enum RegistryType : std::int32_t {
    kRegistryTexture = 0,
    kRegistryText = 1,
    kRegistryMesh = 2,
    kRegistryPolygons = 3,
};

class RegisteredObject {
public:
    virtual ~RegisteredObject() = default;

    // Each type answers the calls its type code receives; the rest are never called.
    virtual void StoreData() { }
    virtual void Cleanup() { }
    virtual void ReStoreData() { }
    virtual void RestoreFont() { }
    virtual void ReleaseMesh() { }
    virtual Bool16 IsDynamic() { return kFalse16; }
};
