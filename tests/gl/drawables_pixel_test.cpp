// Meshes on the real OpenGL device: a textured subset shows its texture, in a
// blended "_a" subset the texels that matched the colour key let the background through,
// and meshes without materials are drawn in the default white.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "drawables/cls3dObject.h"
#include "drawables/texture_table.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "kit/gl/gl_window.h"
#include "kit/gtest/matchers.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/bmp_fixture.h"
#include "platform/gfx/device/device.h"

namespace {

// Two quads facing the camera at z = 5: the left one textured "red.bmp", the right one
// "_akeyed.bmp" (blended, alpha from the texture).
const char* kTwoQuads = R"(xof 0303txt 0032
Mesh Quads {
  8;
  -2.0;-1.0;5.0;, -2.0;1.0;5.0;, -0.1;-1.0;5.0;, -0.1;1.0;5.0;,
  0.1;-1.0;5.0;, 0.1;1.0;5.0;, 2.0;-1.0;5.0;, 2.0;1.0;5.0;;
  4;
  3;0,1,2;, 3;2,1,3;, 3;4,5,6;, 3;6,5,7;;
  MeshNormals {
    1;
    0.0;0.0;-1.0;;
    4;
    3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;;
  }
  MeshTextureCoords {
    8;
    0.0;1.0;, 0.0;0.0;, 1.0;1.0;, 1.0;0.0;,
    0.0;1.0;, 0.0;0.0;, 1.0;1.0;, 1.0;0.0;;
  }
  MeshMaterialList {
    2;
    4;
    0,
    0,
    1,
    1;;
    Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "red.bmp"; } }
    Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "_akeyed.bmp"; } }
  }
}
)";

// Three quads at z = 5 in two meshes, their materials defined at file level (the blue one
// first) and named by the meshes in the other order: the left quad names "red.bmp", the
// middle one "blue.bmp", the right one, in a mesh of its own, "red.bmp" again.
const char* kNamedMaterials = R"(xof 0303txt 0032
Material Roof_Mat {
  1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;
  TextureFilename { "blue.bmp"; }
}
Material Plain_Red {
  1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;
  TextureFilename { "red.bmp"; }
}
Frame Houses {
  Mesh Pair {
    8;
    -2.0;-1.0;5.0;, -2.0;1.0;5.0;, -0.8;-1.0;5.0;, -0.8;1.0;5.0;,
    -0.6;-1.0;5.0;, -0.6;1.0;5.0;, 0.6;-1.0;5.0;, 0.6;1.0;5.0;;
    2;
    4;0,1,3,2;, 4;4,5,7,6;;
    MeshMaterialList { 2; 2; 0, 1;; { Plain_Red } { Roof_Mat } }
  }
  Mesh Single {
    4;
    0.8;-1.0;5.0;, 0.8;1.0;5.0;, 2.0;-1.0;5.0;, 2.0;1.0;5.0;;
    1;
    4;0,1,3,2;;
    MeshMaterialList { 1; 1; 0;; { Plain_Red } }
  }
}
)";

// A city block as a modelling tool may leave it: a wall mesh with no material list beside
// a textured one ("red.bmp"), and a roof mesh with an empty list, all at z = 5.
const char* kBlockWithoutMaterials = R"(xof 0303txt 0032
Frame Block {
  Mesh Wall {
    4;
    -2.0;-1.0;5.0;, -2.0;1.0;5.0;, -0.8;-1.0;5.0;, -0.8;1.0;5.0;;
    1;
    4;0,1,3,2;;
  }
  Mesh Door {
    4;
    -0.6;-1.0;5.0;, -0.6;1.0;5.0;, 0.6;-1.0;5.0;, 0.6;1.0;5.0;;
    1;
    4;0,1,3,2;;
    MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;1.0;, 1.0;0.0;; }
    MeshMaterialList {
      1; 1; 0;;
      Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "red.bmp"; } }
    }
  }
  Mesh Roof {
    4;
    0.8;-1.0;5.0;, 0.8;1.0;5.0;, 2.0;-1.0;5.0;, 2.0;1.0;5.0;;
    1;
    4;0,1,3,2;;
    MeshMaterialList { 0; 0;; }
  }
}
)";

// The wall alone, without a material list.
const char* kWallWithoutMaterials = R"(xof 0303txt 0032
Mesh Wall {
  4;
  -2.0;-1.0;5.0;, -2.0;1.0;5.0;, 2.0;-1.0;5.0;, 2.0;1.0;5.0;;
  1;
  4;0,1,3,2;;
}
)";

constexpr std::uint32_t kKey = 0xFFFF00FF;  // magenta
constexpr std::uint32_t kBackground = 0xFF203040;

// Where a point of the quads' plane z = 5 lands in the 640 × 480 frame (field of view
// a quarter turn halved, aspect 1, as the engine's projection has it).
std::pair<int, int> ScreenOf(float x, float y)
{
    const float scale = 5.0f * std::tan(3.14159265f / 8.0f);
    return {int((x / scale + 1.0f) * 320.0f), int((1.0f - y / scale) * 240.0f)};
}

class MeshOnGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.Open("meshes", 640, 480, false);
        ASSERT_TRUE(IsTrue(engine.Initialize(window.Get())));
        DisplayMode mode {640, 480, D3DFMT_X8R8G8B8};
        ASSERT_TRUE(IsTrue(engine.SetRes(&mode, 0, kTrue16)));
        TextureTable.Clear();
    }
    void TearDown() override
    {
        TextureTable.Clear();
        engine.Cleanup();
        window.Close();
    }

    std::filesystem::path WriteBmp(const char* name, const std::vector<std::uint32_t>& pixels)
    {
        const bmp_fixture::Bytes bytes = bmp_fixture::TrueColour(2, 2, 24, pixels);
        std::filesystem::path path = dir / name;
        testkit::WriteBytes(path, bytes);
        return path;
    }

    // A 2 × 2 texture from `pixels` into slot `slot` of the texture table.
    void LoadTexture(int slot, const char* name, const std::vector<std::uint32_t>& pixels, std::uint32_t key = 0)
    {
        TextureTable.Names[slot] = name;
        TextureTable.Textures[slot] = LoadTextureFile(WriteBmp(name, pixels).string(), key, 1, kFalse16);
        ASSERT_NE(TextureTable.Textures[slot], nullptr) << name;
    }

    // The mesh of `text` loaded, optimised and drawn on the background with the depth test;
    // the frame's pixels, 0xRRGGBB, by place in the meshes' plane.
    std::function<std::uint32_t(float, float)> DrawMesh(const char* text)
    {
        testkit::WriteText(dir / "mesh.x", text);
        cls3dObject mesh;
        if (!IsTrue(mesh.LoadFromFile((dir / "mesh.x").string(), 1)))
            return nullptr;
        mesh.optimize();
        engine.RenderStart(MakeVector2(0, 0), MakeVector2(0, 0));
        engine.RenderClear(kTrue16, kBackground, kTrue16, kFalse16);
        engine.SetZState(kTrue16, kTrue16);
        mesh.Render();
        engine.RenderEnd();
        auto pixels = std::make_shared<std::vector<std::uint32_t>>();
        int width = 0, height = 0;
        const bool read = Device->ReadBackBuffer(*pixels, width, height);
        engine.RenderShow();
        if (!read)
            return nullptr;
        return [pixels, width](float x, float y) {
            auto [sx, sy] = ScreenOf(x, y);
            return (*pixels)[size_t(sy) * size_t(width) + size_t(sx)] & 0xFFFFFF;
        };
    }

    gfx::gltest::GlWindow window;
    cls3dEngine engine;
    TempDir dir;
};

// Linear filtering may mix a little of the neighbouring texel in.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected)
{
    return testkit::PixelNear(actual, testkit::RgbOf(expected), 16);
}

}  // namespace

TEST_F(MeshOnGl, TexturedSubsetShowsItsTextureAndKeyedTexelsAreTransparent)
{
    LoadTexture(0, "red.bmp", {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
    // Left column keyed out, right column blue.
    LoadTexture(1, "_akeyed.bmp", {kKey, 0xFF0000FF, kKey, 0xFF0000FF}, kKey);
    const auto at = DrawMesh(kTwoQuads);
    ASSERT_TRUE(at);

    EXPECT_TRUE(Near(at(-1.0f, 0.0f), 0xFF0000u)) << "the textured subset, lit to full by its emissive 20";
    EXPECT_TRUE(Near(at(0.0f, 0.0f), kBackground)) << "between the quads";
    EXPECT_TRUE(Near(at(1.5f, 0.0f), 0x0000FFu)) << "the kept texel of the keyed texture";
    EXPECT_TRUE(Near(at(0.55f, 0.0f), kBackground)) << "the keyed texel lets the background through";
}

TEST_F(MeshOnGl, MaterialsNamedByTheMeshesDrawOnTheirOwnFaces)
{
    LoadTexture(0, "blue.bmp", {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
    LoadTexture(1, "red.bmp", {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
    const auto at = DrawMesh(kNamedMaterials);
    ASSERT_TRUE(at);

    EXPECT_TRUE(Near(at(-1.4f, 0.0f), 0xFF0000u)) << "the left quad names Plain_Red";
    EXPECT_TRUE(Near(at(0.0f, 0.0f), 0x0000FFu)) << "the middle quad names Roof_Mat";
    EXPECT_TRUE(Near(at(1.4f, 0.0f), 0xFF0000u)) << "the other mesh's quad names Plain_Red";
    EXPECT_TRUE(Near(at(-0.7f, 0.0f), kBackground)) << "between the quads";
}

// The default white of a mesh without materials, untextured, is lit by its emissive half
// of the diffuse (no lights are on): a mid grey, never the clear colour.
TEST_F(MeshOnGl, MeshesWithoutAMaterialListAreDrawnInTheDefaultWhite)
{
    constexpr std::uint32_t kHalfWhite = 0x808080;
    {
        SCOPED_TRACE("a mesh alone");
        const auto at = DrawMesh(kWallWithoutMaterials);
        ASSERT_TRUE(at) << "the mesh did not load";
        EXPECT_TRUE(Near(at(-1.5f, 0.0f), kHalfWhite));
        EXPECT_TRUE(Near(at(1.5f, 0.0f), kHalfWhite));
        EXPECT_TRUE(Near(at(0.0f, 1.5f), kBackground)) << "above the wall";
    }
    {
        SCOPED_TRACE("merged with a mesh that has materials");
        LoadTexture(0, "red.bmp", {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
        const auto at = DrawMesh(kBlockWithoutMaterials);
        ASSERT_TRUE(at) << "the mesh did not load";
        EXPECT_TRUE(Near(at(-1.4f, 0.0f), kHalfWhite)) << "the wall, without a list";
        EXPECT_TRUE(Near(at(0.0f, 0.0f), 0xFF0000u)) << "the door, textured";
        EXPECT_TRUE(Near(at(1.4f, 0.0f), kHalfWhite)) << "the roof, with an empty list";
        EXPECT_TRUE(Near(at(-0.7f, 0.0f), kBackground)) << "between the meshes";
    }
}
