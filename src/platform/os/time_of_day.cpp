/*
 * Adds up the local clock's fields and the nanoseconds: 01:02:03.5 gives 3600 + 120 + 3.5 =
 * 3723.5.
 */
#include "platform/os/time_of_day.h"

#include <ctime>

namespace os {

double SecondsSinceMidnight()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    ::localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

}  // namespace os
