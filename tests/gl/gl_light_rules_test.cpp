// Pixel probes of the fixed-function lighting rules against values worked out by hand:
// a light's range, the spot light's inner and outer cone with its falloff, and the
// specular colour (lit, with a local or an infinite viewer, and a vertex's own).
//
// The probe is a small diamond facing the eye at the light's axis: its four corners lie at
// one distance and one angle from a light at the eye, so every vertex is lit alike and the
// pixel at the frame's centre shows the lit colour itself.
#include <cmath>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlLightRules = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

constexpr float kDegree = 0.017453292f;

// x, y and z divided by `scale`, no perspective: view-space depths up to `scale` fit.
D3DMATRIX Orthographic(float scale)
{
    D3DMATRIX m = math::MatrixIdentity();
    m._11 = m._22 = m._33 = 1.0f / scale;
    return m;
}

// Corners at (±r, 0, z) and (0, ±r, z), facing the eye.
std::vector<LitVertex> Diamond(float r, float z)
{
    return {{0, r, z, 0, 0, -1}, {r, 0, z, 0, 0, -1}, {-r, 0, z, 0, 0, -1}, {0, -r, z, 0, 0, -1}};
}

D3DMATERIAL8 DiffuseOnly(float r, float g, float b)
{
    D3DMATERIAL8 m {};
    m.Diffuse = {r, g, b, 1.0f};
    return m;
}

D3DLIGHT8 LightAtTheEye(std::int32_t type)
{
    D3DLIGHT8 light {};
    light.Type = type;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Range = 100.0f;
    light.Attenuation0 = 1.0f;
    return light;
}

class LightProbe : public GlLightRules {
protected:
    void SetUp() override
    {
        GlLightRules::SetUp();
        Open();
        ASSERT_TRUE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
        ASSERT_TRUE(device->SetTransform(D3DTS_PROJECTION, Orthographic(20.0f)));
        ASSERT_TRUE(device->SetMaterial(DiffuseOnly(1.0f, 0.5f, 0.25f)));
    }

    // The centre pixel of the diamond lit by `light` alone.
    std::uint32_t Lit(const D3DLIGHT8& light, float r, float z)
    {
        EXPECT_TRUE(device->SetLight(0, light));
        EXPECT_TRUE(device->LightEnable(0, true));
        EXPECT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        Draw(kLitVertexFormat, D3DPT_TRIANGLESTRIP, Diamond(r, z), 2);
        Read();
        return Pixel(32, 32);
    }
};

// Diffuse = material × light × N·L × attenuation, attenuation 1 / (a0 + a1 d + a2 d²), and
// no light at all beyond the range. With r = 3 and z = 4 each corner is d = 5 away and
// N·L = z / d = 0.8; the material is (1, 0.5, 0.25).
TEST_F(LightProbe, APointLightReachesAsFarAsItsRangeAndFadesByItsAttenuation)
{
    struct Case {
        const char* name;
        float r, z, range, a0, a1, a2;
        Rgb expected;
    };
    const Case cases[] = {
        {"within range, unattenuated: 0.8", 3, 4, 10.0f, 1, 0, 0, {204, 102, 51}},
        {"just beyond range", 3, 4, 4.9f, 1, 0, 0, {0, 0, 0}},
        {"just within range, 1 / (0.1 d) = 2: 1.6 saturates", 3, 4, 5.1f, 0, 0.1f, 0, {255, 204, 102}},
        {"1 / (1 + 0.1 d + 0.02 d²) = 0.5: 0.4", 3, 4, 5.1f, 1, 0.1f, 0.02f, {102, 51, 26}},
        {"a wall 10 to 14 away from a light of range 5", 6, 10, 5.0f, 1, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DLIGHT8 light = LightAtTheEye(D3DLIGHT_POINT);
        light.Range = c.range;
        light.Attenuation0 = c.a0;
        light.Attenuation1 = c.a1;
        light.Attenuation2 = c.a2;
        EXPECT_TRUE(PixelNear(Lit(light, c.r, c.z), c.expected, 2));
    }
}

// Beyond its range a light gives no ambient light either; a directional light has no range.
TEST_F(LightProbe, RangeTakesTheAmbientLightTooAndDoesNotBoundADirectionalLight)
{
    D3DMATERIAL8 material = DiffuseOnly(0.0f, 0.0f, 0.0f);
    material.Ambient = {0.4f, 0.4f, 0.4f, 1.0f};
    ASSERT_TRUE(device->SetMaterial(material));
    D3DLIGHT8 point = LightAtTheEye(D3DLIGHT_POINT);
    point.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    point.Range = 4.9f;
    EXPECT_TRUE(PixelNear(Lit(point, 3, 4), {0, 0, 0}, 1));
    point.Range = 5.1f;
    EXPECT_TRUE(PixelNear(Lit(point, 3, 4), {102, 102, 102}, 2));

    ASSERT_TRUE(device->SetMaterial(DiffuseOnly(1.0f, 0.5f, 0.25f)));
    D3DLIGHT8 directional = LightAtTheEye(D3DLIGHT_DIRECTIONAL);
    directional.Range = 0.0f;
    EXPECT_TRUE(PixelNear(Lit(directional, 3, 4), {255, 128, 64}, 2));  // N·L = 1
}

// A spot light along +z with an inner cone of 40° and an outer one of 80°: 1 inside the
// inner (cos ρ > cos 20°), 0 outside the outer (cos ρ ≤ cos 40°), between them
// ((cos ρ − cos 40°) / (cos 20° − cos 40°))^Falloff; times N·L = cos ρ at every corner.
TEST_F(LightProbe, ASpotLightIsFullInsideItsInnerConeNoneOutsideItsOuterAndFallsOffBetween)
{
    struct Case {
        const char* name;
        float r;  // the corners' distance from the axis, at z = 4
        float falloff;
        Rgb expected;
    };
    const Case cases[] = {
        {"inside the inner cone: cos ρ = 0.970", 1.0f, 1.0f, {247, 124, 62}},
        {"inside the inner cone, any falloff", 1.0f, 2.0f, {247, 124, 62}},
        {"between: cos ρ = 0.848, spot 0.472", 2.5f, 1.0f, {102, 51, 26}},
        {"between, falloff 2: spot 0.223", 2.5f, 2.0f, {48, 24, 12}},
        {"between, falloff 0.5: spot 0.687", 2.5f, 0.5f, {149, 74, 37}},
        {"outside the outer cone: 45°", 4.0f, 1.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DLIGHT8 spot = LightAtTheEye(D3DLIGHT_SPOT);
        spot.Theta = 40.0f * kDegree;
        spot.Phi = 80.0f * kDegree;
        spot.Falloff = c.falloff;
        EXPECT_TRUE(PixelNear(Lit(spot, c.r, 4.0f), c.expected, 2));
    }
}

// Specular = material specular × light specular × (N·H)^Power, only with specular on and
// on the lit side. The light shines 60° off the axis; with an infinite viewer H lies 30°
// off the normal (N·H = cos 30°), with a local one H follows each corner's own way to the
// eye (N·H = 1.3 / √2.8 = 0.777 at the corners the centre pixel lies between).
TEST_F(LightProbe, SpecularLightFollowsTheHalfwayVectorOfAnInfiniteOrALocalViewer)
{
    struct Case {
        const char* name;
        std::uint32_t localViewer;
        std::uint32_t specularEnable;
        float power;
        Rgb expected;
    };
    const Case cases[] = {
        {"infinite viewer, power 4: 0.5625", 0, 1, 4.0f, {143, 72, 36}},
        {"infinite viewer, power 10: 0.237", 0, 1, 10.0f, {61, 30, 15}},
        {"local viewer, power 4: 0.364", 1, 1, 4.0f, {93, 46, 23}},
        {"specular off", 1, 0, 4.0f, {0, 0, 0}},
    };
    const float sixty = 60.0f * kDegree;
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, -std::sin(sixty), std::cos(sixty)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DMATERIAL8 material = DiffuseOnly(0.0f, 0.0f, 0.0f);
        material.Specular = {1.0f, 0.5f, 0.25f, 1.0f};
        material.Power = c.power;
        ASSERT_TRUE(device->SetMaterial(material));
        ASSERT_TRUE(device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer));
        ASSERT_TRUE(device->SetRenderState(D3DRS_SPECULARENABLE, c.specularEnable));
        EXPECT_TRUE(PixelNear(Lit(light, 3, 4), c.expected, 2));
    }
}

// A vertex's own specular colour: unlit it is added after texturing while specular is on,
// and a stage argument reads it; lit it is the specular material (its default source).
TEST_F(LightProbe, AVertexSpecularColourIsAddedReadAndLitWith)
{
    struct SpecularVertex {
        float x, y, z;
        D3DCOLOR diffuse;
        D3DCOLOR specular;
    };
    struct LitSpecularVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR specular;
    };
    const D3DCOLOR diffuse = 0xFF402010u;
    const D3DCOLOR specular = 0xFF103050u;
    auto unlit = [&](std::uint32_t specularOn, std::uint32_t colourArg) {
        EXPECT_TRUE(device->SetRenderState(D3DRS_LIGHTING, 0));
        EXPECT_TRUE(device->SetRenderState(D3DRS_SPECULARENABLE, specularOn));
        EXPECT_TRUE(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1));
        EXPECT_TRUE(device->SetTextureStageState(0, D3DTSS_COLORARG1, colourArg));
        EXPECT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        Draw(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, D3DPT_TRIANGLESTRIP,
             std::vector<SpecularVertex> {{-1, 1, 0.5f, diffuse, specular},
                                          {1, 1, 0.5f, diffuse, specular},
                                          {-1, -1, 0.5f, diffuse, specular},
                                          {1, -1, 0.5f, diffuse, specular}},
             2);
        Read();
        return Pixel(32, 32);
    };
    EXPECT_TRUE(PixelNear(unlit(1, D3DTA_DIFFUSE), {0x50, 0x50, 0x60}, 1));  // diffuse + specular
    EXPECT_TRUE(PixelNear(unlit(0, D3DTA_DIFFUSE), {0x40, 0x20, 0x10}, 1));
    EXPECT_TRUE(PixelNear(unlit(0, D3DTA_SPECULAR), {0x10, 0x30, 0x50}, 1));

    // Lit as in the infinite-viewer case above, with the vertex's specular 0x804020.
    const float sixty = 60.0f * kDegree;
    D3DLIGHT8 light {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, -std::sin(sixty), std::cos(sixty)};
    D3DMATERIAL8 material = DiffuseOnly(0.0f, 0.0f, 0.0f);
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};  // not drawn with: the vertex brings its own
    material.Power = 4.0f;
    ASSERT_TRUE(device->SetMaterial(material));
    ASSERT_TRUE(device->SetRenderState(D3DRS_LIGHTING, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_LOCALVIEWER, 0));
    ASSERT_TRUE(device->SetRenderState(D3DRS_SPECULARENABLE, 1));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE));
    ASSERT_TRUE(device->SetLight(0, light));
    ASSERT_TRUE(device->LightEnable(0, true));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    const D3DCOLOR own = 0xFF804020u;
    Draw(kLitVertexFormat | D3DFVF_SPECULAR, D3DPT_TRIANGLESTRIP,
         std::vector<LitSpecularVertex> {
             {0, 3, 4, 0, 0, -1, own}, {3, 0, 4, 0, 0, -1, own}, {-3, 0, 4, 0, 0, -1, own}, {0, -3, 4, 0, 0, -1, own}},
         2);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {72, 36, 18}, 2));  // 0.5625 × (128, 64, 32)
}

}  // namespace
}  // namespace gfx::gltest
