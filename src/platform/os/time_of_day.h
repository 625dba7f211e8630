// The local time of day, as the random seed of start-up takes it.
#pragma once

namespace os {

// Seconds since local midnight, with the fraction of the current second.
double SecondsSinceMidnight();

}  // namespace os
