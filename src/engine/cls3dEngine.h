// cls3dEngine: the one object through which the system reaches the graphics device.
// This header holds the whole interface; each concern is implemented in its own file
// (engine_core, engine_timer, engine_registry).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/registered_object.h"
#include "platform/bool16.h"
#include "platform/os/perf_counter.h"

struct RegistryEntry {
    RegisteredObject* Object = nullptr;  // not owned: objects unregister when destroyed
    std::int32_t Type = 0;
};

class cls3dEngine {
public:
    cls3dEngine();
    ~cls3dEngine();
    cls3dEngine(const cls3dEngine&) = delete;
    cls3dEngine& operator=(const cls3dEngine&) = delete;

    // Timer.
    void StartTimer();
    float GetRelTimeDiff();
    float GetAbsTimeDiff();
    // The counter the timer reads; the machine's monotonic clock unless a test installs one.
    void UseCounter(const os::PerformanceCounter& counter) { m_counter = &counter; }

    // Device-loss registry.
    void RegisterObject(RegisteredObject* pObj, std::int32_t pObjType);
    void UnregisterObject(const RegisteredObject* pObj);
    void CleanupObjects();
    void RestoreObjects();

    // Timer state.
    std::int64_t CounterFrequency = 0;
    std::int64_t CounterStart = 0;
    float LastTime = 0.0f;

    // Registry state.
    Bool16 ObjectsStored = kFalse16;
    std::vector<RegistryEntry> Registry;  // entries in registration order
    std::int32_t RegistryCount() const { return std::int32_t(Registry.size()); }

private:
    double CounterToNumber(std::int64_t count) const { return double(count); }
    float ElapsedSeconds() const;

    os::SystemCounter m_systemCounter;
    const os::PerformanceCounter* m_counter = &m_systemCounter;
};

// The engine most recently constructed; none once it is destroyed.
extern cls3dEngine* CurrentEngine;
