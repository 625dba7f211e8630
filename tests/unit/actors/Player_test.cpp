// The rider: its start, its own motion along its direction and the four turns, and the
// state received from the North station, turned to this station's side.
#include "actors/Player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "actors/station_mode.h"
#include "engine/mdlMain.h"
#include "kit/gtest/matchers.h"
#include "protocol/state_message.h"

namespace {

constexpr float kSin4 = 0.0697565f;
constexpr float kCos4 = 0.9975641f;

const os::NumberText kPoint(".", ",");
const os::NumberText kComma(",", ".");

// A rider at its start, on a station that the test chooses; the station letter is put back.
struct RiderFixture : ::testing::Test {
    RiderFixture() { EXPECT_TRUE(IsTrue(rider.Initialize(0, 0))); }
    ~RiderFixture() override { StationMode = savedStation; }

    D3DVECTOR MeshPos() { return rider.Mesh()->Position(); }

    std::string savedStation = StationMode;
    Player rider {kPoint};
};

}  // namespace

// ---- Player: start, own motion, turns -------------------------------------------------

TEST_F(RiderFixture, StartsAtTheStartPositionLookingAlongY)
{
    EXPECT_TRUE(testkit::VecNear(rider.PosProp(), MakeVector(1118.0f, 0.0f, 10.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(rider.DirProp(), MakeVector(0.0f, 1.0f, 0.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(rider.DirPropV(), MakeVector(0.0f, 1.0f, 0.0f), 0.0f));
    rider.DoEventsX(0.25f, 3.0f, "");
    EXPECT_TRUE(testkit::VecNear(rider.POSX(), rider.PosProp(), 0.0f));
    EXPECT_EQ(rider.LastWallPosProp().x, 0.0f);
    EXPECT_EQ(rider.LastWallPosProp().y, 0.0f);
}

TEST_F(RiderFixture, OwnMotionMovesAlongDirAndTheMeshFollowsInSceneAxes)
{
    struct Row {
        const char* name;
        int turns;  // ChangeDir(0), four degrees each to the left
        int tilts;  // ChangeDirH(1), four degrees each downwards
        float time, speed;
        D3DVECTOR pos;  // from the start (1118, 0, 10)
    };
    const Row rows[] = {
        // Along y: time times speed.
        {"straight on", 0, 0, 0.5f, 10.0f, {1118.0f, 5.0f, 10.0f}},
        {"backwards", 0, 0, 0.5f, -4.0f, {1118.0f, -2.0f, 10.0f}},
        {"no time", 0, 0, 0.0f, 10.0f, {1118.0f, 0.0f, 10.0f}},
        {"half turned", 45, 0, 2.0f, 3.0f, {1118.0f, -6.0f, 10.0f}},
        // 88 degrees left, then 4 down: 6 x (-sin 88, cos 88 cos 4, -cos 88 sin 4).
        {"turned and tilted", 22, 1, 2.0f, 3.0f, {1112.003655f, 0.208887f, 9.985393f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Player player(kPoint);
        player.Initialize(0, 0);
        for (int i = 0; i < row.turns; ++i)
            player.ChangeDir(0);
        for (int i = 0; i < row.tilts; ++i)
            player.ChangeDirH(1);
        player.DoEventsX(row.time, row.speed, "");
        EXPECT_TRUE(testkit::VecNear(player.PosProp(), row.pos, 1e-3f));
        // Rider axes have z up, the scene y.
        EXPECT_TRUE(testkit::VecNear(player.Mesh()->Position(), MakeVector(row.pos.x, row.pos.z, row.pos.y), 1e-3f));
    }
}

TEST_F(RiderFixture, GeneratePosAloneLeavesTheMeshUntilTheNextStep)
{
    rider.DoEventsX(0.5f, 10.0f, "");
    rider.GeneratePos();
    EXPECT_TRUE(testkit::VecNear(rider.PosProp(), MakeVector(1118.0f, 0.0f, 10.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(MeshPos(), MakeVector(1118.0f, 10.0f, 5.0f), 0.0f));
    rider.DoEventsX(0.0f, 0.0f, "");
    EXPECT_TRUE(testkit::VecNear(MeshPos(), MakeVector(1118.0f, 10.0f, 0.0f), 0.0f));
}

TEST_F(RiderFixture, OwnMotionOverflowFailsBeforePosChanges)
{
    // Far out first, so that only the sum overflows in the last row.
    rider.DoEventsX(0.0f, 0.0f, "VV0_PX1_PY3.4E+38_PZ2_VX0_VY1_VZ0");
    const D3DVECTOR start = rider.PosProp();
    const D3DVECTOR meshStart = MeshPos();
    struct Row {
        float time;
        float speed;
    };
    const Row overflowing[] = {
        {10.0f, 3e38f},                                  // the step itself
        {1.0f, std::numeric_limits<float>::infinity()},  // an infinite speed
        {0.0f, std::numeric_limits<float>::infinity()},  // 0 × infinity
        {1.0f, 1e38f},                                   // only Pos + step
    };
    for (const Row& row : overflowing) {
        SCOPED_TRACE(row.speed);
        EXPECT_THROW(rider.DoEventsX(row.time, row.speed, ""), MotionOverflowError);
        EXPECT_TRUE(testkit::VecNear(rider.PosProp(), start, 0.0f));
        EXPECT_TRUE(testkit::VecNear(MeshPos(), meshStart, 0.0f));
    }
    rider.DoEventsX(1.0f, -1e38f, "");  // back inside the range: no failure
    EXPECT_NEAR(rider.PosProp().y, 2.4e38f, 1e32f);
}

TEST_F(RiderFixture, TurnsRotateTheirPlaneByFourDegrees)
{
    using Turn = void (Player::*)(std::int32_t);
    struct Row {
        const char* name;
        Turn turn;
        std::int32_t turnDir;
        D3DVECTOR dir;   // expected Dir from (0, 1, 0)
        D3DVECTOR dirV;  // expected DirV from (0, 1, 0)
    };
    const Row rows[] = {
        {"ChangeDir(0)", &Player::ChangeDir, 0, {-kSin4, kCos4, 0}, {0, 1, 0}},
        {"ChangeDir(1)", &Player::ChangeDir, 1, {kSin4, kCos4, 0}, {0, 1, 0}},
        {"ChangeDir(-7)", &Player::ChangeDir, -7, {kSin4, kCos4, 0}, {0, 1, 0}},
        {"ChangeDirV(0)", &Player::ChangeDirV, 0, {0, 1, 0}, {-kSin4, kCos4, 0}},
        {"ChangeDirV(1)", &Player::ChangeDirV, 1, {0, 1, 0}, {kSin4, kCos4, 0}},
        {"ChangeDirH(0)", &Player::ChangeDirH, 0, {0, kCos4, kSin4}, {0, 1, 0}},
        {"ChangeDirH(1)", &Player::ChangeDirH, 1, {0, kCos4, -kSin4}, {0, 1, 0}},
        {"ChangeDirHV(0)", &Player::ChangeDirHV, 0, {0, 1, 0}, {0, kCos4, kSin4}},
        {"ChangeDirHV(2)", &Player::ChangeDirHV, 2, {0, 1, 0}, {0, kCos4, -kSin4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Player player(kPoint);
        player.Initialize(0, 0);
        (player.*row.turn)(row.turnDir);
        EXPECT_TRUE(testkit::VecNear(player.DirProp(), row.dir, 1e-6f));
        EXPECT_TRUE(testkit::VecNear(player.DirPropV(), row.dirV, 1e-6f));
        EXPECT_TRUE(testkit::VecNear(player.PosProp(), MakeVector(1118.0f, 0.0f, 10.0f), 0.0f));

        // Forty-five turns are half a turn, ninety come back to the start.
        for (int i = 1; i < 45; ++i)
            (player.*row.turn)(row.turnDir);
        const D3DVECTOR& half =
            row.turn == &Player::ChangeDir || row.turn == &Player::ChangeDirH ? player.DirProp() : player.DirPropV();
        EXPECT_TRUE(testkit::VecNear(half, MakeVector(0.0f, -1.0f, 0.0f), 1e-4f));
        for (int i = 0; i < 45; ++i)
            (player.*row.turn)(row.turnDir);
        EXPECT_TRUE(testkit::VecNear(player.DirProp(), MakeVector(0.0f, 1.0f, 0.0f), 1e-4f));
        EXPECT_TRUE(testkit::VecNear(player.DirPropV(), MakeVector(0.0f, 1.0f, 0.0f), 1e-4f));
    }
}

// ---- Player: received state -----------------------------------------------------------

TEST_F(RiderFixture, ReceivedStateSetsPosAndTurnsTheViewToTheStation)
{
    struct Row {
        const char* station;
        float dirVx;
        float dirVy;
    };
    // The view before the message, kept in x and y on North.
    const float keptX = -kSin4 * kCos4;
    const Row rows[] = {
        {"W", 0.0f, 1.0f},           {"E", 0.0f, -1.0f},          {"S", -1.0f, 0.0f},
        {"N", keptX, kCos4 * kCos4}, {"n", keptX, kCos4 * kCos4},  // not a station letter: as North
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.station);
        StationMode = row.station;
        Player player(kPoint);
        player.Initialize(0, 0);
        player.ChangeDirHV(0);  // DirV gets some height, which the message clears
        player.ChangeDirV(0);
        player.ChangeDir(1);
        const D3DVECTOR dir = player.DirProp();

        player.DoEventsX(0.5f, 100.0f, "VV3_PX10_PY20_PZ1_VX1_VY0_VZ0");
        EXPECT_TRUE(testkit::VecNear(player.PosProp(), MakeVector(10.0f, 20.0f, 1.0f), 0.0f));
        EXPECT_TRUE(testkit::VecNear(player.Mesh()->Position(), MakeVector(10.0f, 1.0f, 20.0f), 0.0f));
        EXPECT_TRUE(testkit::VecNear(player.DirPropV(), MakeVector(row.dirVx, row.dirVy, 0.0f), 1e-6f));
        EXPECT_EQ(player.DirPropV().z, 0.0f);
        EXPECT_TRUE(testkit::VecNear(player.DirProp(), dir, 0.0f));

        // The same text again, every frame: the rider stands still.
        player.DoEventsX(0.5f, 100.0f, "VV3_PX10_PY20_PZ1_VX1_VY0_VZ0");
        EXPECT_TRUE(testkit::VecNear(player.PosProp(), MakeVector(10.0f, 20.0f, 1.0f), 0.0f));
    }
}

TEST_F(RiderFixture, FailingTextsStopAtTheirConversionPoint)
{
    StationMode = "S";
    struct Row {
        const char* text;
        StateParseError error;
        D3DVECTOR pos;  // what is stored before the failure
    };
    const D3DVECTOR start {1118.0f, 0.0f, 10.0f};
    const Row rows[] = {
        // Too few separators: nothing stored.
        {"OK", StateParseError::NegativeLength, start},
        {"VV10_PX1_PY2_PZ3_VX4_VY5", StateParseError::NegativeLength, start},
        {"______", StateParseError::NegativeLength, start},
        {"V_10_PX1_PY2_PZ3_VX4_VY5_VZ6", StateParseError::NegativeLength, start},
        // Speed and view are converted first.
        {"VVfast_PX1_PY2_PZ3_VX4_VY5_VZ6", StateParseError::BadNumber, start},
        {"VV10_PX1_PY2_PZ3_VX4a_VY5_VZ6", StateParseError::BadNumber, start},
        {"VV10_PX1_PY2_PZ3_VX4_VY5_VZ", StateParseError::BadNumber, start},
        {"VV10_PX1_PY2_PZ3_VX4_VY5_", StateParseError::BadNumber, start},
        {"VV10_PX1_PY2_PZ3_VX4_VY5_VZ6_", StateParseError::BadNumber, start},
        {"VV10_PX1_PY2_PZ3_VX1E+999_VY5_VZ6", StateParseError::BadNumber, start},
        // Then PX, PY, PZ, each stored as it is converted.
        {"VV10_PX_PY2_PZ3_VX4_VY5_VZ6", StateParseError::BadNumber, start},
        {"VV10_PX1_PY2e_PZ3_VX4_VY5_VZ6", StateParseError::BadNumber, {1.0f, 0.0f, 10.0f}},
        {"VV10_PX1_PY2_PZ3,5_VX4_VY5_VZ6", StateParseError::BadNumber, {1.0f, 2.0f, 10.0f}},
        {"VV10_PX1_PY2_PZ1E+39_VX4_VY5_VZ6", StateParseError::BadNumber, {1.0f, 2.0f, 10.0f}},
        // A comma-locale sender's text at a point-locale receiver.
        {"VV10_PX250,5_PY0_PZ10_VX0_VY1_VZ0", StateParseError::BadNumber, start},
        // A view beyond single precision fails once the position is stored (South stores -VX first).
        {"VV10_PX1_PY2_PZ3_VX1E+300_VY5_VZ6", StateParseError::ViewOverflow, {1.0f, 2.0f, 3.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Player player(kPoint);
        player.Initialize(0, 0);
        player.DoEventsX(0.0f, 0.0f, "");
        const D3DVECTOR meshBefore = player.Mesh()->Position();
        try {
            player.DoEventsX(0.5f, 10.0f, row.text);
            ADD_FAILURE() << "no error";
        } catch (const StateMessageError& error) {
            EXPECT_EQ(error.Error(), row.error);
        }
        EXPECT_TRUE(testkit::VecNear(player.PosProp(), row.pos, 0.0f));
        EXPECT_TRUE(testkit::VecNear(player.Mesh()->Position(), meshBefore, 0.0f));
        EXPECT_TRUE(testkit::VecNear(player.DirPropV(), MakeVector(0.0f, 1.0f, 0.0f), 0.0f));
    }
}

TEST_F(RiderFixture, ACommaLocaleReceiverReadsCommaText)
{
    Player comma(kComma);
    comma.Initialize(0, 0);
    comma.DoEventsX(0.0f, 0.0f, "VV10_PX250,5_PY-0,5_PZ10_VX0_VY1_VZ0");
    EXPECT_TRUE(testkit::VecNear(comma.PosProp(), MakeVector(250.5f, -0.5f, 10.0f), 0.0f));
    EXPECT_THROW(comma.DoEventsX(0.0f, 0.0f, "VV10_PX250.5_PY0_PZ10_VX0_VY1_VZ0"), StateMessageError);
}
