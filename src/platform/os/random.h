// The uniform random-number generator of the ride: seeded once at start-up from the
// time of day, then drawn from as numbers in [0, 1).
#pragma once

#include <cstdint>
#include <random>

namespace os {

class UniformRandom {
public:
    UniformRandom() = default;
    explicit UniformRandom(float seed) { Seed(seed); }

    // The same seed gives the same sequence; the seed's bits are used as they are.
    void Seed(float seed);
    // The next number, uniform in [0, 1), single precision.
    float Next();

private:
    std::mt19937 m_engine;
};

}  // namespace os
