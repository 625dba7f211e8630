// 2D text objects on the scripted adapter: alignment flags, font making with and without
// a device, the registry passes of a reset, and what the draws leave behind.
#include <gtest/gtest.h>

#include <memory>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/device/scripted_adapter.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "ui/cls2dText.h"

namespace {

// Runs 2D text objects against a cls3dEngine whose graphics adapters come from a script, so each
// test can inspect the recorded draws instead of a screen. A text enters the engine's registry
// when it is constructed and leaves it when it is destroyed, with or without a device. Start
// creates the device, and its order against the text matters: a text made afterwards has a default
// font at once, while one made before stays without a font. DrawsOf then counts the draw calls
// that a single Render adds.
constexpr DisplayMode k800 {800, 600, D3DFMT_X8R8G8B8};
// A size other than k800, so that the second SetRes in the reset test is a real change of mode.
constexpr DisplayMode k1024 {1024, 768, D3DFMT_X8R8G8B8};

struct Text2d : ::testing::Test {
    // The adapter and its source must be in place before Start, because Initialize is what looks
    // for adapters.
    Text2d()
    {
        script->adapters.push_back(testkit::AdapterScript::TypicalAdapter());
        // The lambda holds its own shared pointer to the script, so the script lives as long as
        // the engine keeps the source.
        engine.UseAdapterSource([s = script] { return std::make_unique<testkit::ScriptedAdapterSource>(s); });
    }
    // SetRes is only tried once Initialize has succeeded, so a false result covers either step.
    bool Start() { return IsTrue(engine.Initialize(nullptr)) && IsTrue(engine.SetRes(&k800, 0, kFalse16)); }
    // Dereferences the script's last renderer without a check, so a test has to call Start before
    // it gets here.
    gfx::NullRenderer& renderer() { return *script->lastRenderer; }
    std::uint64_t DrawsOf(cls2dText& text, std::string_view str)
    {
        // Text is drawn inside a scene, as the run loop draws it.
        const bool inScene = Device != nullptr && Device->BeginScene();
        // The count is a difference, so draws made earlier in the same test do not disturb it.
        const std::uint64_t before = renderer().drawCount;
        text.Render(str);
        const std::uint64_t made = renderer().drawCount - before;
        // EndScene is paired only with a BeginScene that succeeded.
        if (inScene)
            Device->EndScene();
        return made;
    }

    // Declared before the engine, so it is destroyed after it.
    std::shared_ptr<testkit::AdapterScript> script = std::make_shared<testkit::AdapterScript>();
    cls3dEngine engine;
};

// ---- state that needs no device ----

TEST_F(Text2d, FormatCombinesTheAlignments)
{
    // Horizontal 1 and 2 give bits 1 and 2, vertical 1 and 2 give bits 4 and 8, and the two are
    // added: 1, 2 gives 1 + 8 = 9. A value outside 0 to 2 acts like 2 on its axis, so 7, 9 and -1,
    // -1 both give 2 + 8 = 10.
    const struct {
        std::int32_t h, v;
        std::uint32_t flags;
    } cases[] = {
        {0, 0, 0}, {1, 1, 5}, {2, 0, 2}, {7, 9, 10}, {-1, -1, 10}, {0, 1, 4}, {1, 2, 9},
    };
    cls2dText text;
    for (const auto& c : cases) {
        text.SetFormat(c.h, c.v);
        EXPECT_EQ(text.TextFormat, c.flags) << c.h << ", " << c.v;
    }
}

TEST_F(Text2d, StartsLeftTopOpaqueBlackAndRegisteredAsText)
{
    cls2dText text;
    EXPECT_EQ(text.TextFormat, 0u);
    // Alpha is in the top byte: FF is opaque, and the three zero bytes below it are black.
    EXPECT_EQ(text.TextColour, 0xFF000000u);
    ASSERT_EQ(engine.RegistryCount(), 1);
    EXPECT_EQ(engine.Registry[0].Object, &text);
    EXPECT_EQ(engine.Registry[0].Type, kRegistryText);
}

TEST_F(Text2d, DestructionLeavesTheRegistry)
{
    {
        // The inner scope destroys the text before the registry is counted.
        cls2dText text;
    }
    EXPECT_EQ(engine.RegistryCount(), 0);
}

TEST_F(Text2d, WithoutADeviceNoFontIsMadeAndRenderDrawsNothing)
{
    cls2dText text;
    text.SetFont("Arial", 20, kTrue16, kFalse16, kFalse16);
    EXPECT_EQ(text.FontHandle, nullptr);
    EXPECT_EQ(text.TextFont, nullptr);
    text.Render("Hello");  // must neither crash nor draw (there is nothing to draw on)

    // The text already exists when the device arrives, and the font asked for earlier is not made
    // afterwards.
    ASSERT_TRUE(Start());
    EXPECT_EQ(DrawsOf(text, "Hello"), 0u) << "the font made before the device stays absent";
}

// ---- fonts on a device ----

TEST_F(Text2d, ArialResolvesToLiberationSansAndBoldToTheBoldFace)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    ASSERT_NE(text.FontHandle, nullptr) << "the default font, made on the device";
    text.SetFont("Arial", 20, kFalse16, kFalse16, kFalse16);
    ASSERT_NE(text.FontHandle, nullptr);
    EXPECT_EQ(text.FontHandle->FamilyName(), "Liberation Sans");
    EXPECT_EQ(text.FontHandle->Weight(), 400);
    EXPECT_EQ(text.FontHandle->CellHeight(), 20);

    text.SetFont("Arial", 20, kTrue16, kTrue16, kTrue16);
    ASSERT_NE(text.FontHandle, nullptr);
    EXPECT_EQ(text.FontHandle->Weight(), 700);
    // Searches for a part of the style name, since an italic bold face may carry more words than
    // Bold.
    EXPECT_NE(text.FontHandle->StyleName().find("Bold"), std::string::npos) << text.FontHandle->StyleName();
    EXPECT_TRUE(text.FontHandle->Italic());
    EXPECT_TRUE(text.FontHandle->Underline());
}

TEST_F(Text2d, UnknownFaceFallsBackToADefaultFace)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    text.SetFont("No Such Face Anywhere", 16, kFalse16, kFalse16, kFalse16);
    ASSERT_NE(text.FontHandle, nullptr);
    EXPECT_NE(text.TextFont, nullptr);
    EXPECT_FALSE(text.FontHandle->FamilyName().empty());
}

TEST_F(Text2d, SecondSetFontReplacesTheFirstFont)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    text.SetFont("Arial", 20, kFalse16, kFalse16, kFalse16);
    text.SetFont("Arial", 12, kTrue16, kFalse16, kFalse16);
    ASSERT_NE(text.FontHandle, nullptr);
    EXPECT_EQ(text.FontHandle->Height(), 12) << "the object holds the last font only";
    // Compares addresses: a drawing font still tied to the replaced 20 pixel font would fail here
    // even if both had the same size.
    EXPECT_EQ(&text.TextFont->Font(), text.FontHandle.get()) << "the drawing font is made from the new one";
}

// ---- drawing ----

TEST_F(Text2d, RenderDrawsOneBatchAndPutsTheStatesBack)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    text.SetFont("Arial", 20, kFalse16, kFalse16, kFalse16);
    text.SetPosition(10, 10, 300, 40);
    gfx::Device& device = *Device;
    // A copy, so it keeps the values from before the draw while the device moves on.
    const gfx::DeviceState before = device.State();

    // Stops the test when nothing was drawn, because back() on an empty list is undefined.
    ASSERT_EQ(DrawsOf(text, "Hello"), 1u);
    const gfx::NullRenderer::DrawRecord& draw = renderer().draws.back();
    EXPECT_EQ(draw.state.vertexFormat, kScreenVertexFormat);
    EXPECT_EQ(draw.state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(draw.state.renderStates[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(draw.state.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(draw.state.textures[0], &text.TextFont->Atlas());
    // Hello has five letters, each a quad of two triangles, so the single batch holds 10
    // primitives.
    EXPECT_EQ(draw.call.primitiveCount, 2u * 5u) << "two triangles a letter";

    EXPECT_EQ(device.State().renderStates, before.renderStates);
    EXPECT_EQ(device.State().stageStates, before.stageStates);
    EXPECT_EQ(device.State().textures[0], before.textures[0]);
}

TEST_F(Text2d, NothingToDrawMakesNoDrawCall)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    text.SetPosition(0, 0, 100, 20);
    EXPECT_EQ(DrawsOf(text, ""), 0u);
    EXPECT_EQ(DrawsOf(text, "   "), 0u) << "spaces have no ink";
    EXPECT_EQ(DrawsOf(text, "\xff\xfe"), 0u) << "bytes that are not UTF-8 are skipped";
    // Set last, so that the zero counts above come from the strings and not from the rectangle.
    text.SetPosition(0, 0, 0, 0);
    EXPECT_EQ(DrawsOf(text, "Hello"), 0u) << "clipped away by an empty rectangle";
}

TEST_F(Text2d, ResetRestoresTheFontWithoutANewSetFont)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    text.SetFont("Arial", 20, kTrue16, kFalse16, kFalse16);
    text.SetPosition(5, 5, 200, 30);
    text.SetFormat(1, 1);
    // Kept only to compare identity; the text still owns the font.
    const gfx::fonts::GdiFont* kept = text.FontHandle.get();

    // The two passes are first run by hand to see the state between them, then SetRes runs a whole
    // reset.
    engine.CleanupObjects();
    EXPECT_EQ(text.TextFont, nullptr) << "the drawing font goes before a reset";
    EXPECT_EQ(text.FontHandle.get(), kept) << "the GDI font stays";
    engine.RestoreObjects();
    ASSERT_NE(text.TextFont, nullptr);

    ASSERT_TRUE(IsTrue(engine.SetRes(&k1024, 0, kFalse16)));
    EXPECT_EQ(text.FontHandle.get(), kept);
    ASSERT_NE(text.TextFont, nullptr);
    EXPECT_EQ(&text.TextFont->Font(), kept);
    EXPECT_EQ(text.TextFormat, 5u);
    EXPECT_EQ(DrawsOf(text, "Hi"), 1u);
}

// ---- layout ----

TEST_F(Text2d, MeasureCountsLinesAndDecodesLatin1)
{
    ASSERT_TRUE(Start());
    cls2dText text;
    text.SetFont("Arial", 20, kFalse16, kFalse16, kFalse16);
    gfx::d3dx::D3DXFont& font = *text.TextFont;
    EXPECT_EQ(font.MeasureText("Hello").height, 20);
    EXPECT_EQ(font.MeasureText("Hello\nWorld").height, 40);
    EXPECT_GT(font.MeasureText("Hello").width, 30);
    EXPECT_EQ(font.MeasureText("").width, 0);
    EXPECT_EQ(font.MeasureText("\xc3\xa9").width, font.MeasureText("e").width) << "U+00E9 is as wide as e";
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, the b would become part of the escape.
    EXPECT_EQ(font.MeasureText("a\xc3"
                               "b")
                  .width,
              font.MeasureText("ab").width)
        << "a cut sequence is skipped";
    // C0 AF is a two-byte spelling of the slash, which UTF-8 allows only as the single byte 2F.
    EXPECT_EQ(font.MeasureText("a\xc0\xafz").width, font.MeasureText("az").width) << "an overlong form is skipped";
}

}  // namespace
