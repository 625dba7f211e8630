// The scene actors: the rider's turns, own motion and received state (with the cut of the
// state text), the scene object's loading and placement, and the camera's blends.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "actors/Camera.h"
#include "actors/KesObject.h"
#include "actors/Player.h"
#include "actors/station_mode.h"
#include "engine/mdlMain.h"
#include "kit/engine/scripted_engine.h"
#include "kit/host/temp_dir.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"
#include "protocol/state_message.h"

using namespace std::string_literals;

namespace {

// Sine and cosine of four degrees, the step of a single turn, so a unit vector along y turned once
// has these two values as its components.
constexpr float kSin4 = 0.0697565f;
constexpr float kCos4 = 0.9975641f;

// The first argument is the decimal separator: with kPoint "250,5" is no number, with kComma
// "250.5" is none.
const os::NumberText kPoint(".", ",");
const os::NumberText kComma(",", ".");

// Compares each component with an absolute tolerance. The default leaves room for the rounding
// that many turns in a row add up; callers pass their own where the values are more exact or much
// larger.
void ExpectVector(const D3DVECTOR& v, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Exact comparison, for values that are stored or copied without rounding. A zero matches a
// negative zero, while a NaN in either vector fails.
void ExpectSame(const D3DVECTOR& a, const D3DVECTOR& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// A rider at its start, on a station that the test chooses; the station letter is put back.
struct RiderFixture : ::testing::Test {
    // Uses EXPECT_TRUE because the ASSERT macros return from the function and so cannot be used in
    // a constructor. Each test therefore starts with an initialized rider.
    RiderFixture() { EXPECT_TRUE(IsTrue(rider.Initialize(0, 0))); }
    // StationMode is global, so a test's letter would otherwise carry over into the tests that run
    // after it. The destructor also runs when an assertion ends the test early.
    ~RiderFixture() override { StationMode = savedStation; }

    D3DVECTOR MeshPos() { return rider.Mesh()->Position(); }

    // Declared before rider, so the letter is saved before the rider is built and before a test
    // body can change it.
    std::string savedStation = StationMode;
    Player rider {kPoint};
};

}  // namespace

// ---- Player: start, own motion, turns -------------------------------------------------

TEST_F(RiderFixture, StartsAtTheStartPositionLookingAlongY)
{
    ExpectSame(rider.PosProp(), MakeVector(1118.0f, 0.0f, 10.0f));
    ExpectSame(rider.DirProp(), MakeVector(0.0f, 1.0f, 0.0f));
    ExpectSame(rider.DirPropV(), MakeVector(0.0f, 1.0f, 0.0f));
    // The empty text selects own motion. The step of 0.25 x 3 = 0.75 moves the rider off its
    // start, so POSX is compared with a position that has changed.
    rider.DoEventsX(0.25f, 3.0f, "");
    ExpectSame(rider.POSX(), rider.PosProp());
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
    // The distance is time times speed, and its sign decides between forwards and backwards.
    // Forty-five turns of four degrees make 180, so 2 x 3 = 6 units lead to y = -6. The tilt acts
    // in the y-z plane only, which is why the x part of the last row is free of the cosine of 4.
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
        // A new player for each row, as turns and steps would otherwise add up from row to row.
        Player player(kPoint);
        player.Initialize(0, 0);
        for (int i = 0; i < row.turns; ++i)
            player.ChangeDir(0);
        for (int i = 0; i < row.tilts; ++i)
            player.ChangeDirH(1);
        player.DoEventsX(row.time, row.speed, "");
        // The wider tolerance is needed near x = 1118, where neighbouring floats are about 0.00012
        // apart, more than the default of 0.0001.
        ExpectVector(player.PosProp(), row.pos.x, row.pos.y, row.pos.z, 1e-3f);
        // Rider axes have z up, the scene y.
        ExpectVector(player.Mesh()->Position(), row.pos.x, row.pos.z, row.pos.y, 1e-3f);
    }
}

TEST_F(RiderFixture, GeneratePosAloneLeavesTheMeshUntilTheNextStep)
{
    rider.DoEventsX(0.5f, 10.0f, "");
    // Puts Pos back to the start but does not touch the mesh, which still shows the step of 0.5 x
    // 10 = 5 along y. In scene axes that 5 is the third component.
    rider.GeneratePos();
    ExpectSame(rider.PosProp(), MakeVector(1118.0f, 0.0f, 10.0f));
    ExpectSame(MeshPos(), MakeVector(1118.0f, 10.0f, 5.0f));
    // Even a step of no length copies Pos to the mesh, so this call is enough to bring the two
    // together again.
    rider.DoEventsX(0.0f, 0.0f, "");
    ExpectSame(MeshPos(), MakeVector(1118.0f, 10.0f, 0.0f));
}

TEST_F(RiderFixture, OwnMotionOverflowFailsBeforePosChanges)
{
    // Far out first, so that only the sum overflows in the last row.
    rider.DoEventsX(0.0f, 0.0f, "VV0_PX1_PY3.4E+38_PZ2_VX0_VY1_VZ0");
    // The y of 3.4E+38 lies just under the largest float, about 3.4028E+38. The message changes
    // Pos but not Dir, so own motion still runs along y.
    const D3DVECTOR start = rider.PosProp();
    const D3DVECTOR meshStart = MeshPos();
    struct Row {
        float time;
        float speed;
    };
    // 10 x 3e38 does not fit a float, and 0 x infinity is a NaN, so a zero time does not excuse an
    // infinite speed. In the last row the step of 1e38 fits by itself, but 3.4e38 + 1e38 does not.
    const Row overflowing[] = {
        {10.0f, 3e38f},                                  // the step itself
        {1.0f, std::numeric_limits<float>::infinity()},  // an infinite speed
        {0.0f, std::numeric_limits<float>::infinity()},  // 0 × infinity
        {1.0f, 1e38f},                                   // only Pos + step
    };
    for (const Row& row : overflowing) {
        SCOPED_TRACE(row.speed);
        // The result is checked before anything is stored, so Pos and mesh both keep their values.
        // That lets the rows share one rider without a reset between them.
        EXPECT_THROW(rider.DoEventsX(row.time, row.speed, ""), MotionOverflowError);
        ExpectSame(rider.PosProp(), start);
        ExpectSame(MeshPos(), meshStart);
    }
    // The failures above leave the rider usable: 3.4e38 - 1e38 = 2.4e38 is an ordinary step.
    rider.DoEventsX(1.0f, -1e38f, "");  // back inside the range: no failure
    // Floats of this size are about 2e31 apart, so the tolerance of 1e32 allows a rounding error
    // of a few steps.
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
    // Zero turns one way and every other value listed here turns the other way by the same angle,
    // so -7 acts like 1 and the size of the argument does not count. ChangeDir and ChangeDirV turn
    // in the x-y plane, the two H methods in the y-z plane. The methods with a V in their name act
    // on DirV and leave Dir alone, the other two do the reverse.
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
        // Both vectors are checked after the first turn, so a method that also moved the other one
        // would fail here.
        ExpectVector(player.DirProp(), row.dir.x, row.dir.y, row.dir.z, 1e-6f);
        ExpectVector(player.DirPropV(), row.dirV.x, row.dirV.y, row.dirV.z, 1e-6f);
        ExpectSame(player.PosProp(), MakeVector(1118.0f, 0.0f, 10.0f));

        // Forty-five turns are half a turn, ninety come back to the start.
        for (int i = 1; i < 45; ++i)
            (player.*row.turn)(row.turnDir);
        // Picks the vector that this row's method turns, as the other one still points along y and
        // would not show the half turn.
        const D3DVECTOR& half =
            row.turn == &Player::ChangeDir || row.turn == &Player::ChangeDirH ? player.DirProp() : player.DirPropV();
        // Both planes contain the y axis, so half a turn ends at -y whichever plane the row uses.
        // The loop above starts at 1 because one turn has already been made.
        ExpectVector(half, 0.0f, -1.0f, 0.0f);
        for (int i = 0; i < 45; ++i)
            (player.*row.turn)(row.turnDir);
        ExpectVector(player.DirProp(), 0.0f, 1.0f, 0.0f);
        ExpectVector(player.DirPropV(), 0.0f, 1.0f, 0.0f);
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
    // The message's view is (1, 0, 0). West and East turn it by a quarter in opposite directions
    // and South reverses it, while North ignores it and keeps the x and y that DirV already had.
    // The comparison is case-sensitive, so "n" falls into the North case.
    const Row rows[] = {
        {"W", 0.0f, 1.0f},           {"E", 0.0f, -1.0f},          {"S", -1.0f, 0.0f},
        {"N", keptX, kCos4 * kCos4}, {"n", keptX, kCos4 * kCos4},  // not a station letter: as North
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.station);
        StationMode = row.station;
        Player player(kPoint);
        player.Initialize(0, 0);
        // The order matters for the North rows. Tilting first gives (0, cos 4, sin 4), and the
        // turn in the x-y plane then gives x = -sin 4 x cos 4 and y = cos 4 x cos 4.
        player.ChangeDirHV(0);  // DirV gets some height, which the message clears
        player.ChangeDirV(0);
        // Turns Dir off its starting value, so that a message which reset Dir or wrote to it would
        // be noticed below.
        player.ChangeDir(1);
        const D3DVECTOR dir = player.DirProp();

        // Own motion would move the rider by 0.5 x 100 = 50 here. With a text present, time and
        // speed are not applied and the position is exactly the one received.
        player.DoEventsX(0.5f, 100.0f, "VV3_PX10_PY20_PZ1_VX1_VY0_VZ0");
        ExpectSame(player.PosProp(), MakeVector(10.0f, 20.0f, 1.0f));
        ExpectSame(player.Mesh()->Position(), MakeVector(10.0f, 1.0f, 20.0f));
        ExpectVector(player.DirPropV(), row.dirVx, row.dirVy, 0.0f, 1e-6f);
        EXPECT_EQ(player.DirPropV().z, 0.0f);
        ExpectSame(player.DirProp(), dir);

        // The same text again, every frame: the rider stands still.
        player.DoEventsX(0.5f, 100.0f, "VV3_PX10_PY20_PZ1_VX1_VY0_VZ0");
        ExpectSame(player.PosProp(), MakeVector(10.0f, 20.0f, 1.0f));
    }
}

TEST_F(RiderFixture, FailingTextsStopAtTheirConversionPoint)
{
    // The ViewOverflow row needs a station that writes the received view into DirV. South uses VX,
    // the field that row makes too large.
    StationMode = "S";
    struct Row {
        const char* text;
        StateParseError error;
        D3DVECTOR pos;  // what is stored before the failure
    };
    const D3DVECTOR start {1118.0f, 0.0f, 10.0f};
    // The rows follow the order of work: cut all fields, convert speed and view, convert and store
    // PX, PY and PZ one by one, then narrow the view to single precision. An error keeps what the
    // earlier steps stored, so "PZ3,5" leaves x = 1 and y = 2 beside the old z = 10. In "V_10" the
    // first "_" is at index 1, before the number's start at index 2, which gives the negative
    // length.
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
        // A failing text can leave part of its position behind, so no row may start from the
        // player of the row before.
        Player player(kPoint);
        player.Initialize(0, 0);
        // The step without length copies the start to the mesh, so meshBefore is a known placement
        // and not whatever the mesh had before its first step.
        player.DoEventsX(0.0f, 0.0f, "");
        const D3DVECTOR meshBefore = player.Mesh()->Position();
        // Written out instead of EXPECT_THROW because the error code inside the exception has to
        // be compared as well.
        try {
            player.DoEventsX(0.5f, 10.0f, row.text);
            ADD_FAILURE() << "no error";
        } catch (const StateMessageError& error) {
            EXPECT_EQ(error.Error(), row.error);
        }
        ExpectSame(player.PosProp(), row.pos);
        // The mesh stays where it was even when Pos has taken new components, so after a failed
        // message the two can differ until a later step succeeds.
        ExpectSame(player.Mesh()->Position(), meshBefore);
        // Holds for the ViewOverflow row too: the view is not half written when one of its
        // components does not fit.
        ExpectSame(player.DirPropV(), MakeVector(0.0f, 1.0f, 0.0f));
    }
}

TEST_F(RiderFixture, ACommaLocaleReceiverReadsCommaText)
{
    Player comma(kComma);
    comma.Initialize(0, 0);
    comma.DoEventsX(0.0f, 0.0f, "VV10_PX250,5_PY-0,5_PZ10_VX0_VY1_VZ0");
    ExpectSame(comma.PosProp(), MakeVector(250.5f, -0.5f, 10.0f));
    EXPECT_THROW(comma.DoEventsX(0.0f, 0.0f, "VV10_PX250.5_PY0_PZ10_VX0_VY1_VZ0"), StateMessageError);
}

// ---- The cut and conversion of the state text -----------------------------------------

TEST(StateMessage, FieldsAreCutByPositionAndConvertedInTheirPrecision)
{
    // The text is a std::string because one row contains NUL bytes, at which a plain C string
    // would end.
    struct Row {
        std::string text;
        double speed;
        float px, py, pz;
        double vx, vy, vz;
    };
    // In the row of odd bytes the literal is split after "\x80" and "\x01", since a hex escape
    // would otherwise swallow the digit that follows. The s suffix keeps the NULs and the full
    // length.
    const Row rows[] = {
        {"VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0", 10, 1118, 0, 10, 0, 1, 0},
        // The tags are skipped, never compared.
        {"AB10_QX1_QY2_QZ3_QA4_QB5_QC6", 10, 1, 2, 3, 4, 5, 6},
        // Any byte may stand in a tag, "_" among them: the search starts after it.
        {"\0\x80"
         "7_\xff\x01"
         "1_\0_2_?!3_VX4_VY5_VZ6"s,
         7, 1, 2, 3, 4, 5, 6},
        // Signs and exponents: "-" is not a separator.
        {"VV-1_PX-250.5_PY0.25_PZ-0_VX-0.0697565_VY0.9975641_VZ0", -1, -250.5f, 0.25f, -0.0f, -0.0697565, 0.9975641, 0},
        {"VV1E+01_PX1.5E-08_PY3E+38_PZ2_VX-8.742278E-08_VY-1_VZ1E-300", 10, 1.5e-8f, 3e38f, 2, -8.742278e-08, -1,
         1e-300},
        // Double precision for speed and view, single for the position.
        {"VV0.1_PX0.1_PY0_PZ0_VX0.1_VY0_VZ1E+300", 0.1, 0.1f, 0, 0, 0.1, 0, 1e300},
        // The last field runs to the end, whatever its length.
        {"VV1_PX1_PY1_PZ1_VX1_VY1_VZ1" + std::string(40000, ' '), 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        const ParsedState parsed = ParseStateMessage(row.text, kPoint);
        ASSERT_TRUE(parsed.Ok());
        EXPECT_EQ(parsed.speed, row.speed);
        EXPECT_EQ(parsed.position[0], row.px);
        EXPECT_EQ(parsed.position[1], row.py);
        EXPECT_EQ(parsed.position[2], row.pz);
        EXPECT_EQ(parsed.positionCount, 3);
        // The view is still in double precision here, so 1E+300 parses without error. It fails
        // only when a Player narrows it to float, whereas a position component beyond float is
        // already a BadNumber in the parser.
        EXPECT_EQ(parsed.viewX, row.vx);
        EXPECT_EQ(parsed.viewY, row.vy);
        EXPECT_EQ(parsed.viewZ, row.vz);
    }
}

TEST(StateMessage, PositionsBeyondSixteenBitsOverflowAndNothingIsReadOutside)
{
    // The sixth "_" at 24 + n: the last field then starts at 27 + n.
    const auto sixthAt = [](int position) {
        // Positions count from 1. The fixed text is 23 characters long, so position - 24 spaces
        // put the "_" exactly at position. A position under 24 would wrap to a huge length in the
        // cast.
        return "VV1_PX1_PY1_PZ1_VX1_VY1" + std::string(std::size_t(position - 24), ' ') + "_VZ1";
    };
    struct Row {
        std::string text;
        StateParseError error;
        StateField badField;
    };
    // The limit is the largest signed 16-bit value, 32767. With the sixth "_" at 32764 the last
    // field starts at 32767 and still fits; one further it would start at 32768. Errors found
    // while cutting name no field, so badField is set only where a conversion failed.
    const Row rows[] = {
        {sixthAt(32764), StateParseError::None, StateField::None},
        {sixthAt(32765), StateParseError::Overflow, StateField::None},
        // Late separators overflow whichever field they end, before any conversion.
        {"VV" + std::string(32765, ' ') + "_PX1_PY1_PZ1_VX1_VY1_VZ1", StateParseError::Overflow, StateField::None},
        {"VV1_PX1" + std::string(32760, ' ') + "_PY1_PZ1_VX1_VY1_VZ1", StateParseError::Overflow, StateField::None},
        {"VV" + std::string(39990, '1') + "_PX1_PY1_PZ1_VX1_VY1_VZ1", StateParseError::Overflow, StateField::None},
        // Long texts without or with only separators.
        {std::string(40000, 'x'), StateParseError::NegativeLength, StateField::None},
        {std::string(40000, '_'), StateParseError::NegativeLength, StateField::None},
        {"VV1_" + std::string(39996, '\xff'), StateParseError::NegativeLength, StateField::None},
        {"", StateParseError::NegativeLength, StateField::None},
        {"VV", StateParseError::NegativeLength, StateField::None},
        // Separators at the very end: the later fields start beyond it and are empty.
        {"VV1_PX1_PY1_PZ1_VX1_VY1_", StateParseError::BadNumber, StateField::VZ},
        // Every field after the first skips three characters, so these run out of separators.
        {"VV1_P_P_P_V_V_", StateParseError::NegativeLength, StateField::None},
        {"VV1__P_P_P_V_V", StateParseError::NegativeLength, StateField::None},
        // NUL and high bytes inside a field are not numbers.
        {std::string("VV1\0_PX1_PY1_PZ1_VX1_VY1_VZ1", 28), StateParseError::BadNumber, StateField::Speed},
        {"VV1_PX1_PY1_PZ1_VX1_VY\xb2_VZ1", StateParseError::BadNumber, StateField::VY},
        {"VV1_PX1_PY1_PZ\xc3\xa9_VX1_VY1_VZ1", StateParseError::BadNumber, StateField::PZ},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40) + "... length " + std::to_string(row.text.size()));
        // A copy in an exact-size heap block, so that any read past the end is caught.
        const std::vector<char> bytes(row.text.begin(), row.text.end());
        // The empty row may give a null data pointer, which string_view accepts together with a
        // length of 0.
        const ParsedState parsed = ParseStateMessage(std::string_view(bytes.data(), bytes.size()), kPoint);
        EXPECT_EQ(parsed.error, row.error);
        EXPECT_EQ(parsed.badField, row.badField);
    }
}

TEST(StateMessage, AFailingPositionReportsTheComponentsBeforeIt)
{
    struct Row {
        const char* text;
        StateField badField;
        int positionCount;
    };
    // The last row has errors in PZ and VX. The view is converted before the position, so VX is
    // the one reported and the count is 0, although PX and PY could have been read.
    const Row rows[] = {
        {"VV1_PXa_PY2_PZ3_VX1_VY1_VZ1", StateField::PX, 0},
        {"VV1_PX1_PYa_PZ3_VX1_VY1_VZ1", StateField::PY, 1},
        {"VV1_PX1_PY2_PZa_VX1_VY1_VZ1", StateField::PZ, 2},
        {"VV1_PX1_PY2_PZa_VXa_VY1_VZ1", StateField::VX, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ParsedState parsed = ParseStateMessage(row.text, kPoint);
        EXPECT_EQ(parsed.error, StateParseError::BadNumber);
        EXPECT_EQ(parsed.badField, row.badField);
        EXPECT_EQ(parsed.positionCount, row.positionCount);
        // Only the components that were counted are compared. The texts hold 1 and 2 there, so
        // component i has the value i + 1.
        for (int i = 0; i < row.positionCount; ++i)
            EXPECT_EQ(parsed.position[std::size_t(i)], float(i + 1));
    }
}

// ---- KesObject -------------------------------------------------------------------------

namespace {

const std::filesystem::path kQuad = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x";

// An application directory whose data directory and file differ in case from the names asked for.
struct SceneObjectFixture : ::testing::Test {
    SceneObjectFixture()
    {
        std::filesystem::create_directory(app / "3D-City");
        // The tests ask for "quad.x", "QUAD.x" and "Quad.X". Where the file system tells case
        // apart, the first two are found only by a lookup that ignores it.
        std::filesystem::copy_file(kQuad, app / "3D-City" / "Quad.X");
        object.UseApplicationDirectory(app.Path());
    }

    // Where a model point lands with the mesh's turn and position.
    D3DVECTOR Placed(const D3DVECTOR& point)
    {
        // Vectors are rows here, so the left matrix acts first. With the factors swapped, the
        // mesh's position would be turned as well.
        const D3DMATRIX world =
            gfx::math::MatrixMultiply(object.Mesh()->RotationMatrix(), object.Mesh()->TranslationMatrix);
        return gfx::math::Vec3TransformCoord(point, world);
    }

    // Declared before object, so the directory is still there when the object is destroyed.
    TempDir app;
    KesObject object;
};

// Puts the current directory back however the test ends.
struct CurrentDirectory {
    CurrentDirectory(const std::filesystem::path& to) { std::filesystem::current_path(to); }
    ~CurrentDirectory() { std::filesystem::current_path(saved); }
    // This initializer runs before the constructor body, so it records the directory from before
    // the change.
    std::filesystem::path saved = std::filesystem::current_path();
};

}  // namespace

TEST_F(SceneObjectFixture, InitializeLoadsFromTheDataDirectoryWhateverTheCurrentDirectory)
{
    TempDir elsewhere;
    std::filesystem::create_directory(elsewhere / "3d-city");  // a decoy beside the current directory
    // Declared after elsewhere and so destroyed first: the process leaves the temporary directory
    // before that is cleaned up, as some systems refuse to remove the current directory.
    CurrentDirectory cwd(elsewhere.Path());
    // The decoy directory is empty, so a load relative to the current directory would find no
    // quad.x and fail here.
    ASSERT_TRUE(IsTrue(object.Initialize("quad.x", 0, 0)));
    EXPECT_EQ(object.Name(), "quad.x");
    EXPECT_TRUE(object.Mesh()->HasMesh());
    ExpectSame(object.PosProp(), MakeVector(0.0f, 0.0f, 0.0f));
    ExpectSame(object.DirProp(), MakeVector(0.0f, 0.0f, 1.0f));
    ExpectSame(object.POSX(), object.PosProp());
    EXPECT_EQ(object.LastWallPosProp().x, 0.0f);
    EXPECT_EQ(object.LastWallPosProp().y, 0.0f);
}

TEST_F(SceneObjectFixture, InitializeOfAMissingFileFailsAndKeepsTheName)
{
    // Covers a file that does not exist, an empty name, and a path that treats the existing file
    // as a directory.
    for (const char* name : {"nothere.x", "", "quad.x/inner"}) {
        SCOPED_TRACE(name);
        KesObject missing;
        missing.UseApplicationDirectory(app.Path());
        EXPECT_FALSE(IsTrue(missing.Initialize(name, 0, 0)));
        EXPECT_EQ(missing.Name(), name);
        // Dir becomes (0, 0, 1) only in a successful Initialize, while the name is kept in both
        // cases.
        ExpectSame(missing.DirProp(), MakeVector(0.0f, 0.0f, 0.0f));
        // The mesh object exists even when nothing was loaded, so callers have to ask HasMesh.
        // Calling optimize in this state throws.
        ASSERT_NE(missing.Mesh(), nullptr);
        EXPECT_FALSE(missing.Mesh()->HasMesh());
        EXPECT_ANY_THROW(missing.optimize());
    }
}

TEST_F(SceneObjectFixture, MOVEobjPlacesAbsolutelyInSceneAxes)
{
    ASSERT_TRUE(IsTrue(object.Initialize("QUAD.x", 0, 0)));
    object.MOVEobj(5.0f, 7.0f, 2.0f);
    ExpectSame(object.PosProp(), MakeVector(5.0f, 7.0f, 2.0f));
    // The object uses z as height and the scene uses y, so the second and third components change
    // places.
    ExpectSame(object.Mesh()->Position(), MakeVector(5.0f, 2.0f, 7.0f));
    // A second move that added to the first would end at (6, 8, 3).
    object.MOVEobj(1.0f, 1.0f, 1.0f);
    ExpectSame(object.PosProp(), MakeVector(1.0f, 1.0f, 1.0f));
    ExpectSame(object.Mesh()->Position(), MakeVector(1.0f, 1.0f, 1.0f));
}

TEST_F(SceneObjectFixture, ChangeDirTurnsTheMeshAQuarterAndLeavesAnUprightDir)
{
    ASSERT_TRUE(IsTrue(object.Initialize("quad.x", 0, 0)));
    object.ChangeDir(0);
    // The object still stands at the origin, so Placed shows the turn alone. Each call turns the
    // mesh 90 degrees about the scene's vertical axis, taking x to -z and then to -x.
    ExpectVector(Placed(MakeVector(1, 0, 0)), 0.0f, 0.0f, -1.0f);
    object.ChangeDir(0);
    ExpectVector(Placed(MakeVector(1, 0, 0)), -1.0f, 0.0f, 0.0f);
    // Dir points along the object's height axis, the axis of the turn, so it stays as it is.
    ExpectSame(object.DirProp(), MakeVector(0.0f, 0.0f, 1.0f));
    // Values other than 0 turn the other way. Two of them undo the two quarters above, and their
    // size makes no difference.
    object.ChangeDir(3);
    object.ChangeDir(-1);
    ExpectVector(Placed(MakeVector(1, 0, 0)), 1.0f, 0.0f, 0.0f);
}

TEST_F(SceneObjectFixture, RenderAndOptimizeReachTheMesh)
{
    ScriptedEngine scripted;
    // Created after the scripted engine and destroyed before it, which is not true of the
    // fixture's own object.
    KesObject drawn;
    drawn.UseApplicationDirectory(app.Path());
    ASSERT_TRUE(IsTrue(drawn.Initialize("Quad.X", 0, 0)));
    drawn.optimize();
    EXPECT_EQ(drawn.Mesh()->FaceCount, 2);
    // Drops whatever was recorded before this point, so the count below belongs to Render alone.
    scripted.Renderer().draws.clear();
    ASSERT_TRUE(Device->BeginScene());
    drawn.Render();
    Device->EndScene();
    // Both faces of the quad go out in a single draw.
    EXPECT_EQ(scripted.Renderer().draws.size(), 1u);
}

// ---- Camera ----------------------------------------------------------------------------

TEST(Camera, PositionAndDestinationBlendLinearlyAndStopOnTheTarget)
{
    using Blend = void (Camera::*)(const D3DVECTOR&, float);
    using Read = D3DVECTOR (Camera::*)() const;
    struct Row {
        const char* name;
        Blend blend;
        Read read;
        Read other;  // the vector this blend must not touch
    };
    // Pos and Dest are overloaded as getter and setter. The member type Read selects the const
    // getter.
    const Row rows[] = {
        {"position", &Camera::BlendPosition, &Camera::Pos, &Camera::Dest},
        {"destination", &Camera::BlendDestination, &Camera::Dest, &Camera::Pos},
    };
    // The blend takes 2 seconds, so x gains 5 per second: 2.5 after 0.5, 7.5 after 1.5. The third
    // step is longer than the 0.5 that is left and is cut to it, which ends at 10 and not 12.5.
    // The fourth finds nothing to do.
    const float steps[] = {0.5f, 1.0f, 1.0f, 1.0f};
    const float expected[] = {2.5f, 7.5f, 10.0f, 10.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera camera;
        (camera.*row.blend)(MakeVector(10.0f, 0.0f, -4.0f), 2.0f);
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            camera.DoEventsX(steps[i]);
            // The target's z is -4 against an x of 10, so z is -0.4 times x all the way.
            ExpectVector((camera.*row.read)(), expected[i], 0.0f, -expected[i] * 0.4f, 1e-6f);
        }
        ExpectSame((camera.*row.other)(), MakeVector(0.0f, 0.0f, 0.0f));
    }
}

TEST(Camera, WritingDuringABlendContinuesFromTheNewValueAndABlendRestarts)
{
    Camera camera;
    camera.BlendPosition(MakeVector(10.0f, 0.0f, 0.0f), 2.0f);
    camera.DoEventsX(1.0f);
    // The blend adds a fixed rate and does not steer towards its target. It runs at 5 per second,
    // so the remaining second takes the written 100 to 105 instead of back to 10.
    camera.Pos(MakeVector(100.0f, 0.0f, 0.0f));
    camera.DoEventsX(1.0f);
    ExpectSame(camera.Pos(), MakeVector(105.0f, 0.0f, 0.0f));

    camera.BlendDestination(MakeVector(0.0f, 8.0f, 0.0f), 4.0f);
    camera.DoEventsX(1.0f);
    // Dest has reached y = 2 by now, and the new blend starts from there at -2 per second. The
    // step of 3 seconds below uses only the 1 second it has, so y stops at 0 and not at -4.
    camera.BlendDestination(MakeVector(0.0f, 0.0f, 0.0f), 1.0f);  // replaces the running one
    camera.DoEventsX(3.0f);
    ExpectSame(camera.Dest(), MakeVector(0.0f, 0.0f, 0.0f));
}

TEST(Camera, AngleBlendsUntilItsTimeIsUsedUp)
{
    Camera camera;
    // The arguments are the start angle, the end angle and the time. The rate is 1 / 0.5 = 2 per
    // second, so 0.25 seconds give 0.5.
    camera.BlendAngle(0.0f, 1.0f, 0.5f);
    EXPECT_TRUE(IsTrue(camera.IsAngleBlended()));
    camera.DoEventsX(0.25f);
    EXPECT_TRUE(IsTrue(camera.IsAngleBlended()));
    EXPECT_FLOAT_EQ(camera.GetAngle(), 0.5f);
    camera.DoEventsX(0.25f);
    EXPECT_FALSE(IsTrue(camera.IsAngleBlended()));
    EXPECT_EQ(camera.GetAngle(), 1.0f);
    camera.DoEventsX(1.0f);
    EXPECT_EQ(camera.GetAngle(), 1.0f);
    ExpectSame(camera.Pos(), MakeVector(0.0f, 0.0f, 0.0f));
}

TEST(Camera, NegativeAndZeroTimesStartNothing)
{
    struct Row {
        float time;
        bool angleBlended;  // a negative time left is never used up
    };
    // With a negative time the angle stays at its start value, yet IsAngleBlended keeps reporting
    // true however many steps follow. A caller that waits for it to become false must not pass a
    // negative time.
    const Row rows[] = {{-1.0f, true}, {-0.001f, true}, {0.0f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        Camera camera;
        camera.Pos(MakeVector(1.0f, 2.0f, 3.0f));
        camera.BlendPosition(MakeVector(10.0f, 0.0f, 0.0f), row.time);
        camera.BlendDestination(MakeVector(0.0f, 10.0f, 0.0f), row.time);
        camera.BlendAngle(2.0f, 5.0f, row.time);
        EXPECT_EQ(camera.GetAngle(), 2.0f) << "the angle takes ActAngle at once";
        for (int i = 0; i < 3; ++i)
            camera.DoEventsX(1.0f);
        ExpectSame(camera.Pos(), MakeVector(1.0f, 2.0f, 3.0f));
        ExpectSame(camera.Dest(), MakeVector(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(camera.GetAngle(), 2.0f);
        EXPECT_EQ(IsTrue(camera.IsAngleBlended()), row.angleBlended);
        // A blend from 3 to 3 changes no value but has a real time to use up, which is what brings
        // the flag back to false.
        camera.BlendAngle(3.0f, 3.0f, 0.5f);
        camera.DoEventsX(0.5f);
        EXPECT_FALSE(IsTrue(camera.IsAngleBlended())) << "the next blend clears it";
    }
}

TEST(Camera, AZeroTimeStopsARunningBlend)
{
    Camera camera;
    camera.BlendDestination(MakeVector(0.0f, 10.0f, 0.0f), 2.0f);
    camera.BlendAngle(0.0f, 4.0f, 2.0f);
    camera.DoEventsX(1.0f);
    // Dest stands at y = 5 after half of its blend. A zero time ends that blend where it is and
    // does not jump to the new target of 0.
    camera.BlendDestination(MakeVector(0.0f, 0.0f, 0.0f), 0.0f);
    // The angle differs from the vectors here: it takes the start value 1 at once and never
    // reaches 9.
    camera.BlendAngle(1.0f, 9.0f, 0.0f);
    camera.DoEventsX(1.0f);
    ExpectSame(camera.Dest(), MakeVector(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(camera.GetAngle(), 1.0f);
    EXPECT_FALSE(IsTrue(camera.IsAngleBlended()));
}

TEST(Camera, ANewCameraIsUnchangedByDoEventsX)
{
    Camera camera;
    camera.DoEventsX(1.0f);
    // With no blend running, a negative time has no rate to apply, so it cannot move anything
    // backwards either.
    camera.DoEventsX(-1.0f);
    ExpectSame(camera.Pos(), MakeVector(0.0f, 0.0f, 0.0f));
    ExpectSame(camera.Dest(), MakeVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.GetAngle(), 0.0f);
    EXPECT_FALSE(IsTrue(camera.IsAngleBlended()));
}

TEST(Camera, SetCameraReachesTheEngine)
{
    ScriptedEngine scripted;
    Camera camera;
    camera.Pos(MakeVector(1.0f, 2.0f, 3.0f));
    // Dest lies 13 - 3 = 10 units from Pos along z, so the view should look straight along that
    // axis.
    camera.Dest(MakeVector(1.0f, 2.0f, 13.0f));
    camera.SetCamera();
    ExpectSame(CurrentEngine->CameraPosition, MakeVector(1.0f, 2.0f, 3.0f));
    D3DMATRIX view {};
    ASSERT_TRUE(Device->GetTransform(D3DTS_VIEW, view));
    // In view space the camera is the origin and looks along +z, so the point looked at must land
    // at (0, 0, 10). This checks the camera's place and its direction together.
    ExpectVector(gfx::math::Vec3TransformCoord(MakeVector(1.0f, 2.0f, 13.0f), view), 0.0f, 0.0f, 10.0f);
}
