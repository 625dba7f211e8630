// The glyph atlas of a D3DXFont: one A8R8G8B8 texture packed shelf by shelf, each glyph
// rasterised when a text first meets it (a font is made for a few lines of a few dozen
// letters, and every font of the ride is made while it starts).
#include "platform/gfx/d3dx/d3dx_font.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace gfx::d3dx {
namespace {

constexpr int kPadding = 1;  // keeps neighbouring glyphs out of each other's samples
constexpr int kMinAtlasSize = 128;
constexpr int kMaxAtlasSize = 4096;
constexpr int kLatinGlyphs = (126 - 32 + 1) + (0xFF - 0xA0 + 1);
constexpr std::uint32_t kClearTexel = 0x00FFFFFFu;  // white, fully transparent

// Room for every printable Latin-1 glyph and as many others again, in a square power of two.
int AtlasSizeFor(const fonts::GdiFont& font)
{
    const double cell = double(font.CellHeight() + 2 * kPadding);
    const double side = std::sqrt(2.0 * kLatinGlyphs * cell * cell);
    int size = kMinAtlasSize;
    while (size < side && size < kMaxAtlasSize)
        size *= 2;
    return size;
}

}  // namespace

std::unique_ptr<D3DXFont> D3DXFont::Create(Device& device, const fonts::GdiFont& font)
{
    return std::unique_ptr<D3DXFont>(new D3DXFont(device, font, AtlasSizeFor(font)));
}

D3DXFont::D3DXFont(Device& device, const fonts::GdiFont& font, int size)
    : m_font(&font), m_device(&device), m_size(size)
{ }

// The atlas is made when the font first draws or measures a text: a font replaced before
// it draws (a text's default one) never makes its megabyte of texture. Its first cell is a
// solid block the underline is drawn with.
bool D3DXFont::MakeAtlas()
{
    if (m_atlas)
        return true;
    if (m_atlasRefused)
        return false;
    m_atlas =
        m_device->CreateTexture(std::uint32_t(m_size), std::uint32_t(m_size), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    LockedRect locked;
    if (!m_atlas || !m_atlas->LockRect(0, locked)) {
        m_atlas.reset();
        m_atlasRefused = true;
        return false;
    }
    for (int y = 0; y < m_size; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                     std::ptrdiff_t(y) * locked.Pitch);
        std::fill(row, row + m_size, kClearTexel);
    }
    m_atlas->UnlockRect(0);
    fonts::GlyphBitmap solid;
    solid.width = solid.height = 3;
    solid.coverage.assign(9, 0xFF);
    int x = 0, y = 0;
    if (Place(solid.width, solid.height, x, y) && Blit(solid, x, y))
        m_solid = Glyph {x, y, 3, 3, 0, 0, 0};
    return true;
}

const D3DXFont::Glyph* D3DXFont::Find(char32_t codePoint)
{
    if (codePoint < kDirectGlyphs) {
        const std::size_t c = codePoint;
        if (m_directKnown[c])
            return &m_direct[c];
        if (m_directMissing[c] || !Render(codePoint, m_direct[c])) {
            m_directMissing[c] = true;
            return nullptr;
        }
        m_directKnown[c] = true;
        return &m_direct[c];
    }
    if (const auto known = m_glyphs.find(codePoint); known != m_glyphs.end())
        return &known->second;
    Glyph glyph;
    if (m_missing.contains(codePoint) || !Render(codePoint, glyph)) {
        m_missing.insert(codePoint);
        return nullptr;
    }
    return &m_glyphs.emplace(codePoint, glyph).first->second;
}

bool D3DXFont::Render(char32_t codePoint, Glyph& glyph)
{
    if (!MakeAtlas())
        return false;
    fonts::GlyphBitmap& bitmap = m_bitmap;
    int x = 0, y = 0;
    if (!m_font->RenderGlyph(codePoint, bitmap) || !Place(bitmap.width, bitmap.height, x, y) || !Blit(bitmap, x, y))
        return false;
    glyph = Glyph {x, y, bitmap.width, bitmap.height, bitmap.left, bitmap.top, bitmap.advance};
    return true;
}

// Shelf packing: left to right, a new shelf below the tallest glyph of the last one.
bool D3DXFont::Place(int width, int height, int& x, int& y)
{
    const int w = width + kPadding, h = height + kPadding;
    if (w > m_size || h > m_size)
        return false;
    if (m_shelfX + w > m_size) {
        m_shelfY += m_shelfHeight;
        m_shelfX = 0;
        m_shelfHeight = 0;
    }
    if (m_shelfY + h > m_size)
        return false;
    x = m_shelfX;
    y = m_shelfY;
    m_shelfX += w;
    m_shelfHeight = std::max(m_shelfHeight, h);
    return true;
}

bool D3DXFont::Blit(const fonts::GlyphBitmap& bitmap, int x, int y)
{
    if (bitmap.width == 0 || bitmap.height == 0)
        return true;  // a space: nothing to store, the advance is all
    LockedRect locked;
    if (!m_atlas->LockRect(0, locked))
        return false;
    for (int row = 0; row < bitmap.height; ++row) {
        auto* texels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                        std::ptrdiff_t(y + row) * locked.Pitch) +
                       x;
        const std::uint8_t* coverage = bitmap.coverage.data() + std::ptrdiff_t(row) * bitmap.width;
        for (int col = 0; col < bitmap.width; ++col)
            texels[col] = (std::uint32_t(coverage[col]) << 24) | 0x00FFFFFFu;
    }
    m_atlas->UnlockRect(0);
    return true;
}

}  // namespace gfx::d3dx
