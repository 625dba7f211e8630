// The mdlMain record builders: colour words, materials, lights, screen vertices, the
// step-ordered rotation matrix and the mirror point of a target plane.
#include "engine/mdlMain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/gfx/math/d3dx_math.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTolerance = 1e-5f;

bool Near(float actual, float expected)
{
    return std::fabs(actual - expected) <= kTolerance;
}

::testing::AssertionResult VecNear(const D3DVECTOR& actual, const D3DVECTOR& expected)
{
    if (Near(actual.x, expected.x) && Near(actual.y, expected.y) && Near(actual.z, expected.z)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.z << "), want ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Exact: these colours come from whole bytes and must not pick up rounding.
void ExpectColor(const D3DCOLORVALUE& actual, float r, float g, float b, float a)
{
    EXPECT_EQ(actual.r, r);
    EXPECT_EQ(actual.g, g);
    EXPECT_EQ(actual.b, b);
    EXPECT_EQ(actual.a, a);
}

// ---------------------------------------------------------------------------------------
// Colour words

TEST(MdlMainColor, MakeColorIsOpaqueWithTheBytesInArgbOrder)
{
    struct Row {
        int red, green, blue;
        std::uint32_t expected;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, 0xFF000000u},  // opaque black, not the word 0
        {255, 0, 0, 0xFFFF0000u},
        {0, 255, 0, 0xFF00FF00u},
        {0, 0, 255, 0xFF0000FFu},
        {0x12, 0x34, 0x56, 0xFF123456u},
        // Only the low 8 bits of each argument count.
        {256 + 10, 0, 0, 0xFF0A0000u},
        {0, 256 + 10, 512 + 1, 0xFF000A01u},
        {-1, 0, 0, 0xFFFF0000u},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MakeColor(row.red, row.green, row.blue), row.expected)
            << row.red << ", " << row.green << ", " << row.blue;
    }
}

TEST(MdlMainColor, MakeColorAPutsAlphaInTheTopByte)
{
    struct Row {
        int alpha, red, green, blue;
        std::uint32_t expected;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, 0, 0x00000000u},
        {0x80, 0x12, 0x34, 0x56, 0x80123456u},
        {256 + 1, 0, 0, 0, 0x01000000u},
        {0x1FF, 0x2FF, 0x3FF, 0x4FF, 0xFFFFFFFFu},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MakeColorA(row.alpha, row.red, row.green, row.blue), row.expected)
            << row.alpha << ", " << row.red << ", " << row.green << ", " << row.blue;
    }
}

// ---------------------------------------------------------------------------------------
// Materials, lights, screen vertices

TEST(MdlMainMaterial, WhiteOpaqueIsTheEnginesDefault)
{
    const D3DMATERIAL8 material = MakeMaterial(255, 255, 255, 0, 0, 0, 0.0f, 0);
    ExpectColor(material.Diffuse, 1, 1, 1, 1);
    ExpectColor(material.Ambient, 1, 1, 1, 1);
    ExpectColor(material.Specular, 1, 1, 1, 1);
    ExpectColor(material.Emissive, 0, 0, 0, 1);
    EXPECT_EQ(material.Power, 0.0f);
}

TEST(MdlMainMaterial, FullTransparencyClearsOnlyTheDiffuseAlpha)
{
    const D3DMATERIAL8 material = MakeMaterial(0, 0, 0, 0, 0, 0, 0.0f, 255);
    EXPECT_EQ(material.Diffuse.a, 0.0f);
    EXPECT_EQ(material.Ambient.a, 1.0f);
    EXPECT_EQ(material.Emissive.a, 1.0f);
}

TEST(MdlMainMaterial, BytesAreScaledToUnitsAndSpecularStaysWhite)
{
    const D3DMATERIAL8 material = MakeMaterial(128, 51, 0, 255, 102, 256 + 51, 12.5f, 51);
    ExpectColor(material.Diffuse, 128 / 255.0f, 0.2f, 0, 0.8f);
    ExpectColor(material.Ambient, 128 / 255.0f, 0.2f, 0, 1);
    ExpectColor(material.Specular, 1, 1, 1, 1);
    ExpectColor(material.Emissive, 1, 0.4f, 0.2f, 1);
    EXPECT_EQ(material.Power, 12.5f);
}

TEST(MdlMainLight, ColoursAreUnscaledAndTheFixedTermsAreSet)
{
    const D3DLIGHT8 light = MakeLight(D3DLIGHT_DIRECTIONAL, 196, 196, 256 + 196, 10, 20, 30, {1, 2, 3}, {0, -1, 0},
                                      500.0f, 0.25f, 0.5f, 1.5f);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    ExpectColor(light.Diffuse, 196, 196, 196, 1);
    ExpectColor(light.Ambient, 196, 196, 196, 1);
    ExpectColor(light.Specular, 10, 20, 30, 1);
    EXPECT_TRUE(VecNear(light.Position, {1, 2, 3}));
    EXPECT_TRUE(VecNear(light.Direction, {0, -1, 0}));
    EXPECT_EQ(light.Range, 500.0f);
    EXPECT_EQ(light.Falloff, 1.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
    EXPECT_EQ(light.Attenuation1, 0.25f);
    EXPECT_EQ(light.Attenuation2, 0.0f);
    EXPECT_EQ(light.Theta, 0.5f);
    EXPECT_EQ(light.Phi, 1.5f);
}

TEST(MdlMainScreenVertex, LiesAtDepthZeroWithRhwOne)
{
    const ScreenVertex vertex = MakeScreenVertex(10.5f, 20.0f, 0x80FF0000u, 0.25f, 0.75f);
    EXPECT_EQ(vertex.x, 10.5f);
    EXPECT_EQ(vertex.y, 20.0f);
    EXPECT_EQ(vertex.z, 0.0f);
    EXPECT_EQ(vertex.rhw, 1.0f);
    EXPECT_EQ(vertex.color, 0x80FF0000u);
    EXPECT_EQ(vertex.u, 0.25f);
    EXPECT_EQ(vertex.v, 0.75f);
}

// ---------------------------------------------------------------------------------------
// Rotation by steps

TEST(MdlMainRotation, AppliesEachAxisAtItsStep)
{
    // Three different turns, a quarter about x, a quarter back about y and a half about
    // z, so that every order and every mix-up of axis and angle ends elsewhere:
    //   about x: y to z, z to -y;   about y: x to z, z to -x;   about z: x to -x, y to -y.
    constexpr D3DVECTOR kTurns = {kPi / 2, -kPi / 2, kPi};
    struct Row {
        const char* name;
        D3DVECTOR angles, order;
        D3DVECTOR x, y;  // where the x and y axes end up; two axes fix a turn
    };
    const std::vector<Row> rows = {
        // The six orders: the left factor is applied first.
        {"x, y, z", kTurns, {0, 1, 2}, {0, 0, 1}, {1, 0, 0}},
        {"x, z, y", kTurns, {0, 2, 1}, {0, 0, -1}, {-1, 0, 0}},
        {"y, x, z", kTurns, {1, 0, 2}, {0, 1, 0}, {0, 0, 1}},
        {"y, z, x", kTurns, {2, 0, 1}, {0, -1, 0}, {0, 0, -1}},
        {"z, x, y", kTurns, {1, 2, 0}, {0, 0, -1}, {1, 0, 0}},
        {"z, y, x", kTurns, {2, 1, 0}, {0, 1, 0}, {0, 0, -1}},
        // A zero angle adds nothing: only y, then z.
        {"x not turned", {0, -kPi / 2, kPi}, {0, 1, 2}, {0, 0, 1}, {0, -1, 0}},
        {"half turn about y alone", {0, kPi, 0}, {0, 1, 2}, {-1, 0, 0}, {0, 1, 0}},
        // A step that no component names turns about the previous step's axis again;
        // at a step that two components name, x goes before y and y before z.
        {"step 1 unnamed: x, x, y", kTurns, {0, 2, 2}, {0, 0, 1}, {0, -1, 0}},
        {"step 1 unnamed: y, y, x", kTurns, {2, 0, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"step 2 unnamed: x, y, y", kTurns, {0, 1, 1}, {-1, 0, 0}, {0, 0, -1}},
        {"nothing named: x three times", kTurns, {5, 5, 5}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Row& row : rows) {
        const D3DMATRIX m = MakeRotationMatrix(row.angles, row.order);
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, m), row.x)) << row.name;
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({0, 1, 0}, m), row.y)) << row.name;
        EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({0, 0, 0}, m), {0, 0, 0})) << row.name << ": no move";
    }
    // No turn at all is the identity, exactly.
    const D3DMATRIX none = MakeRotationMatrix({0, 0, 0}, {0, 1, 2});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(none(r, c), r == c ? 1.0f : 0.0f) << r << ", " << c;
}

TEST(MdlMainRotation, OrderChangesWhereAPointEndsUp)
{
    // Quarter turns about y and x: y first sends x to -z and then up to +y.
    const D3DVECTOR angles = {kPi / 2, kPi / 2, 0};
    const D3DMATRIX yFirst = MakeRotationMatrix(angles, {1, 0, 2});
    const D3DMATRIX xFirst = MakeRotationMatrix(angles, {0, 1, 2});
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, yFirst), {0, 1, 0}));
    EXPECT_TRUE(VecNear(gfx::math::Vec3TransformCoord({1, 0, 0}, xFirst), {0, 0, -1}));
}

// ---------------------------------------------------------------------------------------
// Mirror point

TargetPlane Target(const D3DPLANE& plane, const D3DVECTOR& normal)
{
    TargetPlane target {};
    target.Normal = normal;
    target.Plane = plane;
    return target;
}

TEST(MdlMainMirror, ReflectsAlongTheNormal)
{
    struct Row {
        const char* name;
        TargetPlane target;
        D3DVECTOR point, expected;
    };
    const D3DPLANE ground = {0, 1, 0, 0};
    const std::vector<Row> rows = {
        {"above the ground", Target(ground, {0, 1, 0}), {0, 5, 0}, {0, -5, 0}},
        {"on the plane", Target(ground, {0, 1, 0}), {3, 0, -2}, {3, 0, -2}},
        {"long normal", Target(ground, {0, 3, 0}), {1, 2, 3}, {1, -2, 3}},
        {"normal pointing down", Target(ground, {0, -1, 0}), {1, 2, 3}, {1, -2, 3}},
        {"tilted unnormalised plane", Target({1, 1, 1, -3}, {1, 1, 1}), {0, 0, 0}, {2, 2, 2}},
        // The image follows Normal even when it is not perpendicular to the plane.
        {"slanted normal", Target(ground, {1, 1, 0}), {0, 5, 0}, {-10, -5, 0}},
        // No line from the point along Normal reaches the plane: the point stays put.
        {"normal parallel to the plane", Target(ground, {1, 0, 0}), {0, 5, 0}, {0, 5, 0}},
        {"zero normal", Target(ground, {0, 0, 0}), {0, 5, 0}, {0, 5, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(VecNear(MirrorPoint(row.target, row.point), row.expected)) << row.name;
    }
}

}  // namespace
