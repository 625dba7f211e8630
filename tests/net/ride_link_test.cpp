// The North station's ride sends the rider's state to the South, East and West stations
// in every frame, and only with network rendering ticked.
#include <gtest/gtest.h>

#include "kit/gtest/fixture.h"
#include "kit/net/loopback.h"
#include "kit/net/udp_capture.h"
#include "kit/ride/ride_rig.h"
#include "ride/RunGame.h"

namespace {

class NorthRide : public testkit::RigTest<RideRig> {
protected:
    NorthRide()
    {
        param.txtIP_N = subnet.Host(1);
        param.txtIP_S = subnet.Host(2);
        param.txtIP_E = subnet.Host(3);
        param.txtIP_W = subnet.Host(4);
        mdlKes::SettingsRecord.Speed = 10.0f;
    }

    loopback::Subnet subnet;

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
    ASSERT_TRUE(subnet.Claimed());
    REQUIRE_PORT(subnet.Host(2), frmParam::kStationPort);
    Capture south(subnet.Host(2), frmParam::kStationPort), east(subnet.Host(3), frmParam::kStationPort),
        west(subnet.Host(4), frmParam::kStationPort);
    ASSERT_TRUE(south.Bound() && east.Bound() && west.Bound());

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
