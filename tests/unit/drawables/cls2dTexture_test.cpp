// cls2dTexture: loading, the pixel edit and its rules, and the store and restore of its
// pixels around a device reset, on a scripted adapter with a null renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "drawables/cls2dTexture.h"
#include "engine/cls3dEngine.h"
#include "kit/engine/scripted_engine.h"
#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes a texture through loading, pixel edits and a device reset, and judges each step by reading
// back the bytes of its levels. Writes count only between EditStart and EditEnd; Edit takes alpha,
// red, green, blue, the reverse of the byte order in memory, and -1 leaves a channel alone. The
// fixture's engine exists before a test makes its textures and outlives those local to the test
// body, which need the Device and the registry.
struct Texture2d : ::testing::Test {
    static Bytes Level(const cls2dTexture& t, std::uint32_t level = 0)
    {
        // The bytes are copied, so a result stays valid after the texture is changed or released.
        const auto bytes = t.GetTexture()->LevelBytes(level);
        return Bytes(bytes.begin(), bytes.end());
    }
    // Bytes of pixel (x, y) of level 0: blue, green, red, alpha.
    static Bytes Pixel(const cls2dTexture& t, std::uint32_t x, std::uint32_t y)
    {
        const Bytes all = Level(t);
        // Rows are a pitch apart, which may be more than the width times four. The step of 4 holds
        // for 32-bit formats only, so 16-bit levels are compared whole through Level.
        const std::size_t at = y * t.GetTexture()->Pitch(0) + 4 * x;
        return Bytes(all.begin() + at, all.begin() + at + 4);
    }
    std::string PictureFile(const char* name)
    {
        // Red and green form the top row, blue and magenta the bottom one; the tests use magenta
        // or green as the colour key.
        const std::vector<std::uint32_t> pixels {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF00FF};
        return bmp_fixture::WriteFile(name, bmp_fixture::TrueColour(2, 2, 24, pixels)).string();
    }
    ScriptedEngine scripted {800, 600};
    // This reference binds to a member of scripted, so it must be declared after it.
    cls3dEngine& engine = scripted.engine;
};

TEST_F(Texture2d, LoadForEditMakesAClearSingleLevel32BitTexture)
{
    cls2dTexture t;
    ASSERT_TRUE(IsTrue(t.LoadForEdit(5, 3)));
    ASSERT_NE(t.GetTexture(), nullptr);
    EXPECT_EQ(t.GetTexture()->Format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(t.GetTexture()->LevelCount(), 1u);
    EXPECT_EQ(t.GetTexture()->Pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(t.GetColorKey(), 0u);
    EXPECT_FALSE(IsTrue(t.HasEditedAlpha()));
    // A zero width is refused, and the texture from the earlier successful load is dropped as
    // well.
    EXPECT_FALSE(IsTrue(t.LoadForEdit(0, 3)));
    EXPECT_EQ(t.GetTexture(), nullptr) << "a failed load leaves the object empty";
}

TEST_F(Texture2d, EditWritesOnlyTheGivenChannels)
{
    cls2dTexture t;
    ASSERT_TRUE(IsTrue(t.LoadForEdit(4, 3)));
    ASSERT_TRUE(IsTrue(t.EditStart()));
    t.Edit({1, 2}, -1, 30, 20, 10);
    t.Edit({2, 0}, -1, -1, -1, -1);
    EXPECT_FALSE(IsTrue(t.HasEditedAlpha())) << "nothing written, no alpha edited";
    t.Edit({3, 0}, 200, -1, -1, -1);
    EXPECT_TRUE(IsTrue(t.HasEditedAlpha()));
    // Channels are written from blue to alpha. Blue 7 goes in, 300 is above 255 and ends the call,
    // so red 6 and alpha 5 are never reached and the pixel reads 7, 0, 0, 0.
    t.Edit({0, 1}, 5, 6, 300, 7);  // stops at green: blue stays written
    t.EditEnd();

    EXPECT_EQ(Pixel(t, 1, 2), (Bytes {10, 20, 30, 0}));
    EXPECT_EQ(Pixel(t, 2, 0), (Bytes {0, 0, 0, 0}));
    EXPECT_EQ(Pixel(t, 3, 0), (Bytes {0, 0, 0, 200}));
    EXPECT_EQ(Pixel(t, 0, 1), (Bytes {7, 0, 0, 0}));
}

TEST_F(Texture2d, EditOutsideTheTextureOrWithoutAnOpenEditWritesNothing)
{
    cls2dTexture t;
    ASSERT_TRUE(IsTrue(t.LoadForEdit(4, 3)));
    t.Edit({0, 0}, 1, 1, 1, 1);  // before EditStart
    ASSERT_TRUE(IsTrue(t.EditStart()));
    // Every comparison with NaN is false, so a check that only rejects x < 0 or x >= Width would
    // let it through. 1e30 and infinity do not fit an integer, so the check has to come before any
    // conversion.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The range check is on the position as given: -0.4 is outside even though it is nearer
    // to pixel 0 than to any other.
    const D3DVECTOR2 outside[] = {{4, 0},     {0, 3},     {-1, 0},    {0, -1},  {-0.4f, 0}, {0, -0.4f},
                                  {4.01f, 0}, {0, 3.01f}, {1e30f, 0}, {nan, 0}, {0, nan},   {-inf, 0}};
    // The edit is open here, so only the range check can turn these away. The upper bound is
    // exclusive: x = 4 is already outside a width of 4.
    for (const D3DVECTOR2& pos : outside)
        t.Edit(pos, 9, 9, 9, 9);
    t.EditEnd();
    t.Edit({0, 0}, 1, 1, 1, 1);  // after EditEnd
    EXPECT_EQ(Level(t), Bytes(t.GetTexture()->LevelBytes(0).size(), 0));
    EXPECT_FALSE(IsTrue(t.HasEditedAlpha()));
}

TEST_F(Texture2d, FractionalPositionsInsideTheTextureGoToThePixelThatCoversThem)
{
    cls2dTexture t;
    ASSERT_TRUE(IsTrue(t.LoadForEdit(4, 3)));
    ASSERT_TRUE(IsTrue(t.EditStart()));
    // Positions are cut down to whole pixels, not rounded: 1.6 goes to column 1 and 2.99 to row 2.
    // Negative zero is not below zero, so it counts as inside.
    const struct {
        D3DVECTOR2 pos;
        std::uint32_t x, y;
    } cases[] = {
        {{1.6f, 0.4f}, 1, 0},
        {{3.6f, 0}, 3, 0},   // Width - 0.4 lies inside the last column
        {{0, 2.99f}, 0, 2},  // and Height - 0.01 inside the last row
        {{-0.0f, 1.5f}, 0, 1},
    };
    // Each case writes its own blue value, 10 to 13, to a different pixel, so a write that lands
    // in the wrong place shows up.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        t.Edit(cases[i].pos, -1, -1, -1, std::int32_t(10 + i));
    t.EditEnd();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pixel(t, cases[i].x, cases[i].y)[0], 10 + i);
    }
}

TEST_F(Texture2d, EditStartNeedsASingleLevel32BitTextureAndNoOpenEdit)
{
    const std::string file = PictureFile("editstart.bmp");
    cls2dTexture t;
    EXPECT_FALSE(IsTrue(t.EditStart())) << "nothing loaded";
    ASSERT_TRUE(IsTrue(t.LoadFromFile(file, 0, 1, kFalse16)));
    EXPECT_FALSE(IsTrue(t.EditStart())) << "16-bit texture";
    ASSERT_TRUE(IsTrue(t.LoadFromFile(file, 0, 2, kTrue16)));
    EXPECT_FALSE(IsTrue(t.EditStart())) << "two levels";
    // One level and 32 bits meet the conditions at last; a colour key does not stand in the way of
    // an edit.
    ASSERT_TRUE(IsTrue(t.LoadFromFile(file, 0xFFFF00FF, 1, kTrue16)));
    ASSERT_TRUE(IsTrue(t.EditStart()));
    EXPECT_FALSE(IsTrue(t.EditStart())) << "an edit is open";
    // Only green is given, so the red pixel keeps its red and alpha: 0, 7, 255, 255.
    t.Edit({0, 0}, -1, -1, 7, -1);
    t.EditEnd();
    EXPECT_EQ(Pixel(t, 0, 0), (Bytes {0, 7, 255, 255})) << "the first edit stayed open";
    EXPECT_EQ(Pixel(t, 1, 1), (Bytes {0, 0, 0, 0})) << "keyed pixel";
    EXPECT_EQ(t.GetColorKey(), 0xFFFF00FFu);
}

TEST_F(Texture2d, AReloadForgetsEditedAlpha)
{
    cls2dTexture t;
    ASSERT_TRUE(IsTrue(t.LoadFromFile(PictureFile("reload.bmp"), 0, 1, kTrue16)));
    ASSERT_TRUE(IsTrue(t.EditStart()));
    // Alpha 0 is a real value, unlike -1, so it is written and marks the alpha as edited.
    t.Edit({0, 0}, 0, -1, -1, -1);
    ASSERT_TRUE(IsTrue(t.HasEditedAlpha()));
    ASSERT_TRUE(IsTrue(t.LoadFromFile(PictureFile("reload.bmp"), 0, 1, kTrue16)));
    EXPECT_FALSE(IsTrue(t.HasEditedAlpha()));
    EXPECT_EQ(Pixel(t, 0, 0), (Bytes {0, 0, 255, 255})) << "the reload has the file's pixels";
}

TEST_F(Texture2d, FailedLoadsLeaveTheObjectEmpty)
{
    cls2dTexture t;
    // A good load comes first, so the null texture below shows that the failed load released it.
    ASSERT_TRUE(IsTrue(t.LoadForEdit(2, 2)));
    // The file has the BM signature but ends after five bytes, well before a full header.
    const std::string cut = bmp_fixture::WriteFile("cut2d.bmp", Bytes {'B', 'M', 1, 2, 3}).string();
    EXPECT_FALSE(IsTrue(t.LoadFromFile(cut, 0, 1, kFalse16)));
    EXPECT_EQ(t.GetTexture(), nullptr);
    EXPECT_FALSE(IsTrue(t.LoadFromFile(cut + ".missing", 0, 1, kFalse16)));
}

TEST_F(Texture2d, StoreDataClosesAnOpenEdit)
{
    cls2dTexture t;
    ASSERT_TRUE(IsTrue(t.LoadForEdit(2, 2)));
    ASSERT_TRUE(IsTrue(t.EditStart()));
    t.StoreData();
    t.Edit({0, 0}, 1, 1, 1, 1);
    EXPECT_EQ(Pixel(t, 0, 0), (Bytes {0, 0, 0, 0})) << "no edit is open after StoreData";
    // EditStart refuses while an edit is open, so its success also shows that StoreData closed the
    // first one.
    EXPECT_TRUE(IsTrue(t.EditStart()));
}

TEST_F(Texture2d, StoreAndRestoreKeepEveryLevelsPixels)
{
    cls2dTexture edited, chain;
    ASSERT_TRUE(IsTrue(edited.LoadForEdit(3, 2)));
    ASSERT_TRUE(IsTrue(edited.EditStart()));
    edited.Edit({2, 1}, 1, 2, 3, 4);
    // A level count of 0 asks for the full chain, which for a 2 by 2 picture is two levels, 2 by 2
    // and 1 by 1.
    ASSERT_TRUE(IsTrue(chain.LoadFromFile(PictureFile("chain.bmp"), 0xFF00FF00, 0, kFalse16)));
    ASSERT_EQ(chain.GetTexture()->LevelCount(), 2u);
    // The comma makes EditEnd run before Level reads the pixels. The edit is opened again on the
    // next line, so the cleanup meets a texture with an edit still open.
    const Bytes editedBefore = (edited.EditEnd(), Level(edited));
    ASSERT_TRUE(IsTrue(edited.EditStart()));
    const Bytes chain0 = Level(chain, 0), chain1 = Level(chain, 1);

    // Cleanup saves each registered texture's pixels and releases it; RestoreObjects then builds
    // it again with the same levels, format, colour key and edited-alpha mark.
    engine.CleanupObjects();
    EXPECT_EQ(edited.GetTexture(), nullptr);
    EXPECT_EQ(chain.GetTexture(), nullptr);
    engine.RestoreObjects();

    ASSERT_NE(edited.GetTexture(), nullptr);
    ASSERT_NE(chain.GetTexture(), nullptr);
    EXPECT_EQ(Level(edited), editedBefore);
    EXPECT_TRUE(IsTrue(edited.HasEditedAlpha()));
    EXPECT_TRUE(IsTrue(edited.EditStart())) << "the restored texture has no open edit";
    EXPECT_EQ(chain.GetTexture()->LevelCount(), 2u);
    EXPECT_EQ(chain.GetTexture()->Format(), D3DFMT_A1R5G5B5);
    EXPECT_EQ(Level(chain, 0), chain0);
    EXPECT_EQ(Level(chain, 1), chain1);
    EXPECT_EQ(chain.GetColorKey(), 0xFF00FF00u);
}

TEST_F(Texture2d, ADestroyedTextureLeavesTheRegistry)
{
    auto t = std::make_unique<cls2dTexture>();
    ASSERT_TRUE(IsTrue(t->LoadForEdit(2, 2)));
    // Binding the texture to stage 0 first means its destructor has something to unbind.
    Device->SetTexture(0, t->GetTexture());
    t.reset();
    EXPECT_EQ(Device->GetTexture(0), nullptr) << "the device no longer draws from it";
    engine.CleanupObjects();  // reaches no freed object (the sanitizer build checks)
    engine.RestoreObjects();
    // A new texture must still load after the registry has lost an entry and been through a
    // cleanup and restore.
    cls2dTexture survivor;
    EXPECT_TRUE(IsTrue(survivor.LoadForEdit(1, 1)));
}

}  // namespace
