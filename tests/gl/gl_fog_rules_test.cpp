// Pixel probes of the fixed-function fog rules against values worked out by hand: vertex
// fog is a factor per vertex, clamped to 0..1 and interpolated (never the depth of each
// pixel put through the formula); table fog comes from each pixel's depth in 0..1; screen
// vertices carry their factor in the specular alpha. Black drawn into white fog shows
// 255 × (1 − factor).
#include <bit>
#include <cmath>

#include "kit/gl/gl_frame.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlFogRules = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

constexpr D3DCOLOR kBlack = 0xFF000000u;

std::uint32_t Bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

class FogProbe : public GlFogRules {
protected:
    void SetUp() override
    {
        GlFogRules::SetUp();
        Open();
        Unlit();
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGENABLE, 1));
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFFu));
    }
    void Fog(std::uint32_t tableMode, std::uint32_t vertexMode, float start, float end, float density)
    {
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGTABLEMODE, tableMode));
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGVERTEXMODE, vertexMode));
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGSTART, Bits(start)));
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGEND, Bits(end)));
        ASSERT_TRUE(device->SetRenderState(D3DRS_FOGDENSITY, Bits(density)));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0));
    }
};

// A quad across the frame whose left edge is 1 away in view space and its right edge 7,
// drawn without perspective (clip z = z / 8): the factor at the pixel of column i is the
// vertex factors' mix at t = i / 64. Linear fog from 2 to 4 gives vertex factors 1.5 and
// −1.5, clamped to 1 and 0; the pixels' own depths (1 + 6t) would give 1, 0 and 0.
TEST_F(FogProbe, VertexFogInterpolatesClampedFactorsOfTheVertices)
{
    struct Case {
        const char* name;
        std::uint32_t mode;
        float density;
        Rgb at8, at32, at48;
    };
    const Case cases[] = {
        {"linear: 1 − t", D3DFOG_LINEAR, 0.0f, {32, 32, 32}, {128, 128, 128}, {191, 191, 191}},
        // e^(−0.5), e^(−3.5) at the edges
        {"exp, density 0.5", D3DFOG_EXP, 0.5f, {119, 119, 119}, {174, 174, 174}, {211, 211, 211}},
        // e^(−0.0625), e^(−3.0625) at the edges
        {"exp2, density 0.25", D3DFOG_EXP2, 0.25f, {44, 44, 44}, {129, 129, 129}, {186, 186, 186}},
    };
    D3DMATRIX projection = math::MatrixIdentity();
    projection._33 = 1.0f / 8.0f;
    ASSERT_TRUE(device->SetTransform(D3DTS_PROJECTION, projection));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fog(D3DFOG_NONE, c.mode, 2.0f, 4.0f, c.density);
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex> {{-1, 1, 1, kBlack}, {1, 1, 7, kBlack}, {-1, -1, 1, kBlack}, {1, -1, 7, kBlack}},
             2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(8, 32), c.at8, 2));
        EXPECT_TRUE(PixelNear(Pixel(32, 32), c.at32, 2));
        EXPECT_TRUE(PixelNear(Pixel(48, 32), c.at48, 2));
    }
}

// Range fog takes the distance to the eye, not the depth: corners at (±1, ±1, 3) are √11
// away, linear fog from 2 to 4 leaves 0.342 of the colour; by depth 0.5.
TEST_F(FogProbe, RangeFogTakesTheDistanceToTheEye)
{
    D3DMATRIX projection = math::MatrixIdentity();
    projection._33 = 1.0f / 8.0f;
    ASSERT_TRUE(device->SetTransform(D3DTS_PROJECTION, projection));
    for (const auto& [range, expected] : {std::pair {1u, 168}, std::pair {0u, 128}}) {
        SCOPED_TRACE(range);
        ASSERT_TRUE(device->SetRenderState(D3DRS_RANGEFOGENABLE, range));
        Fog(D3DFOG_NONE, D3DFOG_LINEAR, 2.0f, 4.0f, 0.0f);
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex> {{-1, 1, 3, kBlack}, {1, 1, 3, kBlack}, {-1, -1, 3, kBlack}, {1, -1, 3, kBlack}},
             2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), {expected, expected, expected}, 2));
    }
}

// Table fog from the depth in 0..1: with a perspective of 90° from 1 to 9, a surface 2 away
// lies at depth 9/8 × (1 − 1/2) = 0.5625, whatever its distance says.
TEST_F(FogProbe, TableFogComesFromThePixelsDepth)
{
    struct Case {
        const char* name;
        std::uint32_t mode;
        float start, end, density;
        int expected;
    };
    const Case cases[] = {
        {"linear from 0.5 to 0.75: 0.75", D3DFOG_LINEAR, 0.5f, 0.75f, 0.0f, 64},
        {"exp, density 2: e^(−1.125)", D3DFOG_EXP, 0.0f, 1.0f, 2.0f, 172},
        {"exp2, density 1: e^(−0.316)", D3DFOG_EXP2, 0.0f, 1.0f, 1.0f, 69},
    };
    ASSERT_TRUE(device->SetTransform(D3DTS_PROJECTION, math::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 9.0f)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fog(c.mode, D3DFOG_NONE, c.start, c.end, c.density);
        Draw(kColorVertexFormat, D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex> {{-2, 2, 2, kBlack}, {2, 2, 2, kBlack}, {-2, -2, 2, kBlack}, {2, -2, 2, kBlack}},
             2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), {c.expected, c.expected, c.expected}, 2));
    }
}

// Screen vertices are fogged by their specular alpha (the vertex mode computes nothing
// for them), or by table fog from their z, which goes first.
TEST_F(FogProbe, ScreenVerticesAreFoggedByTheirSpecularAlphaOrTheirDepth)
{
    struct FoggedScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
        D3DCOLOR specular;
    };
    struct Case {
        const char* name;
        std::uint32_t tableMode;
        D3DCOLOR specular;
        int expected;
    };
    const Case cases[] = {
        {"a quarter of the colour", D3DFOG_NONE, 0x40000000u, 191},
        {"all of it", D3DFOG_NONE, 0xFF000000u, 0},
        {"none of it", D3DFOG_NONE, 0x00000000u, 255},
        {"table fog from 0 to 1 at z = 0.25", D3DFOG_LINEAR, 0x40000000u, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fog(c.tableMode, D3DFOG_LINEAR, 0.0f, 1.0f, 0.0f);
        const D3DCOLOR s = c.specular;
        Draw(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, D3DPT_TRIANGLESTRIP,
             std::vector<FoggedScreenVertex> {{0, 0, 0.25f, 1, kBlack, s},
                                              {64, 0, 0.25f, 1, kBlack, s},
                                              {0, 64, 0.25f, 1, kBlack, s},
                                              {64, 64, 0.25f, 1, kBlack, s}},
             2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), {c.expected, c.expected, c.expected}, 2));
    }
}

}  // namespace
}  // namespace gfx::gltest
