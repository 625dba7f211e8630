// A GoogleTest fixture around one of the kit's rigs (RideRig, GlFrame, ...): the rig is
// made with the test, and its SetUp and TearDown, where it has them, run as the
// fixture's. A rig that cannot be set up throws, which fails the test.
#pragma once

#include <gtest/gtest.h>

namespace testkit {

template <class Rig>
class RigTest : public ::testing::Test, public Rig {
protected:
    void SetUp() override
    {
        if constexpr (requires(Rig & rig) { rig.SetUp(); })
            Rig::SetUp();
    }
    void TearDown() override
    {
        if constexpr (requires(Rig & rig) { rig.TearDown(); })
            Rig::TearDown();
    }
};

}  // namespace testkit
