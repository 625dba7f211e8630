// The speed-work switch: the environment read once, and a test's override over it.
#include "platform/os/speed_work.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {

constexpr int kNoOverride = -1;
// An atomic, as the world's loader thread may ask while the main thread draws.
std::atomic<int> g_override {kNoOverride};

}  // namespace

bool SpeedWorkWantedBy(const char* value)
{
    return value == nullptr || std::strcmp(value, "0") != 0;
}

bool SpeedWorkWanted()
{
    const int forced = g_override.load(std::memory_order_relaxed);
    if (forced != kNoOverride)
        return forced != 0;
    static const bool fromEnvironment = SpeedWorkWantedBy(std::getenv("KESTRANE_SPEED_WORK"));
    return fromEnvironment;
}

SpeedWorkOverride::SpeedWorkOverride(bool wanted) : m_previous(g_override.exchange(wanted ? 1 : 0)) { }

SpeedWorkOverride::~SpeedWorkOverride()
{
    g_override.store(m_previous);
}

}  // namespace os
