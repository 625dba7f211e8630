// Which station sends the rider-state text: the North one, with network rendering ticked.
#include "stations/state_link.h"

#include <gtest/gtest.h>

#include "stations/frmParam.h"

namespace {

TEST(StateMessageText, OnlyTheNorthStationWithTheBoxTickedSends)
{
    const struct {
        int chknet;
        const char* mode;
        bool sends;
    } cases[] = {
        {1, "N", true},  {-1, "N", true}, {0, "N", false}, {1, "S", false},
        {1, "E", false}, {1, "W", false}, {1, "", false},  {1, "n", false},
    };
    frmParam param;
    for (const auto& c : cases) {
        param.chknetValue = c.chknet;
        EXPECT_EQ(ShouldSendStateMessage(param, c.mode), c.sends) << c.chknet << " " << c.mode;
    }
}

}  // namespace
