// The key of a state's program: which fixed-function rules it names (the stage chain, the
// material sources, the fog source), which states share a program, and where the speed
// shortcuts fold a state into a cheaper program and where they must not.
#include "platform/gfx/gl/program_key.h"

#include <gtest/gtest.h>

#include "kit/device/present_parameters.h"
#include "platform/gfx/device/d3d_constants.h"

namespace {

using gfx::DeviceState;
using gfx::gl::ColourSource;
using gfx::gl::FogSource;
using gfx::gl::kNoTexCoords;
using gfx::gl::ProgramKey;
using gfx::gl::ProgramKeyFor;
using gfx::gl::VertexLayout;

constexpr std::uint32_t kLit = D3DFVF_XYZ | D3DFVF_NORMAL;

DeviceState Fresh()
{
    return DeviceState::Defaults(testkit::MakeParameters());
}

VertexLayout Layout(std::uint32_t fvf)
{
    return *VertexLayout::FromFvf(fvf, 64);
}

ProgramKey KeyOf(const DeviceState& state, std::uint32_t fvf, bool shortcuts = false)
{
    return ProgramKeyFor(state, Layout(fvf), 8, shortcuts);
}

// A material every light leaves opaque white: the city's textured materials.
void LightToWhite(DeviceState& state)
{
    state.material = {};
    state.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    state.material.Emissive = {20.0f, 20.0f, 20.0f, 1.0f};
    state.lights.resize(1);
    state.lights[0].defined = state.lights[0].enabled = true;
    state.lights[0].light.Type = D3DLIGHT_POINT;
    state.lights[0].light.Diffuse = {196.0f, 196.0f, 196.0f, 1.0f};
    state.lights[0].light.Attenuation1 = 0.00025f;
}

TEST(ProgramKey, TheStagesEndAtTheFirstDisabledColourOperation)
{
    struct Case {
        const char* name;
        std::uint32_t ops[3];
        int stages;
    };
    const Case cases[] = {
        {"the first disabled", {D3DTOP_DISABLE, D3DTOP_ADD, D3DTOP_ADD}, 0},
        {"the default: the first modulates", {D3DTOP_MODULATE, D3DTOP_DISABLE, D3DTOP_ADD}, 1},
        {"two, the third disabled", {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_DISABLE}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState state = Fresh();
        for (std::size_t i = 0; i < 3; ++i) {
            state.stageStates[i][D3DTSS_COLOROP] = c.ops[i];
        }
        EXPECT_EQ(KeyOf(state, kLit).stageCount, c.stages);
    }
}

// An argument the operation does not read must not make another program; one it reads must.
TEST(ProgramKey, OnlyTheArgumentsAnOperationReadsTellProgramsApart)
{
    struct Case {
        const char* name;
        std::uint32_t op;
        std::uint32_t arg;  // D3DTSS_* set to TFACTOR in the second state
        bool same;
    };
    const Case cases[] = {
        {"SELECTARG1 leaves its second argument", D3DTOP_SELECTARG1, D3DTSS_COLORARG2, true},
        {"SELECTARG2 leaves its first argument", D3DTOP_SELECTARG2, D3DTSS_COLORARG1, true},
        {"MODULATE reads its second argument", D3DTOP_MODULATE, D3DTSS_COLORARG2, false},
        {"MODULATE leaves the third", D3DTOP_MODULATE, D3DTSS_COLORARG0, true},
        {"LERP reads the third", D3DTOP_LERP, D3DTSS_COLORARG0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState state = Fresh();
        state.stageStates[0][D3DTSS_COLOROP] = c.op;
        DeviceState other = state;
        other.stageStates[0][c.arg] = D3DTA_TFACTOR;
        EXPECT_EQ(KeyOf(state, kLit) == KeyOf(other, kLit), c.same);
    }
}

// The lit colour that is white whatever the lights do is drawn unlit with the shortcuts,
// but only where unlit drawing gives that white: no vertex colours, no specular part.
TEST(ProgramKey, ALitColourProvablyWhiteIsDrawnUnlitOnlyWithTheShortcuts)
{
    struct Case {
        const char* name;
        std::uint32_t fvf;
        void (*change)(DeviceState&);
        bool shortcuts;
        bool lit;
    };
    const Case cases[] = {
        {"white, shortcuts", kLit, [](DeviceState&) {}, true, false},
        {"white, no shortcuts", kLit, [](DeviceState&) {}, false, true},
        {"white, but vertex colours would show unlit", kLit | D3DFVF_DIFFUSE, [](DeviceState&) {}, true, true},
        {"white, but a vertex specular colour would show unlit", kLit | D3DFVF_SPECULAR, [](DeviceState&) {}, true,
         true},
        {"emissive below one", kLit, [](DeviceState& s) { s.material.Emissive.g = 0.5f; }, true, true},
        {"a specular material with specular on", kLit,
         [](DeviceState& s) {
             s.material.Specular = {0.1f, 0.0f, 0.0f, 1.0f};
             s.renderStates[D3DRS_SPECULARENABLE] = 1;
         },
         true, true},
        {"a light that darkens", kLit, [](DeviceState& s) { s.lights[0].light.Diffuse.r = -1.0f; }, true, true},
        {"a diffuse alpha below one", kLit, [](DeviceState& s) { s.material.Diffuse.a = 0.5f; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState state = Fresh();
        LightToWhite(state);
        c.change(state);
        EXPECT_EQ(KeyOf(state, c.fvf, c.shortcuts).lit, c.lit);
    }
}

// Over an opaque white diffuse colour (unlit, no vertex colours) the texture alone is the
// texture times that white: with the shortcuts such a stage shares the modulating program.
TEST(ProgramKey, ATextureSelectedAloneOverWhiteModulatesOnlyWithTheShortcuts)
{
    struct Case {
        const char* name;
        std::uint32_t fvf;
        bool shortcuts;
        std::uint8_t op;
    };
    const Case cases[] = {
        {"white, shortcuts", D3DFVF_XYZ | D3DFVF_TEX1, true, D3DTOP_MODULATE},
        {"white, no shortcuts", D3DFVF_XYZ | D3DFVF_TEX1, false, D3DTOP_SELECTARG1},
        {"vertex colours", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, true, D3DTOP_SELECTARG1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState state = Fresh();
        state.renderStates[D3DRS_LIGHTING] = 0;
        state.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        state.stageStates[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        const ProgramKey key = KeyOf(state, c.fvf, c.shortcuts);
        EXPECT_EQ(key.stages[0].colorOp, c.op);
        EXPECT_EQ(key.stages[0].alphaOp, c.op);  // the alpha operation selects the texture too
    }
}

// With colour vertex on, a material colour follows the vertex colour its source names,
// when the vertex has it; else, or with colour vertex off, the material's own.
TEST(ProgramKey, MaterialColoursComeFromTheVertexOnlyWhenItHasThem)
{
    struct Case {
        const char* name;
        std::uint32_t fvf;
        std::uint32_t colourVertex;
        std::uint32_t source;
        ColourSource resolved;
    };
    const Case cases[] = {
        {"diffuse from colour 1", kLit | D3DFVF_DIFFUSE, 1, D3DMCS_COLOR1, ColourSource::VertexDiffuse},
        {"specular from colour 2", kLit | D3DFVF_SPECULAR, 1, D3DMCS_COLOR2, ColourSource::VertexSpecular},
        {"colour 1 absent", kLit | D3DFVF_SPECULAR, 1, D3DMCS_COLOR1, ColourSource::Material},
        {"colour 2 absent", kLit | D3DFVF_DIFFUSE, 1, D3DMCS_COLOR2, ColourSource::Material},
        {"colour vertex off", kLit | D3DFVF_DIFFUSE, 0, D3DMCS_COLOR1, ColourSource::Material},
        {"the material asked", kLit | D3DFVF_DIFFUSE, 1, D3DMCS_MATERIAL, ColourSource::Material},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState state = Fresh();
        state.renderStates[D3DRS_COLORVERTEX] = c.colourVertex;
        state.renderStates[D3DRS_AMBIENTMATERIALSOURCE] = c.source;
        EXPECT_EQ(KeyOf(state, c.fvf).ambientSource, c.resolved);
    }
}

// Table fog first; screen vertices carry their own factor in the specular alpha; then
// vertex fog; with no mode, a vertex's own specular alpha; else none.
TEST(ProgramKey, TheFogFactorComesFromTheFirstRuleThatApplies)
{
    constexpr std::uint32_t kScreen = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    struct Case {
        const char* name;
        std::uint32_t fvf;
        std::uint32_t tableMode;
        std::uint32_t vertexMode;
        FogSource fog;
    };
    const Case cases[] = {
        {"table before vertex", kLit, D3DFOG_EXP, D3DFOG_LINEAR, FogSource::Table},
        {"vertex", kLit, D3DFOG_NONE, D3DFOG_LINEAR, FogSource::Vertex},
        {"no mode, no specular", kLit, D3DFOG_NONE, D3DFOG_NONE, FogSource::None},
        {"no mode, a specular alpha", kLit | D3DFVF_SPECULAR, D3DFOG_NONE, D3DFOG_NONE, FogSource::SpecularAlpha},
        {"screen vertices: their specular alpha", kScreen | D3DFVF_SPECULAR, D3DFOG_NONE, D3DFOG_LINEAR,
         FogSource::SpecularAlpha},
        {"screen vertices without one", kScreen, D3DFOG_NONE, D3DFOG_LINEAR, FogSource::None},
        {"screen vertices: table fog", kScreen, D3DFOG_LINEAR, D3DFOG_NONE, FogSource::Table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceState state = Fresh();
        state.renderStates[D3DRS_FOGENABLE] = 1;
        state.renderStates[D3DRS_FOGTABLEMODE] = c.tableMode;
        state.renderStates[D3DRS_FOGVERTEXMODE] = c.vertexMode;
        EXPECT_EQ(KeyOf(state, c.fvf).fog, c.fog);
        state.renderStates[D3DRS_FOGENABLE] = 0;
        EXPECT_EQ(KeyOf(state, c.fvf).fog, FogSource::None);
    }
}

// Each stage reads the coordinate set it names, when the vertex has it; PREMODULATE reads
// the next stage's texture as well.
TEST(ProgramKey, StagesReadTheTexturesAndCoordinateSetsTheyName)
{
    DeviceState state = Fresh();
    state.stageStates[0][D3DTSS_COLOROP] = D3DTOP_PREMODULATE;
    state.stageStates[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
    state.stageStates[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
    state.stageStates[0][D3DTSS_TEXCOORDINDEX] = 1;
    state.stageStates[1][D3DTSS_TEXCOORDINDEX] = 0;

    const ProgramKey two = KeyOf(state, D3DFVF_XYZ | D3DFVF_TEX2);
    EXPECT_EQ(two.sampled[0], 0);  // its own texture is not an argument
    EXPECT_EQ(two.sampled[1], 1);
    EXPECT_EQ(two.texCoordSets[1], 0);
    EXPECT_EQ(two.TexCoordSetsRead(), 1u);

    state.stageStates[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    const ProgramKey own = KeyOf(state, D3DFVF_XYZ | D3DFVF_TEX2);
    EXPECT_EQ(own.texCoordSets[0], 1);
    EXPECT_EQ(own.TexCoordSetsRead(), 3u);
    // A set the vertex lacks reads nothing.
    EXPECT_EQ(KeyOf(state, D3DFVF_XYZ | D3DFVF_TEX1).texCoordSets[0], kNoTexCoords);
}

}  // namespace
