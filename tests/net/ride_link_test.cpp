// The North station's ride sends the rider's state to the South, East and West stations
// in every frame, and only with network rendering ticked.
#include <gtest/gtest.h>

#include "ride/RunGame.h"
#include "support/ride_fixture.h"
#include "support/udp_capture.h"

namespace {

class NorthRide : public RideFixture {
protected:
    NorthRide()
    {
        param.txtIP_N = "127.0.0.1";
        param.txtIP_S = "127.0.0.2";
        param.txtIP_E = "127.0.0.3";
        param.txtIP_W = "127.0.0.4";
        mdlKes::SettingsRecord.Speed = 10.0f;
    }

    // Rides `count` frames with no key down, then the keyboard is lost and the ride returns.
    void Ride(int count)
    {
        keyboard->RefuseAcquisition(false);
        int frames = 0;
        RunGame([&](const ride::RideState&, const ride::StatusOverlay&) {
            if (++frames >= count)
                LoseKeyboard();
        });
    }
};

}  // namespace

TEST_F(NorthRide, SendsTheStateToTheOtherThreeStationsInEveryFrameOnlyWhenTicked)
{
    Capture south("127.0.0.2", 666), east("127.0.0.3", 666), west("127.0.0.4", 666);
    if (!south.Bound())
        GTEST_SKIP() << "port 666 needs root or a lowered unprivileged port start";

    param.sMode_P = "N";
    param.chknetValue = 0;
    Ride(3);
    EXPECT_TRUE(south.Drain().empty()) << "unticked: nothing is sent";

    param.chknetValue = 1;
    Ride(4);
    for (Capture* station : {&south, &east, &west}) {
        SCOPED_TRACE(station->Where());
        const std::vector<Capture::Datagram> got = station->Drain();
        ASSERT_EQ(got.size(), 4u) << "one message per frame";
        // The first frame sends the rider at its start, before it moves.
        EXPECT_EQ(got[0].text, "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0");
    }

    param.sMode_P = "S";
    Ride(3);
    EXPECT_TRUE(east.Drain().empty()) << "only the North station sends during the ride";
}
