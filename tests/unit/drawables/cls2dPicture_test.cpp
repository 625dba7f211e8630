// cls2dPicture: the corners of a screen rectangle, placed, moved and turned about its
// centre, its colour and texture range, and its draw with or without blending.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numbers>

#include "drawables/cls2dPicture.h"
#include "drawables/cls2dTexture.h"
#include "kit/engine/scripted_engine.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/bmp_fixture.h"

namespace {

// Checks a screen rectangle of four vertices, first through its public corner fields and then
// through the draw that a null renderer records. The geometry tests create no engine: they place,
// move and turn the picture and compare its corners, with a looser tolerance after a turn. The
// render tests create a ScriptedEngine first, because they draw through the global Device, and
// they read renderer.draws once the scene has ended.
void ExpectCorners(const cls2dPicture& picture, const float (&expected)[4][2], float tolerance = 1e-4f)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(picture.Corners[i].x, expected[i][0], tolerance);
        EXPECT_NEAR(picture.Corners[i].y, expected[i][1], tolerance);
    }
}

}  // namespace

TEST(Picture, StartsWhiteAtTheOriginWithTheWholeTexture)
{
    cls2dPicture picture;
    // The corners run top left, top right, bottom left, bottom right, the order in which a
    // triangle strip covers the whole rectangle.
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(picture.Corners[i].color, 0xFFFFFFFFu);
        EXPECT_EQ(picture.Corners[i].u, uv[i][0]);
        EXPECT_EQ(picture.Corners[i].v, uv[i][1]);
        EXPECT_EQ(picture.Corners[i].rhw, 1.0f);
    }
}

TEST(Picture, PositionGivesCornersAndCentre)
{
    cls2dPicture picture;
    picture.SetPosition(10, 20, 110, 70);
    const float corners[4][2] = {{10, 20}, {110, 20}, {10, 70}, {110, 70}};
    ExpectCorners(picture, corners);
    // The centre is the mean of opposite edges: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45.
    EXPECT_EQ(picture.Centre.x, 60.0f);
    EXPECT_EQ(picture.Centre.y, 45.0f);
}

TEST(Picture, QuarterTurnAboutTheCentre)
{
    cls2dPicture picture;
    picture.SetPosition(10, 20, 110, 70);
    picture.Rotate(std::numbers::pi_v<float> / 2);
    // Corner 0 lies at (-50, -25) from the centre (60, 45). A quarter turn takes (x, y) to (-y,
    // x), here (25, -50), which lands on (85, -5).
    EXPECT_NEAR(picture.Corners[0].x, 85.0f, 1e-3f);
    EXPECT_NEAR(picture.Corners[0].y, -5.0f, 1e-3f);
}

TEST(Picture, TurnsAreTakenFromTheLastPositionByTheTotalAngle)
{
    cls2dPicture unplaced;
    // A turn before any SetPosition has only zero corners to work from, so it must leave them at
    // the origin.
    unplaced.Rotate(1.0f);
    const float origin[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    ExpectCorners(unplaced, origin);

    cls2dPicture picture;
    picture.SetPosition(10, 20, 110, 70);
    picture.Move(5, 0);
    // A turn by 0 still rebuilds the corners from the last SetPosition, so corner 0 goes back from
    // x = 15 to x = 10.
    picture.Rotate(0.0f);
    const float placed[4][2] = {{10, 20}, {110, 20}, {10, 70}, {110, 70}};
    // A move is overwritten by the next turn.
    ExpectCorners(picture, placed);

    // The angles add up while the corners are rebuilt from the placed ones. If the second call
    // used its own angle alone, corner 0 would end near (42.3, -8.0).
    picture.Rotate(std::numbers::pi_v<float> / 4);
    picture.Rotate(std::numbers::pi_v<float> / 4);
    EXPECT_NEAR(picture.Corners[0].x, 85.0f, 1e-3f) << "two eighth turns make a quarter turn";
    EXPECT_NEAR(picture.Corners[0].y, -5.0f, 1e-3f);
}

TEST(Picture, ColourTransparencyAndRangeChangeOnlyTheirFields)
{
    cls2dPicture picture;
    picture.SetPosition(1, 2, 3, 4);
    picture.SetBackcolor(10, 20, 30);
    // Transparency is the inverse of alpha: 255 gives alpha 0, and the colour bytes 10, 20, 30
    // stay as 0A, 14, 1E.
    picture.SetTransparency(255);
    picture.SetPictureRange(0, 0, 0.5f, 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(picture.Corners[i].color, 0x000A141Eu);
    // Corner 3 takes the right and bottom of the range, while corner 1 shares the top edge and so
    // keeps v = 0.
    EXPECT_EQ(picture.Corners[3].u, 0.5f);
    EXPECT_EQ(picture.Corners[3].v, 0.5f);
    EXPECT_EQ(picture.Corners[3].x, 3.0f);
    EXPECT_EQ(picture.Corners[1].v, 0.0f);
}

// Blending and the alpha operation follow the corner alpha and the texture's colour key.
TEST(Picture, RenderBlendsOnlyWhenTranslucentOrKeyed)
{
    ScriptedEngine scripted;
    struct Case {
        std::uint8_t transparency;
        bool keyed;
        bool blends;
        std::uint32_t alphaOp;
    };
    TempDir dir;
    const bmp_fixture::Bytes image =
        bmp_fixture::TrueColour(2, 2, 24, {0xFFFF00FF, 0xFF000000, 0xFF000000, 0xFFFF00FF});
    // Translucency alone and a colour key alone each select a different alpha argument; with both,
    // the two alphas are multiplied.
    const Case cases[] = {
        {0, false, false, D3DTOP_SELECTARG1},  // the device's default op stays
        {100, false, true, D3DTOP_SELECTARG1},
        {0, true, true, D3DTOP_SELECTARG2},
        {100, true, true, D3DTOP_MODULATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.transparency) * 10 + c.keyed);
        // The reset comes before the row's texture is made, and that texture is gone again by the
        // end of the row, so no texture has to live through a reset.
        ASSERT_TRUE(scripted.Reset());
        cls2dTexture texture;
        const std::filesystem::path file = dir / "magenta.bmp";
        dir.Write("magenta.bmp", image);
        ASSERT_TRUE(IsTrue(texture.LoadFromFile(file.string(), c.keyed ? 0xFFFF00FFu : 0u, 1, kFalse16)));
        cls2dPicture picture;
        picture.SetPosition(10, 20, 110, 70);
        picture.SetTransparency(c.transparency);
        gfx::NullRenderer& renderer = scripted.Renderer();
        renderer.draws.clear();

        ASSERT_TRUE(Device->BeginScene());
        picture.Render(&texture);
        Device->EndScene();
        ASSERT_EQ(renderer.draws.size(), 1u);
        // The record holds the states as they were at the draw, so blending can be on here and yet
        // read as off from the Device below.
        const gfx::NullRenderer::DrawRecord& draw = renderer.draws[0];
        EXPECT_EQ(draw.state.renderStates[D3DRS_ALPHABLENDENABLE], c.blends ? 1u : 0u);
        EXPECT_EQ(draw.state.stageStates[0][D3DTSS_ALPHAOP], c.alphaOp);
        EXPECT_EQ(draw.state.textures[0], texture.GetTexture());
        EXPECT_EQ(draw.call.primitiveType, D3DPT_TRIANGLESTRIP);
        ASSERT_EQ(draw.userVertexBytes.size(), 4 * sizeof(ScreenVertex));
        ScreenVertex last;
        // The fourth vertex starts three vertices into the raw bytes; it must be the bottom right
        // corner, (110, 70).
        std::memcpy(&last, draw.userVertexBytes.data() + 3 * sizeof(ScreenVertex), sizeof last);
        EXPECT_EQ(last.x, 110.0f);
        EXPECT_EQ(last.y, 70.0f);
        EXPECT_EQ(Device->GetRenderState(D3DRS_ALPHABLENDENABLE), 0u) << "blending is switched off after the draw";
    }
}

TEST(Picture, RenderWithoutATextureDrawsNothing)
{
    ScriptedEngine scripted;
    cls2dPicture picture;
    scripted.Renderer().draws.clear();
    // The scene is open, so the missing draw can only come from the null texture.
    ASSERT_TRUE(Device->BeginScene());
    picture.Render(nullptr);
    Device->EndScene();
    EXPECT_TRUE(scripted.Renderer().draws.empty());
}
