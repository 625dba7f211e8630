// The machine's memory status: the physical memory still available to programs.
#pragma once

#include <cstdint>
#include <optional>

namespace os {

// Available physical memory in bytes (MemAvailable of /proc/meminfo); none when the
// kernel does not say.
std::optional<std::int64_t> AvailablePhysicalMemory();

}  // namespace os
