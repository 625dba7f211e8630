/*
 * Takes the available memory from the text of /proc/meminfo, read through a descriptor held from
 * constructor to destructor. A failed open leaves it negative, and each reading then gives none.
 * The free function opens and closes the file for its one reading.
 */
#include "platform/os/memory_status.h"

#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace os {

namespace {

// The kibibytes after "MemAvailable:" in the text, as bytes.
std::optional<std::int64_t> ParseMemAvailable(std::string_view text)
{
    constexpr std::string_view kKey = "MemAvailable:";
    const size_t at = text.find(kKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t i = at + kKey.size();
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::int64_t kib = 0;
    size_t digits = 0;
    // Fifteen digits at most keep the product below in range: 10^15 * 1024 is about 1.02e18, under
    // the 64-bit limit of 9.2e18.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 15; ++i, ++digits)
        kib = kib * 10 + (text[i] - '0');
    if (digits == 0)
        return std::nullopt;
    return kib * 1024;
}

}  // namespace

MemoryStatus::MemoryStatus() : m_fd(::open("/proc/meminfo", O_RDONLY | O_CLOEXEC)) { }

MemoryStatus::~MemoryStatus()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::int64_t> MemoryStatus::AvailablePhysical()
{
    if (m_fd < 0)
        return std::nullopt;
    // MemAvailable is the third line: the first few hundred bytes hold it.
    char buffer[512];
    // Reading at offset 0 gets fresh text without a seek between calls.
    const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return std::nullopt;
    return ParseMemAvailable(std::string_view(buffer, size_t(n)));
}

std::optional<std::int64_t> AvailablePhysicalMemory()
{
    MemoryStatus status;
    return status.AvailablePhysical();
}

}  // namespace os
