// A fixed-seed linear congruential generator: the city must come out byte for byte the
// same on every run and every machine, so nothing here depends on std::rand or the clock.
#pragma once

#include <cstdint>

namespace citygen {

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) { }

    std::uint32_t NextBits()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }
    // In [0, 1); the low bits of this generator are weak, so only the top 24 are used.
    float Next01() { return float(NextBits() >> 8) / 16777216.0f; }
    float Between(float lo, float hi) { return lo + Next01() * (hi - lo); }
    bool Chance(float p) { return Next01() < p; }

private:
    std::uint32_t m_state;
};

}  // namespace citygen
