/*
 * Joins seconds and nanoseconds into one 64-bit count, widened before the multiplication.
 */
#include "platform/os/perf_counter.h"

#include <ctime>

namespace os {

std::int64_t SystemCounter::Now() const
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace os
