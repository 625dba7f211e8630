// The ride's uniform random numbers: one sequence per seed, another for another seed,
// each value in [0, 1).
#include <gtest/gtest.h>

#include "platform/os/random.h"

TEST(UniformRandom, SameSeedSameSequenceAndValuesInRange)
{
    os::UniformRandom a(1234.5f), b(1234.5f), c(1234.75f);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        float x = a.Next();
        EXPECT_EQ(x, b.Next());
        differs |= x != c.Next();
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }
    EXPECT_TRUE(differs);
}
