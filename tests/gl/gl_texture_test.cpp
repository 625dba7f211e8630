// Pixel tests of textures in every format, static vertex and index buffers, and
// pre-transformed screen vertices landing on exact pixels.
#include <algorithm>
#include <cstring>
#include <string>

#include "kit/gl/gl_frame.h"
#include "kit/gl/gl_textures.h"
#include "kit/gtest/fixture.h"
#include "kit/gtest/matchers.h"

namespace gfx::gltest {
namespace {

using GlTexture = testkit::RigTest<GlFrameRig>;
using testkit::PixelNear;

std::vector<TexVertex> TexturedQuad()
{
    return {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
}

// Red, green, blue and a grey in each format; texel (0, 0) is the top left.
TEST_F(GlTexture, ATexturedQuadShowsItsTexelsInEveryFormat)
{
    struct Case {
        std::int32_t format;
        std::vector<std::uint32_t> texels;
        Rgb grey;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u}, {128, 128, 128}},
        {D3DFMT_X8R8G8B8, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00808080u}, {128, 128, 128}},
        {D3DFMT_R5G6B5, {0xF800u, 0x07E0u, 0x001Fu, 0x7BEFu}, {123, 125, 123}},
        {D3DFMT_A1R5G5B5, {0xFC00u, 0x83E0u, 0x801Fu, 0xBDEFu}, {123, 123, 123}},
        {D3DFMT_X1R5G5B5, {0x7C00u, 0x03E0u, 0x001Fu, 0x3DEFu}, {123, 123, 123}},
        {D3DFMT_A4R4G4B4, {0xFF00u, 0xF0F0u, 0xF00Fu, 0xF888u}, {136, 136, 136}},
    };
    Open();
    Unlit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::unique_ptr<Texture> texture = MakeTexture(*device, c.format, 2, c.texels);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(device->SetTexture(0, texture.get()));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        Draw(kTexVertexFormat, D3DPT_TRIANGLESTRIP, TexturedQuad(), 2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(16, 16), {255, 0, 0}, 1));
        EXPECT_TRUE(PixelNear(Pixel(48, 16), {0, 255, 0}, 1));
        EXPECT_TRUE(PixelNear(Pixel(16, 48), {0, 0, 255}, 1));
        EXPECT_TRUE(PixelNear(Pixel(48, 48), c.grey, 2));
        ASSERT_TRUE(device->SetTexture(0, nullptr));
    }
}

// Alpha taken from the texture over a transparent red vertex colour: an X8 texture is
// opaque whatever its top byte says, and with no texture set a texture argument reads
// white, so the colour modulates to the vertex's red and the alpha is one.
TEST_F(GlTexture, TextureAlphaBlendsAndIsOneWithoutAnAlphaChannel)
{
    struct ColorTexVertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };
    struct Case {
        std::int32_t format;  // 0: no texture
        Rgb expected;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0, 0, 255}},  // alpha 0: the background shows
        {D3DFMT_X8R8G8B8, {255, 0, 0}},
        {0, {255, 0, 0}},
    };
    Open();
    Unlit();
    ASSERT_TRUE(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    const D3DCOLOR clearRed = 0x00FF0000u;
    const std::vector<ColorTexVertex> quad = {{-1, 1, 0.5f, clearRed, 0, 0},
                                              {1, 1, 0.5f, clearRed, 1, 0},
                                              {-1, -1, 0.5f, clearRed, 0, 1},
                                              {1, -1, 0.5f, clearRed, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::unique_ptr<Texture> texture;
        if (c.format != 0) {
            texture = MakeTexture(*device, c.format, 1, {0x00FF0000u});
            ASSERT_NE(texture, nullptr);
        }
        ASSERT_TRUE(device->SetTexture(0, texture.get()));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0));
        Draw(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPT_TRIANGLESTRIP, quad, 2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), c.expected, 1));
        ASSERT_TRUE(device->SetTexture(0, nullptr));
    }
}

// The texture's alpha alone, over vertices without colours: unlit they are opaque white
// (the renderer then reads the texture times that white), lit they carry the material's
// alpha, here none, which the texture's alpha must not be multiplied by. The texel is
// half transparent red over blue.
TEST_F(GlTexture, ATextureSelectedAloneKeepsItsAlphaOverWhiteAndOverLitVertices)
{
    struct LitTexVertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    const std::vector<LitTexVertex> quad = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                                            {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                            {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                                            {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    D3DMATERIAL8 clear {};
    clear.Emissive = {1.0f, 1.0f, 1.0f, 1.0f};  // lit white, but with no alpha
    Open();
    Unlit();
    ASSERT_TRUE(device->SetMaterial(clear));
    ASSERT_TRUE(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    ASSERT_TRUE(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    std::unique_ptr<Texture> texture = MakeTexture(*device, D3DFMT_A8R8G8B8, 1, {0x80FF0000u});
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(device->SetTexture(0, texture.get()));
    const Rgb halfRedOverBlue {128, 0, 127};
    for (const bool lit : {false, true, false}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        ASSERT_TRUE(device->SetRenderState(D3DRS_LIGHTING, lit ? 1 : 0));
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0));
        Draw(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPT_TRIANGLESTRIP, quad, 2);
        Read();
        EXPECT_TRUE(PixelNear(Pixel(32, 32), halfRedOverBlue, 1));
    }
    ASSERT_TRUE(device->SetTexture(0, nullptr));
}

// Indices start at the base vertex; a buffer written again draws its new contents.
TEST_F(GlTexture, IndexedDrawsFromBuffersFollowTheBaseVertexAndNewContents)
{
    Open();
    Unlit();
    std::unique_ptr<VertexBuffer> vertices =
        device->CreateVertexBuffer(8 * sizeof(ColorVertex), 0, kColorVertexFormat, D3DPOOL_MANAGED);
    std::unique_ptr<IndexBuffer> indices = device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    auto fill = [&](D3DCOLOR first, D3DCOLOR second) {
        const ColorVertex quads[8] = {
            {-1, 1, 0.5f, first},  {1, 1, 0.5f, first},  {-1, -1, 0.5f, first},  {1, -1, 0.5f, first},
            {-1, 1, 0.5f, second}, {1, 1, 0.5f, second}, {-1, -1, 0.5f, second}, {1, -1, 0.5f, second},
        };
        std::uint8_t* bytes = nullptr;
        ASSERT_TRUE(vertices->Lock(0, 0, bytes));
        std::memcpy(bytes, quads, sizeof(quads));
        ASSERT_TRUE(vertices->Unlock());
    };
    fill(0xFFFF0000u, 0xFF00FF00u);
    const std::uint16_t list[6] = {0, 1, 2, 2, 1, 3};
    std::uint8_t* bytes = nullptr;
    ASSERT_TRUE(indices->Lock(0, 0, bytes));
    std::memcpy(bytes, list, sizeof(list));
    ASSERT_TRUE(indices->Unlock());

    ASSERT_TRUE(device->SetVertexShader(kColorVertexFormat));
    ASSERT_TRUE(device->SetStreamSource(0, vertices.get(), sizeof(ColorVertex)));
    ASSERT_TRUE(device->SetIndices(indices.get(), 4));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2));
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {0, 255, 0}, 0));

    fill(0xFFFF0000u, 0xFF0000FFu);
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    ASSERT_TRUE(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2));
    ASSERT_TRUE(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1));  // the first red triangle
    Read();
    EXPECT_TRUE(PixelNear(Pixel(8, 8), {255, 0, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(56, 56), {0, 0, 255}, 0));
}

// Screen vertices are pixels: a rectangle from (10, 5) to (20, 15) covers columns 10..19
// and rows 5..14, unlit, unfogged and unclipped whatever the 3D states say.
TEST_F(GlTexture, ScreenVerticesLandOnExactPixels)
{
    Open();
    ASSERT_TRUE(device->SetRenderState(D3DRS_FOGENABLE, 1));
    ASSERT_TRUE(device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR));
    ASSERT_TRUE(device->SetClipPlane(0, D3DPLANE {-1.0f, 0.0f, 0.0f, -1000.0f}));  // would cut everything
    ASSERT_TRUE(device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    const D3DCOLOR c = 0xFF20C040u;
    Draw(kScreenVertexFormat, D3DPT_TRIANGLESTRIP,
         std::vector<ScreenVertex> {
             {10, 5, 0, 1, c, 0, 0}, {20, 5, 0, 1, c, 0, 0}, {10, 15, 0, 1, c, 0, 0}, {20, 15, 0, 1, c, 0, 0}},
         2);
    Read();
    int covered = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            covered += inside ? 1 : 0;
            EXPECT_TRUE(PixelNear(Pixel(x, y), inside ? Rgb {0x20, 0xC0, 0x40} : Rgb {0, 0, 0}, 0)) << x << ", " << y;
        }
    }
    EXPECT_EQ(covered, 100);
}

// A 4 × 4 texture over the 4 × 4 pixels it covers, the usual way (corners half a pixel
// off): each pixel shows its own texel, and a 3D draw afterwards is transformed again.
TEST_F(GlTexture, ScreenTexelsMapOneToOneAndThe3dTransformComesBack)
{
    Open();
    Unlit();
    std::vector<std::uint32_t> texels(16);
    for (std::uint32_t i = 0; i < 16; ++i) {
        texels[i] = 0xFF000000u | (i * 16u) << 16 | (255u - i * 16u);
    }
    std::unique_ptr<Texture> texture = MakeTexture(*device, D3DFMT_A8R8G8B8, 4, texels);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(device->SetTexture(0, texture.get()));
    ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
    const D3DCOLOR white = 0xFFFFFFFFu;
    Draw(kScreenVertexFormat, D3DPT_TRIANGLESTRIP,
         std::vector<ScreenVertex> {{-0.5f, -0.5f, 0, 1, white, 0, 0},
                                    {3.5f, -0.5f, 0, 1, white, 1, 0},
                                    {-0.5f, 3.5f, 0, 1, white, 0, 1},
                                    {3.5f, 3.5f, 0, 1, white, 1, 1}},
         2);
    ASSERT_TRUE(device->SetTexture(0, nullptr));
    DrawRect(0, -1, 1, 0, 0.5f, 0xFF00FF00u);  // the lower right quarter
    Read();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_TRUE(PixelNear(Pixel(x, y), RgbOf(texels[std::size_t(y * 4 + x)]), 0)) << x << ", " << y;
        }
    }
    EXPECT_TRUE(PixelNear(Pixel(48, 48), {0, 255, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(16, 48), {0, 0, 0}, 0));
    EXPECT_TRUE(PixelNear(Pixel(48, 16), {0, 0, 0}, 0));
}

}  // namespace
}  // namespace gfx::gltest

namespace gfx::gltest {
namespace {

TEST(SoftwareRenderer, NamedByTheRendererString)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        // Mesa's CPU renderers
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"LLVMPIPE", true},
        // hardware, and a guest's pass-through to the host's hardware
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl::IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

// Anisotropic filtering as the ride asks for it, with the most the adapter says it offers:
// on a software renderer GL gets the cap and one line on standard error says so; on
// hardware it gets what was asked.
TEST_F(GlTexture, AnisotropyIsCappedOnASoftwareRendererAndSaidOnce)
{
    Open();
    Unlit();
    const gl::GlFeatures& features = renderer->Features();
    if (!features.anisotropy)
        GTEST_SKIP() << "no anisotropic filtering here";
    std::unique_ptr<Texture> texture =
        MakeTexture(*device, D3DFMT_X8R8G8B8, 2, {0xFF0000u, 0xFF0000u, 0xFF0000u, 0xFF0000u});
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(device->SetTexture(0, texture.get()));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC));
    ASSERT_TRUE(device->SetTextureStageState(0, D3DTSS_MAXANISOTROPY, std::uint32_t(features.driverMaxAnisotropy)));

    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        Draw(kTexVertexFormat, D3DPT_TRIANGLESTRIP, TexturedQuad(), 2);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    GLfloat used = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &used);
    Read();
    EXPECT_TRUE(PixelNear(Pixel(32, 32), {255, 0, 0}, 1)) << "the quad is drawn";

    if (!features.softwareRenderer) {
        EXPECT_EQ(used, features.driverMaxAnisotropy) << features.renderer;
        EXPECT_EQ(said, "");
        return;
    }
    EXPECT_EQ(used, gl::kSoftwareMaxAnisotropy) << features.renderer;
    EXPECT_LT(features.maxAnisotropy, features.driverMaxAnisotropy);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("anisotropic filtering is limited to 1x"), std::string::npos) << said;
    EXPECT_NE(said.find(features.renderer), std::string::npos) << said;
}

}  // namespace
}  // namespace gfx::gltest
