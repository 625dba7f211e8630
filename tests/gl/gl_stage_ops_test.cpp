// Pixel probes of the texture-stage operations and arguments against values worked out
// by hand from their formulas: every operation the device knows, the arguments and their
// modifiers, the temporary register and a chain of stages. Unlit vertices bring the
// diffuse D and specular S colours, a one-texel texture T, and the texture factor F:
//   D = (102, 128, 64; alpha 192)   T = (153, 51, 204; 51)
//   F = (32, 96, 160; 64)           S = (16, 112, 48; 224)
// and the stage after a PREMODULATE one has the texture (204, 102, 153; 179).
// Each result is clamped to 0..255. The alpha a stage leaves is shown by one more stage
// that selects current's alpha as its colour.
#include <vector>

#include "kit/gl/gl_frame.h"
#include "kit/gl/gl_textures.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlStageOps = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

constexpr D3DCOLOR kDiffuse = 0xC0668040u;
constexpr D3DCOLOR kTexel = 0x339933CCu;
constexpr D3DCOLOR kNextTexel = 0xB3CC6699u;
constexpr D3DCOLOR kFactor = 0x402060A0u;
constexpr D3DCOLOR kSpecular = 0xE0107030u;

struct StageVertex {
    float x, y, z;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};

// One stage: the operation and arguments its colour and its alpha both take.
struct Stage {
    std::uint32_t op;
    std::uint32_t arg1;
    std::uint32_t arg2 = D3DTA_CURRENT;
    std::uint32_t arg0 = D3DTA_CURRENT;
    std::uint32_t result = D3DTA_CURRENT;
};

struct Case {
    const char* name;
    std::vector<Stage> stages;
    Rgb colour;
    int alpha;
};

class StageProbe : public GlStageOps {
protected:
    void SetUp() override
    {
        GlStageOps::SetUp();
        Open();
        Unlit();
        texture = MakeTexture(*device, D3DFMT_A8R8G8B8, 1, {kTexel});
        nextTexture = MakeTexture(*device, D3DFMT_A8R8G8B8, 1, {kNextTexel});
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(nextTexture, nullptr);
        ASSERT_TRUE(device->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor));
    }
    void TearDown() override
    {
        for (std::uint32_t stage = 0; stage < 4; ++stage) {
            device->SetTexture(stage, nullptr);
        }
        GlStageOps::TearDown();
    }

    void SetStage(std::uint32_t i, const Stage& s)
    {
        const std::pair<std::uint32_t, std::uint32_t> states[] = {
            {D3DTSS_COLOROP, s.op},     {D3DTSS_COLORARG1, s.arg1}, {D3DTSS_COLORARG2, s.arg2},
            {D3DTSS_COLORARG0, s.arg0}, {D3DTSS_ALPHAOP, s.op},     {D3DTSS_ALPHAARG1, s.arg1},
            {D3DTSS_ALPHAARG2, s.arg2}, {D3DTSS_ALPHAARG0, s.arg0}, {D3DTSS_RESULTARG, s.result},
        };
        for (const auto& [type, value] : states) {
            ASSERT_TRUE(device->SetTextureStageState(i, type, value));
        }
    }

    // The picture of `stages`, and with one more stage that shows their alpha.
    void DrawStages(const std::vector<Stage>& stages, bool showAlpha)
    {
        std::vector<Stage> all = stages;
        if (showAlpha) {
            all.push_back({D3DTOP_SELECTARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE});
        }
        all.push_back({D3DTOP_DISABLE, D3DTA_CURRENT});
        for (std::uint32_t i = 0; i < all.size(); ++i) {
            SetStage(i, all[i]);
            const bool premodulated = i > 0 && all[i - 1].op == D3DTOP_PREMODULATE;
            ASSERT_TRUE(device->SetTexture(i, premodulated ? nextTexture.get() : texture.get()));
        }
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        Draw(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, D3DPT_TRIANGLESTRIP,
             std::vector<StageVertex> {{-1, 1, 0.5f, kDiffuse, kSpecular, 0, 0},
                                       {1, 1, 0.5f, kDiffuse, kSpecular, 1, 0},
                                       {-1, -1, 0.5f, kDiffuse, kSpecular, 0, 1},
                                       {1, -1, 0.5f, kDiffuse, kSpecular, 1, 1}},
             2);
        Read();
    }

    void Check(const Case& c)
    {
        SCOPED_TRACE(c.name);
        DrawStages(c.stages, false);
        EXPECT_TRUE(PixelNear(Pixel(32, 32), c.colour, 2)) << "colour";
        DrawStages(c.stages, true);
        EXPECT_TRUE(PixelNear(Pixel(32, 32), {c.alpha, c.alpha, c.alpha}, 2)) << "alpha";
    }

    std::unique_ptr<Texture> texture;
    std::unique_ptr<Texture> nextTexture;
};

constexpr std::uint32_t kT = D3DTA_TEXTURE;
constexpr std::uint32_t kD = D3DTA_DIFFUSE;
constexpr std::uint32_t kF = D3DTA_TFACTOR;

// The operations on (T, D) unless the row says otherwise.
TEST_F(StageProbe, EachOperationGivesItsFormula)
{
    const Case cases[] = {
        {"SELECTARG1: T", {{D3DTOP_SELECTARG1, kT, kD}}, {153, 51, 204}, 51},
        {"SELECTARG2: D", {{D3DTOP_SELECTARG2, kT, kD}}, {102, 128, 64}, 192},
        {"MODULATE: T × D", {{D3DTOP_MODULATE, kT, kD}}, {61, 26, 51}, 38},
        {"MODULATE2X", {{D3DTOP_MODULATE2X, kT, kD}}, {122, 51, 102}, 77},
        {"MODULATE4X", {{D3DTOP_MODULATE4X, kT, kD}}, {245, 102, 205}, 154},
        {"ADD", {{D3DTOP_ADD, kT, kD}}, {255, 179, 255}, 243},
        {"ADDSIGNED: T + D − 0.5", {{D3DTOP_ADDSIGNED, kT, kD}}, {128, 51, 140}, 115},
        {"ADDSIGNED2X", {{D3DTOP_ADDSIGNED2X, kT, kD}}, {255, 103, 255}, 231},
        {"SUBTRACT: T − D", {{D3DTOP_SUBTRACT, kT, kD}}, {51, 0, 140}, 0},
        {"ADDSMOOTH: T + D − T × D", {{D3DTOP_ADDSMOOTH, kT, kD}}, {194, 153, 217}, 205},
        {"BLENDDIFFUSEALPHA (T, F)", {{D3DTOP_BLENDDIFFUSEALPHA, kT, kF}}, {123, 62, 193}, 54},
        {"BLENDTEXTUREALPHA (F, D)", {{D3DTOP_BLENDTEXTUREALPHA, kF, kD}}, {88, 122, 83}, 166},
        {"BLENDFACTORALPHA", {{D3DTOP_BLENDFACTORALPHA, kT, kD}}, {115, 109, 99}, 157},
        {"BLENDTEXTUREALPHAPM (F, D): F + D × (1 − T.a)", {{D3DTOP_BLENDTEXTUREALPHAPM, kF, kD}}, {114, 198, 211}, 218},
        {"BLENDCURRENTALPHA after a stage that leaves F",
         {{D3DTOP_SELECTARG1, kF}, {D3DTOP_BLENDCURRENTALPHA, kT, kD}},
         {115, 109, 99},
         157},
        {"PREMODULATE: D × the next stage's texture",
         {{D3DTOP_PREMODULATE, kD}, {D3DTOP_SELECTARG1, D3DTA_CURRENT}},
         {82, 51, 38},
         135},
        // The alpha operations of these four take the alphas alone in the same formula.
        {"MODULATEALPHA_ADDCOLOR: T + T.a × D", {{D3DTOP_MODULATEALPHA_ADDCOLOR, kT, kD}}, {173, 77, 217}, 89},
        {"MODULATECOLOR_ADDALPHA: T × D + T.a", {{D3DTOP_MODULATECOLOR_ADDALPHA, kT, kD}}, {112, 77, 102}, 89},
        {"MODULATEINVALPHA_ADDCOLOR: (1 − T.a) × D + T",
         {{D3DTOP_MODULATEINVALPHA_ADDCOLOR, kT, kD}},
         {235, 153, 255},
         205},
        {"MODULATEINVCOLOR_ADDALPHA: (1 − T) × D + T.a",
         {{D3DTOP_MODULATEINVCOLOR_ADDALPHA, kT, kD}},
         {92, 153, 64},
         205},
        // 4 × ((T − 0.5) · (F − 0.5)) in every channel, alpha too.
        {"DOTPRODUCT3 (T, F)", {{D3DTOP_DOTPRODUCT3, kT, kF}}, {39, 39, 39}, 39},
        {"MULTIPLYADD: F + T × D", {{D3DTOP_MULTIPLYADD, kT, kD, kF}}, {93, 122, 211}, 102},
        {"LERP: T × F + D × (1 − F)", {{D3DTOP_LERP, kT, kD, kF}}, {108, 99, 152}, 157},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST_F(StageProbe, ArgumentsReadTheirSourcesWithTheirModifiers)
{
    const Case cases[] = {
        {"the texture factor", {{D3DTOP_SELECTARG1, kF}}, {32, 96, 160}, 64},
        {"the specular colour", {{D3DTOP_SELECTARG1, D3DTA_SPECULAR}}, {16, 112, 48}, 224},
        {"the complement", {{D3DTOP_SELECTARG1, kT | D3DTA_COMPLEMENT}}, {102, 204, 51}, 204},
        {"the alpha replicated", {{D3DTOP_SELECTARG1, kT | D3DTA_ALPHAREPLICATE}}, {51, 51, 51}, 51},
        {"both", {{D3DTOP_SELECTARG1, kD | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE}}, {63, 63, 63}, 63},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// A stage writes current unless it names the temporary register, which a later stage reads;
// each stage's current is what the stages before it left.
TEST_F(StageProbe, StagesChainThroughCurrentAndTheTemporaryRegister)
{
    const Case cases[] = {
        {"F into the temporary, then temporary × current (still D)",
         {{D3DTOP_SELECTARG1, kF, kD, kD, D3DTA_TEMP}, {D3DTOP_MODULATE, D3DTA_TEMP, D3DTA_CURRENT}},
         {13, 48, 40},
         48},
        {"T × D, then + F", {{D3DTOP_MODULATE, kT, kD}, {D3DTOP_ADD, D3DTA_CURRENT, kF}}, {93, 122, 211}, 102},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

}  // namespace
}  // namespace gfx::gltest
