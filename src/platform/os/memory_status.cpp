#include "platform/os/memory_status.h"

#include <cstdio>
#include <cstring>

namespace os {

std::optional<std::int64_t> AvailablePhysicalMemory()
{
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return std::nullopt;
    std::optional<std::int64_t> bytes;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) {
            bytes = std::int64_t(kib) * 1024;
            break;
        }
    }
    std::fclose(file);
    return bytes;
}

}  // namespace os
