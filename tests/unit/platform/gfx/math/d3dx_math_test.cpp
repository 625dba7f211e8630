// The graphics layer's vector, plane and matrix helpers, checked by what they do to
// points: row-vector order, left-handed axes, depth range, shadow and mirror geometry.
#include "platform/gfx/math/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "kit/gtest/matchers.h"

namespace {

// Builds matrices, planes and vectors with the gfx::math helpers and compares them with values
// worked by hand, or with a second route through the same helpers. Points are row vectors, so a
// product applies its left factor first, and Vec3TransformCoord divides by w before a result is
// compared. Tables of rows carry the cases, with a name where a failure needs one. Degenerate
// input has two outcomes here: normalising and building a plane give zeros, while intersection,
// inversion and carrying a plane give an empty optional, which is asserted before it is read.
constexpr float kPi = std::numbers::pi_v<float>;
// Fits values near one. Tests with long chains or coordinates in the thousands pass 1e-4 or 1e-3,
// since a float near 1118 already moves in steps of about 1e-4; exact results pass 0.
constexpr float kTolerance = 1e-5f;

// The kit's comparisons, within kTolerance unless a test asks for another.
::testing::AssertionResult VecNear(const D3DVECTOR& actual, const D3DVECTOR& expected, float tolerance = kTolerance)
{
    return testkit::VecNear(actual, expected, tolerance);
}

::testing::AssertionResult PlaneNear(const D3DPLANE& actual, const D3DPLANE& expected)
{
    return testkit::PlaneNear(actual, expected, kTolerance);
}

::testing::AssertionResult MatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected, float tolerance = kTolerance)
{
    return testkit::MatrixNear(actual, expected, tolerance);
}

// ---------------------------------------------------------------------------------------
// Vectors

TEST(D3dxMathVector, CrossOfTheAxesAndOfAGeneralPair)
{
    struct Row {
        D3DVECTOR a, b, expected;
    };
    // Three rows run round the axes in order, the fourth swaps a pair to show the sign turn. The
    // last mixes all components: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    const std::vector<Row> rows = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(VecNear(gfx::math::Vec3Cross(row.a, row.b), row.expected));
    }
}

TEST(D3dxMathVector, DotAndLength)
{
    // 4 - 10 + 18 = 12; the negative term shows that signs are kept in the sum.
    EXPECT_FLOAT_EQ(gfx::math::Vec3Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    // The root of 9 + 16 + 144 = 169, so each of the three components has to be counted.
    EXPECT_FLOAT_EQ(gfx::math::Vec3Length({3, 4, 12}), 13.0f);
}

TEST(D3dxMathVector, NormalizeGivesUnitLengthAndKeepsZeroAtZero)
{
    EXPECT_TRUE(VecNear(gfx::math::Vec3Normalize({3, 4, 0}), {0.6f, 0.8f, 0}));
    EXPECT_TRUE(VecNear(gfx::math::Vec3Normalize({0, 0, -7}), {0, 0, -1}));
    // No NaN: every component compares equal to zero.
    EXPECT_TRUE(VecNear(gfx::math::Vec3Normalize({0, 0, 0}), {0, 0, 0}, 0.0f));
}

TEST(D3dxMathVector, TranslationMovesPointsButNotNormals)
{
    const D3DMATRIX move = gfx::math::MatrixTranslation(10, -20, 30);
    // A point takes part with w = 1 and picks up the translation row; a normal takes part with w =
    // 0 and does not.
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 2, 3}, move), {11, -18, 33}));
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformNormal({1, 2, 3}, move), {1, 2, 3}));
}

TEST(D3dxMathVector, TransformCoordWithZeroWStaysFinite)
{
    // The perspective matrix sends the eye's own plane (z = 0) to w = 0.
    const D3DMATRIX projection = gfx::math::MatrixPerspectiveFovLH(kPi / 2, 1.0f, 1.0f, 100.0f);
    const D3DVECTOR out = gfx::math::Vec3TransformCoord({2, 3, 0}, projection);
    // Only finiteness is asked for. Dividing by w = 0 would give infinities; which finite value
    // comes back instead is left open.
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
}

// ---------------------------------------------------------------------------------------
// Matrices

TEST(D3dxMathMatrix, MultiplyAppliesTheLeftMatrixFirst)
{
    const D3DMATRIX move = gfx::math::MatrixTranslation(1, 0, 0);
    // A positive quarter turn about z takes x onto y. Turn and move do not commute, so the two
    // products below must land on different points.
    const D3DMATRIX turn = gfx::math::MatrixRotationZ(kPi / 2);
    // Moved to (2, 0, 0), then turned onto the y axis.
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, gfx::math::MatrixMultiply(move, turn)), {0, 2, 0}));
    // Turned to (0, 1, 0), then moved.
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, gfx::math::MatrixMultiply(turn, move)), {1, 1, 0}));
}

TEST(D3dxMathMatrix, ProductTransformsLikeTheTwoFactorsInTurn)
{
    // Rotation and translation only, so w stays 1 after this step and the divide between the two
    // stepwise calls changes nothing.
    const D3DMATRIX a =
        gfx::math::MatrixMultiply(gfx::math::MatrixRotationX(0.3f), gfx::math::MatrixTranslation(1, 2, 3));
    // The projection comes last, so its divide by w is the only one that matters, and the single
    // product can match the two steps.
    const D3DMATRIX b = gfx::math::MatrixMultiply(gfx::math::MatrixRotationY(-0.7f),
                                                  gfx::math::MatrixPerspectiveFovLH(1.0f, 1.5f, 0.5f, 50.0f));
    // Ends up in front of the projection's eye, with w near 4.75, so the divide stays well away
    // from zero.
    const D3DVECTOR point = {0.4f, -1.2f, 2.5f};
    const D3DVECTOR stepwise = gfx::math::Vec3TransformCoord(gfx::math::Vec3TransformCoord(point, a), b);
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord(point, gfx::math::MatrixMultiply(a, b)), stepwise));
    // Tolerance 0 is fair here: multiplying by one and adding zeros rounds nothing.
    EXPECT_TRUE(MatrixNear(gfx::math::MatrixMultiply(a, gfx::math::MatrixIdentity()), a, 0.0f));
    EXPECT_TRUE(MatrixNear(gfx::math::MatrixMultiply(gfx::math::MatrixIdentity(), b), b, 0.0f));
}

TEST(D3dxMathMatrix, RotationsTurnTheAxesLeftHanded)
{
    struct Row {
        const char* name;
        D3DMATRIX rotation;
        D3DVECTOR point, expected;
    };
    // About 0.866, against a sine of 0.5: far enough apart to tell a swapped pair.
    const float c = std::cos(kPi / 6);
    const float s = std::sin(kPi / 6);
    const std::vector<Row> rows = {
        // Quarter turns: each axis sends the next one on, in left-handed order.
        {"X: y to z", gfx::math::MatrixRotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {"X: z to -y", gfx::math::MatrixRotationX(kPi / 2), {0, 0, 1}, {0, -1, 0}},
        {"Y: z to x", gfx::math::MatrixRotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {"Y: x to -z", gfx::math::MatrixRotationY(kPi / 2), {1, 0, 0}, {0, 0, -1}},
        {"Z: x to y", gfx::math::MatrixRotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {"Z: y to -x", gfx::math::MatrixRotationZ(kPi / 2), {0, 1, 0}, {-1, 0, 0}},
        // A non-square angle, so cos and sin cannot be swapped unnoticed.
        {"Y by 30 degrees", gfx::math::MatrixRotationY(kPi / 6), {1, 0, 0}, {c, 0, -s}},
        {"X by 30 degrees", gfx::math::MatrixRotationX(kPi / 6), {0, 1, 0}, {0, c, s}},
        {"Z by 30 degrees", gfx::math::MatrixRotationZ(kPi / 6), {1, 0, 0}, {c, s, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord(row.point, row.rotation), row.expected)) << row.name;
    }
}

TEST(D3dxMathMatrix, LookAtAlongPlusZFromTheOriginIsTheIdentity)
{
    // The view axes then equal the world axes (right x, up y, forward z) and the eye adds no
    // offset, so any flipped axis shows as a wrong cell.
    EXPECT_TRUE(MatrixNear(gfx::math::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), gfx::math::MatrixIdentity()));
}

TEST(D3dxMathMatrix, LookAtPutsTheTargetAheadAndUpAbove)
{
    const D3DVECTOR eye = {10, 5, -3};
    const D3DVECTOR at = {2, 1, 7};
    const D3DMATRIX view = gfx::math::MatrixLookAtLH(eye, at, {0, 1, 0});
    // The offset is (-8, -4, 10), so about 13.42. A view matrix keeps lengths, so the target must
    // lie exactly this far along +z.
    const float distance = gfx::math::Vec3Length(gfx::math::Vec3Subtract(at, eye));
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord(eye, view), {0, 0, 0}, 1e-4f));
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord(at, view), {0, 0, distance}, 1e-4f));
    // The view tilts downwards, so the up vector given is not at right angles to it. One unit
    // above the eye has no sideways part but comes to only about 0.95 in view y, which is why y is
    // just checked for its sign.
    const D3DVECTOR above = gfx::math::Vec3TransformCoord({eye.x, eye.y + 1, eye.z}, view);
    EXPECT_NEAR(above.x, 0.0f, 1e-4f);
    EXPECT_GT(above.y, 0.0f);
}

TEST(D3dxMathMatrix, LookAtAlongPlusXHasMinusZOnTheRight)
{
    // The right axis is up cross forward: (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The opposite order
    // would mirror the view.
    const D3DMATRIX view = gfx::math::MatrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({0, 0, -1}, view), {1, 0, 0}));
}

TEST(D3dxMathMatrix, PerspectiveMapsNearToZeroFarToOneAndTheFrustumEdgeToOne)
{
    const float fovy = kPi / 3;
    const float aspect = 4.0f / 3.0f;
    const D3DMATRIX projection = gfx::math::MatrixPerspectiveFovLH(fovy, aspect, 1.0f, 100.0f);
    EXPECT_NEAR(gfx::math::Vec3TransformCoord({0, 0, 1}, projection).z, 0.0f, 1e-5f);
    EXPECT_NEAR(gfx::math::Vec3TransformCoord({0, 0, 100}, projection).z, 1.0f, 1e-5f);
    const float z = 20.0f;
    // Half the frustum's height at this depth: tan 30 degrees times 20 is about 11.55, and 15.4
    // across after the aspect. Divided by w = 20, both edges must come to 1.
    const float halfHeight = std::tan(fovy / 2) * z;
    const D3DVECTOR corner = gfx::math::Vec3TransformCoord({halfHeight * aspect, halfHeight, z}, projection);
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
}

TEST(D3dxMathMatrix, PerspectiveCellsForTheEnginesViewAndAWideOne)
{
    struct Row {
        const char* name;
        float fovy, aspect, zn, zf;
        // Cells are listed row by row. The 1 that ends the third row copies z into w, and the
        // depth offset stands in the fourth row, as row vectors need.
        D3DMATRIX expected;
    };
    const Row rows[] = {
        // The engine's view: cot 22.5 degrees = 1 + sqrt 2 on x and y; depth times
        // 150000 / 149999 less as much again, so z = 1 gives 0 and z = 150000 gives 1; w takes z.
        {"45 degrees, square, 1 to 150000",
         kPi / 4,
         1.0f,
         1.0f,
         150000.0f,
         {2.4142136f, 0, 0, 0, 0, 2.4142136f, 0, 0, 0, 0, 1.0000067f, 1, 0, 0, -1.0000067f, 0}},
        // cot 45 degrees = 1, x narrowed by the aspect 4 / 3; depth times 202 / 200 less 2.02.
        {"90 degrees, 4:3, 2 to 202",
         kPi / 2,
         4.0f / 3.0f,
         2.0f,
         202.0f,
         {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -2.02f, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(MatrixNear(gfx::math::MatrixPerspectiveFovLH(row.fovy, row.aspect, row.zn, row.zf), row.expected))
            << row.name;
    }
}

// ---------------------------------------------------------------------------------------
// Planes

TEST(D3dxMathPlane, FromPointsTakesTheNormalOfV2MinusV1CrossV3MinusV1)
{
    // The order of the points decides which way the normal faces: the first two rows swap v2 and
    // v3 and get opposite normals.
    struct Row {
        const char* name;
        D3DVECTOR v1, v2, v3;
        D3DPLANE expected;
    };
    // One over the root of three, about 0.577: each component of (1, 1, 1) scaled to unit length.
    const float third = 1.0f / std::sqrt(3.0f);
    // The raised row: (0, 0, 5) x (7, 0, 0) = (0, 35, 0), scaled to (0, 1, 0), and d = -2 so that
    // points at y = 2 give zero. In the collinear row the cross product is zero, and dividing by
    // its length would give NaN.
    const std::vector<Row> rows = {
        {"x then z: normal down", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0, 0}},
        {"z then x: normal up", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0, 0}},
        {"raised and large: unit normal, offset d", {0, 2, 0}, {0, 2, 5}, {7, 2, 0}, {0, 1, 0, -2}},
        {"tilted", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {third, third, third, -third}},
        {"collinear: no plane, no NaN", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(PlaneNear(gfx::math::PlaneFromPoints(row.v1, row.v2, row.v3), row.expected)) << row.name;
    }
}

TEST(D3dxMathPlane, DotCoordIsTheSignedOffset)
{
    // The plane is y = 2: a point at y = 7 lies 5 on the normal's side, one at y = -1 lies 3 on
    // the other side. The x and z of the point have no weight.
    EXPECT_FLOAT_EQ(gfx::math::PlaneDotCoord({0, 1, 0, -2}, {5, 7, 1}), 5.0f);
    EXPECT_FLOAT_EQ(gfx::math::PlaneDotCoord({0, 1, 0, -2}, {5, -1, 1}), -3.0f);
}

TEST(D3dxMathPlane, NormalizeScalesAllFourByTheNormalsLength)
{
    EXPECT_TRUE(PlaneNear(gfx::math::PlaneNormalize({0, 2, 0, 4}), {0, 1, 0, 2}));
    // Divided by 5, the length of (3, 0, 4) alone. Leaving d at 10 would move the plane, and
    // counting d in the length would give no unit normal.
    EXPECT_TRUE(PlaneNear(gfx::math::PlaneNormalize({3, 0, 4, 10}), {0.6f, 0, 0.8f, 2}));
    // With no normal there is nothing to divide by; all four become zero, d included.
    EXPECT_TRUE(PlaneNear(gfx::math::PlaneNormalize({0, 0, 0, 5}), {0, 0, 0, 0}));
}

TEST(D3dxMathPlane, IntersectLineMeetsTheWholeLine)
{
    struct Row {
        const char* name;
        D3DPLANE plane;
        D3DVECTOR p1, p2, expected;
    };
    // With a hit at p1 + t * (p2 - p1), the rows take t = 5, -0.5, 0.5 and 0, so the result may
    // not be clamped to the segment. In the third, 2y - 4 is zero at y = 2, halfway from y = 0 to
    // y = 4.
    const std::vector<Row> rows = {
        {"beyond p2", {0, 1, 0, 0}, {0, 5, 0}, {0, 4, 0}, {0, 0, 0}},
        {"behind p1", {0, 1, 0, 0}, {1, 1, 1}, {3, 3, 3}, {0, 0, 0}},
        {"between, unnormalised plane y = 2", {0, 2, 0, -4}, {1, 0, 1}, {1, 4, 3}, {1, 2, 2}},
        {"p1 on the plane", {1, 1, 1, -3}, {1, 1, 1}, {4, 0, 2}, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        const std::optional<D3DVECTOR> hit = gfx::math::PlaneIntersectLine(row.plane, row.p1, row.p2);
        ASSERT_TRUE(hit.has_value()) << row.name;
        EXPECT_TRUE(VecNear(*hit, row.expected)) << row.name;
    }
}

TEST(D3dxMathPlane, IntersectLineParallelToThePlaneGivesNone)
{
    // Both points have y = 1, so the line never gets nearer to y = 0 and the division that finds
    // the hit would be by zero.
    EXPECT_FALSE(gfx::math::PlaneIntersectLine({0, 1, 0, 0}, {0, 1, 0}, {5, 1, 3}).has_value());
    // Lying in the plane is parallel too.
    EXPECT_FALSE(gfx::math::PlaneIntersectLine({0, 1, 0, 0}, {0, 0, 0}, {5, 0, 3}).has_value());
}

// ---------------------------------------------------------------------------------------
// Shadow and mirror matrices

TEST(D3dxMathShadow, FlattensPointsOntoThePlaneAlongTheLightsRays)
{
    struct Row {
        const char* name;
        gfx::math::Vector4 light;
        D3DPLANE plane;
        D3DVECTOR point, expected;
    };
    // The ray from (0, 10) through (2, 5) moves 2 across for every 5 down: 4 across at y = 0, and
    // 2 * 9 / 5 = 3.6 at y = 1. In the slanted row the point at height 3 goes back 3 times (1, 1),
    // to x = -3.
    const std::vector<Row> rows = {
        {"point light over the ground", {0, 10, 0, 1}, {0, 1, 0, 0}, {2, 5, 0}, {4, 0, 0}},
        {"point light over a raised plane", {0, 10, 0, 1}, {0, 1, 0, -1}, {2, 5, 0}, {3.6f, 1, 0}},
        {"point light, tilted unnormalised plane", {5, 5, 5, 1}, {1, 1, 1, -3}, {2, 2, 2}, {1, 1, 1}},
        {"point already on the plane", {0, 10, 0, 1}, {0, 1, 0, 0}, {3, 0, -2}, {3, 0, -2}},
        // w = 0: the light is a direction towards it; points slide away from it.
        {"direction straight up", {0, 1, 0, 0}, {0, 1, 0, 0}, {2, 7, -3}, {2, 0, -3}},
        {"slanted direction", {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 3, 0}, {-3, 0, 0}},
    };
    for (const Row& row : rows) {
        const D3DMATRIX shadow = gfx::math::MatrixShadow(row.light, row.plane);
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord(row.point, shadow), row.expected, 1e-4f)) << row.name;
    }
}

// Compares cells because points cannot show the sign: negating the whole matrix leaves every
// projected point the same after the divide by w. Here w = 10 - y, so the point (2, 5, 0) gives x
// = 20 and w = 5, hence 4, and w falls to zero only at the light's own height.
TEST(D3dxMathShadow, CellsKeepAPositiveWBetweenLightAndPlane)
{
    // k = 10 on the diagonal less plane ⊗ light: w stays positive, so nothing is clipped.
    const D3DMATRIX expected = {10, 0, 0,  0,   //
                                0,  0, 0,  -1,  //
                                0,  0, 10, 0,   //
                                0,  0, 0,  10};
    EXPECT_TRUE(MatrixNear(gfx::math::MatrixShadow({0, 10, 0, 1}, {0, 1, 0, 0}), expected));
}

TEST(D3dxMathShadow, NormalisesThePlaneFirst)
{
    const gfx::math::Vector4 light = {3, 10, -2, 1};
    // The plane y = 2, once at double scale. Unnormalised, each cell would come out doubled while
    // projected points stayed the same, so again only the cells can tell.
    EXPECT_TRUE(
        MatrixNear(gfx::math::MatrixShadow(light, {0, 2, 0, -4}), gfx::math::MatrixShadow(light, {0, 1, 0, -2})));
}

TEST(D3dxMathReflect, MirrorsPointsInThePlane)
{
    struct Row {
        const char* name;
        D3DPLANE plane;
        D3DVECTOR point, expected;
    };
    // A point moves by twice its distance: y = 5 is 4 above y = 1 and lands at -3. Without
    // normalising, the second row's move would be 9 times too long, as the plane's scale of 3
    // enters twice. The diagonal plane swaps x and y.
    const std::vector<Row> rows = {
        {"plane y = 1", {0, 1, 0, -1}, {3, 5, 2}, {3, -3, 2}},
        {"same plane, unnormalised", {0, 3, 0, -3}, {3, 5, 2}, {3, -3, 2}},
        {"diagonal plane x = y", {1, -1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"point on the plane", {1, 1, 1, -3}, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(
            VecNear(gfx::math::Vec3TransformCoord(row.point, gfx::math::MatrixReflect(row.plane)), row.expected))
            << row.name;
    }
}

// An inverse undoes its matrix on points, for each kind of matrix the engine builds; one
// that flattens space (a shadow) or carries no number has none.
TEST(D3dxMathInverse, UndoesTheMatrixOrIsNoneWhenSingular)
{
    struct Row {
        const char* name;
        D3DMATRIX matrix;
        // Whether an inverse is expected. False for a matrix that flattens space, is all zero or
        // holds a NaN.
        bool invertible;
    };
    using namespace gfx::math;
    // Comparisons with NaN are false, so a plain test for a zero determinant would not notice it.
    const float nan = std::nanf("");
    const std::vector<Row> rows = {
        {"identity", MatrixIdentity(), true},
        {"translation", MatrixTranslation(3, -4, 5), true},
        {"rotation then translation", MatrixMultiply(MatrixRotationY(0.7f), MatrixTranslation(1, 2, 3)), true},
        {"look-at view", MatrixLookAtLH({1118, 2, 10}, {1118, 2, 40}, {0, 1, 0}), true},
        {"mirror", MatrixReflect({0.3f, 0.9f, 0.1f, -2.0f}), true},
        {"perspective", MatrixPerspectiveFovLH(0.785398f, 1.333f, 1.0f, 150000.0f), true},
        {"shadow onto the ground", MatrixShadow({0.3f, 1.0f, 0.2f, 0.0f}, {0, 1, 0, 0}), false},
        {"all zero", D3DMATRIX {}, false},
        {"not a number", D3DMATRIX {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
    };
    // In front of the eye, so that the perspective divides by a positive w.
    const D3DVECTOR points[] = {{0.5f, 0, 1}, {1, 2, 3}, {-7, 0.5f, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<D3DMATRIX> inverse = MatrixInverse(row.matrix);
        // Asserted, so a wrong answer stops here before the inverse is read.
        ASSERT_EQ(inverse.has_value(), row.invertible);
        // The singular rows are done once the inverse is found to be absent.
        if (!inverse)
            continue;
        // For square matrices an inverse on one side is the inverse on both, so one order of the
        // product is enough.
        EXPECT_TRUE(MatrixNear(MatrixMultiply(row.matrix, *inverse), MatrixIdentity(), 1e-4f));
        // Each trip divides by its own w. The first divide only rescales the homogeneous point,
        // and the second removes that scale, so the perspective row comes back to its start as
        // well.
        for (const D3DVECTOR& p : points)
            EXPECT_TRUE(VecNear(Vec3TransformCoord(Vec3TransformCoord(p, row.matrix), *inverse), p, 1e-3f));
    }
}

// A plane carried by a matrix holds the images of the points of the plane, and keeps
// the side a point is on: the clip planes of the renderer go into eye space this way.
TEST(D3dxMathPlane, CarriedByAMatrixHoldsTheImagesOfItsPoints)
{
    using namespace gfx::math;
    struct Row {
        const char* name;
        D3DMATRIX matrix;
        D3DPLANE plane;
        // The sign counts as well as the position: negating all four numbers names the same plane
        // but keeps the other side.
        D3DPLANE expected;  // worked by hand
    };
    // In the mirror row the kept side x >= 1 becomes x <= -1, which is -x - 1 >= 0 and gives (-1,
    // 0, 0, -1).
    const std::vector<Row> rows = {
        // Moving everything 2 along x moves the plane x = 1 to x = 3.
        {"translation", MatrixTranslation(2, 0, 0), {1, 0, 0, -1}, {1, 0, 0, -3}},
        // A quarter turn about z carries world x onto y: x >= 0.25 becomes y >= 0.25.
        {"quarter turn", MatrixRotationZ(kPi / 2), {1, 0, 0, -0.25f}, {0, 1, 0, -0.25f}},
        // Mirrored in x = 0, the plane x = 1 is x = -1 with the kept side turned.
        {"mirror", MatrixReflect({1, 0, 0, 0}), {1, 0, 0, -1}, {-1, 0, 0, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<D3DPLANE> carried = PlaneCarriedBy(row.plane, row.matrix);
        ASSERT_TRUE(carried.has_value());
        EXPECT_TRUE(PlaneNear(*carried, row.expected));
    }
    // A turned view far from the origin, so that rotation and a large translation both enter the
    // carried plane.
    const D3DMATRIX view = MatrixLookAtLH({1118, 2, 10}, {1130, 2, 40}, {0, 1, 0});
    // An upright plane slanting across x and z, with no axis to hide a mixed-up component.
    const D3DPLANE plane = PlaneFromPoints({1100, 0, 20}, {1100, 5, 20}, {1140, 0, 35});
    const D3DPLANE eye = PlaneCarriedBy(plane, view).value();
    // The third point is not one the plane was built from: it is halfway along in x and z, at
    // (1120, 27.5), and raised to y = 9.
    for (const D3DVECTOR& p : {D3DVECTOR {1100, 0, 20}, D3DVECTOR {1140, 0, 35}, D3DVECTOR {1120, 9, 27.5f}})
        EXPECT_NEAR(PlaneDotCoord(eye, Vec3TransformCoord(p, view)), 0.0f, 1e-3f);
    // About 19.9 from the plane. A view matrix keeps lengths, so the offset must match in size as
    // well as sign; a carried plane with a flipped normal would pass the loop above but fail here.
    const D3DVECTOR off {1130, 1, 10};
    EXPECT_NEAR(PlaneDotCoord(eye, Vec3TransformCoord(off, view)), PlaneDotCoord(plane, off), 1e-3f);
    // A matrix that sends everything to zero has no inverse, and no plane can be carried by it.
    EXPECT_FALSE(PlaneCarriedBy(plane, D3DMATRIX {}).has_value());
}

}  // namespace
