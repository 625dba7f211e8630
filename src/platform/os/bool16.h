// The 16-bit booleans of the system's class interfaces: -1 is true, 0 is false.
// Anything non-zero reads as true, as the callers of these interfaces expect.
#pragma once

#include <cstdint>

using Bool16 = std::int16_t;

inline constexpr Bool16 kTrue16 = -1;
inline constexpr Bool16 kFalse16 = 0;

constexpr Bool16 ToBool16(bool value)
{
    return value ? kTrue16 : kFalse16;
}
constexpr bool IsTrue(Bool16 value)
{
    return value != 0;
}
