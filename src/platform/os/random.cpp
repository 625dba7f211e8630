#include "platform/os/random.h"

#include <bit>

namespace os {

void UniformRandom::Seed(float seed)
{
    m_engine.seed(std::bit_cast<std::uint32_t>(seed));
}

float UniformRandom::Next()
{
    // 24 random bits fill a float's mantissa exactly, so 1.0 can never come out.
    return float(m_engine() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace os
