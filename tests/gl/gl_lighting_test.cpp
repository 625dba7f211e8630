// Pixel tests of lighting, vertex colours as material, user clip planes and fog: the
// things given in world space must stay there under a view that is not the identity.
#include <bit>
#include <cmath>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlLighting = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

constexpr float kSixtyDegrees = 1.0471976f;

D3DLIGHT8 WhiteDirectional(const D3DVECTOR& direction, float intensity = 1.0f)
{
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {intensity, intensity, intensity, 1.0f};
    light.Direction = direction;
    return light;
}

D3DMATERIAL8 Material(float r, float g, float b, float ambient)
{
    D3DMATERIAL8 m {};
    m.Diffuse = {r, g, b, 1.0f};
    m.Ambient = {ambient, ambient, ambient, 1.0f};
    m.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    m.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// A screen-filling quad facing the eye when world × view is the identity.
std::vector<LitVertex> FacingQuad()
{
    return {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
}

int Channel(float value)
{
    return int(std::lround(std::fmin(value, 1.0f) * 255.0f));
}

// The view turns 60° and the world turns back, so the quad lands as without either,
// but its world normal is turned: only a light placed in world space lights it at the
// angle the test expects (N·L = 0.8).
TEST_F(GlLighting, ADirectionalLightInWorldSpaceGivesDiffuseByTheCosinePlusAmbient)
{
    Open();
    ASSERT_TRUE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    ASSERT_TRUE(device->SetRenderState(D3DRS_AMBIENT, 0xFF404040u));
    ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, math::MatrixRotationY(kSixtyDegrees)));
    ASSERT_TRUE(device->SetTransform(D3DTS_WORLD, math::MatrixRotationY(-kSixtyDegrees)));
    const D3DVECTOR normal = math::Vec3TransformNormal({0, 0, -1}, math::MatrixRotationY(-kSixtyDegrees));
    const D3DVECTOR toLight = math::Vec3Add(math::Vec3Scale(normal, 0.8f), D3DVECTOR {0, 0.6f, 0});
    ASSERT_TRUE(device->SetLight(0, WhiteDirectional(math::Vec3Scale(toLight, -1.0f))));
    ASSERT_TRUE(device->LightEnable(0, true));
    ASSERT_TRUE(device->SetMaterial(Material(0.8f, 0.6f, 0.4f, 0.5f)));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    Draw(kLitVertexFormat, D3DPT_TRIANGLESTRIP, FacingQuad(), 2);
    Read();
    const float ambient = 0.5f * 64.0f / 255.0f;
    EXPECT_TRUE(
        PixelNear(Pixel(32, 32),
                  {Channel(0.8f * 0.8f + ambient), Channel(0.8f * 0.6f + ambient), Channel(0.8f * 0.4f + ambient)}, 3));
}

// Light colours are not scaled to 0..1: 196 saturates whatever it reaches.
TEST_F(GlLighting, UnscaledLightColoursSaturate)
{
    Open();
    ASSERT_TRUE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    ASSERT_TRUE(device->SetLight(0, WhiteDirectional({0, 0, 1}, 196.0f)));
    ASSERT_TRUE(device->LightEnable(0, true));
    ASSERT_TRUE(device->SetMaterial(Material(0.5f, 0.02f, 0.0f, 0.0f)));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    Draw(kLitVertexFormat, D3DPT_TRIANGLESTRIP, FacingQuad(), 2);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {255, 255, 0}, 0));
}

// With vertex colours on, a vertex's colour is its diffuse material. Drawn between two
// draws without vertex colours, it leaves the material as it was for the last one.
TEST_F(GlLighting, VertexColoursStandInForTheDiffuseMaterialOnlyWhileTheyArePresent)
{
    struct ColoredLitVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
    };
    auto strip = [](float x0, float x1) {
        return std::vector<LitVertex> {
            {x0, 1, 0.5f, 0, 0, -1}, {x1, 1, 0.5f, 0, 0, -1}, {x0, -1, 0.5f, 0, 0, -1}, {x1, -1, 0.5f, 0, 0, -1}};
    };
    Open();
    ASSERT_TRUE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    ASSERT_TRUE(device->SetLight(0, WhiteDirectional({0, 0, 1})));
    ASSERT_TRUE(device->LightEnable(0, true));
    ASSERT_TRUE(device->SetMaterial(Material(0.0f, 0.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    Draw(kLitVertexFormat, D3DPT_TRIANGLESTRIP, strip(-1.0f, -0.5f), 2);
    const D3DCOLOR red = 0xFFFF0000u;
    Draw(kLitVertexFormat | D3DFVF_DIFFUSE, D3DPT_TRIANGLESTRIP,
         std::vector<ColoredLitVertex> {{-0.5f, 1, 0.5f, 0, 0, -1, red},
                                        {0.5f, 1, 0.5f, 0, 0, -1, red},
                                        {-0.5f, -1, 0.5f, 0, 0, -1, red},
                                        {0.5f, -1, 0.5f, 0, 0, -1, red}},
         2);
    Draw(kLitVertexFormat, D3DPT_TRIANGLESTRIP, strip(0.5f, 1.0f), 2);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(8, 32), {0, 0, 255}, 1));
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {255, 0, 0}, 1));
    EXPECT_TRUE(PixelNear(Pixel(56, 32), {0, 0, 255}, 1));
}

// The view moves the world half a unit to the left; the plane x = 0 of the world then
// cuts the screen at a quarter of its width, not in the middle.
TEST_F(GlLighting, AClipPlaneCutsInWorldSpace)
{
    Open();
    Unlit();
    ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, math::MatrixTranslation(-0.5f, 0.0f, 0.0f)));
    ASSERT_TRUE(device->SetClipPlane(0, D3DPLANE {1.0f, 0.0f, 0.0f, 0.0f}));  // keeps x >= 0
    ASSERT_TRUE(device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    Draw(kColorVertexFormat, D3DPT_TRIANGLELIST,
         std::vector<ColorVertex> {
             {-0.5f, 3, 0.5f, 0xFFFF0000u}, {1.5f, -1, 0.5f, 0xFFFF0000u}, {-0.5f, -1, 0.5f, 0xFFFF0000u}},
         1);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(10, 50), {0, 0, 0}, 0));    // world x < 0: cut away
    EXPECT_TRUE(PixelNear(Pixel(20, 50), {255, 0, 0}, 0));  // world x > 0: kept
    EXPECT_TRUE(PixelNear(Pixel(40, 50), {255, 0, 0}, 0));

    ASSERT_TRUE(device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0));
    Draw(kColorVertexFormat, D3DPT_TRIANGLELIST,
         std::vector<ColorVertex> {
             {-0.5f, 3, 0.5f, 0xFF00FF00u}, {1.5f, -1, 0.5f, 0xFF00FF00u}, {-0.5f, -1, 0.5f, 0xFF00FF00u}},
         1);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(10, 50), {0, 255, 0}, 0));  // switched off: nothing cut
}

// A mirror pass after a shadow pass: the planes of the second pass must not see the
// projective world transform of the first. The view turns the world a quarter about z
// (world x points up the screen), so the world plane x = 0.25 cuts the 64-pixel frame at
// row 24; mirrored in x = 0 as a reflection pass mirrors its view, the kept side lies
// below row 40 instead.
TEST_F(GlLighting, AClipPlaneAfterAShadowDrawCutsWhereTheRotatedViewPutsIt)
{
    const float quarterTurn = 1.5707964f;
    const D3DMATRIX turned = math::MatrixRotationZ(quarterTurn);
    struct Case {
        const char* name;
        D3DMATRIX view;
        std::vector<int> keptRows, cutRows;
    };
    const Case cases[] = {
        {"turned view", turned, {4, 22}, {26, 38, 42, 60}},
        {"mirrored turned view",
         math::MatrixMultiply(math::MatrixReflect({1, 0, 0, 0}), turned),
         {42, 60},
         {4, 22, 26, 38}},
    };
    const D3DMATRIX shadow = math::MatrixShadow({0.3f, 1.0f, 0.2f, 0.0f}, D3DPLANE {0.0f, 1.0f, 0.0f, 0.0f});
    const std::vector<ColorVertex> screen {
        {-1, 1, 0.5f, 0xFFFF0000u}, {1, 1, 0.5f, 0xFFFF0000u}, {-1, -1, 0.5f, 0xFFFF0000u}, {1, -1, 0.5f, 0xFFFF0000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Unlit();
        ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, turned));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        // The shadow pass: flattened geometry (it lands on a line and covers no pixel).
        ASSERT_TRUE(device->SetTransform(D3DTS_WORLD, shadow));
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP, screen, 2);
        // The mirror pass: its plane is set while the shadow matrix is still the world.
        ASSERT_TRUE(device->SetTransform(D3DTS_VIEW, c.view));
        ASSERT_TRUE(device->SetClipPlane(0, D3DPLANE {1.0f, 0.0f, 0.0f, -0.25f}));  // keeps x >= 0.25
        ASSERT_TRUE(device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1));
        ASSERT_TRUE(device->SetTransform(D3DTS_WORLD, math::MatrixIdentity()));
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP, screen, 2);
        Read();
        for (int x : {4, 32, 60}) {
            for (int y : c.keptRows)
                EXPECT_TRUE(PixelNear(Pixel(x, y), {255, 0, 0}, 0)) << "kept at " << x << ", " << y;
            for (int y : c.cutRows)
                EXPECT_TRUE(PixelNear(Pixel(x, y), {0, 0, 0}, 0)) << "cut at " << x << ", " << y;
        }
    }
}

// Linear fog from 0 to 1 of eye depth over black: a quarter of the way in a quarter fog.
TEST_F(GlLighting, LinearFogGrowsWithDistance)
{
    struct Case {
        std::uint32_t tableMode;
        std::uint32_t vertexMode;
        bool fogged;
    };
    const Case cases[] = {
        {D3DFOG_NONE, D3DFOG_LINEAR, true},
        {D3DFOG_LINEAR, D3DFOG_NONE, true},
        {D3DFOG_LINEAR, D3DFOG_EXP, true},  // the table mode goes first
        {D3DFOG_NONE, D3DFOG_NONE, false},
    };
    Open();
    Unlit();
    ASSERT_TRUE(device->SetRenderState(D3DRS_FOGENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFFu));
    ASSERT_TRUE(device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<std::uint32_t>(0.0f)));
    ASSERT_TRUE(device->SetRenderState(D3DRS_FOGEND, std::bit_cast<std::uint32_t>(1.0f)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tableMode * 10 + c.vertexMode);
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode));
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0));
        DrawRect(-1, -1, 0, 1, 0.25f, 0xFF000000u);
        DrawRect(0, -1, 1, 1, 0.75f, 0xFF000000u);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(16, 32), c.fogged ? Rgb {64, 64, 64} : Rgb {0, 0, 0}, 3));
        EXPECT_TRUE(PixelNear(Pixel(48, 32), c.fogged ? Rgb {191, 191, 191} : Rgb {0, 0, 0}, 3));
    }
}

}  // namespace
}  // namespace gfx::gltest
