// The machine's memory status: the physical memory still available to programs.
#pragma once

#include <cstdint>
#include <optional>

namespace os {

// Reads MemAvailable of /proc/meminfo. The file stays open between readings, so the
// reading the overlay makes every frame costs one pread and no open/close.
class MemoryStatus {
public:
    MemoryStatus();
    ~MemoryStatus();
    MemoryStatus(const MemoryStatus&) = delete;
    MemoryStatus& operator=(const MemoryStatus&) = delete;

    // Available physical memory in bytes; none when the kernel does not say.
    std::optional<std::int64_t> AvailablePhysical();

private:
    int m_fd = -1;
};

// The same, for a single reading.
std::optional<std::int64_t> AvailablePhysicalMemory();

}  // namespace os
