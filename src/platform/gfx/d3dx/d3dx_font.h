// D3DXFont: the drawing side of a font. It rasterises the glyphs of a GdiFont into one
// atlas texture (white, alpha = coverage) and draws text as textured screen quads in a
// rectangle with the draw-text alignment flags.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/resources.h"
#include "platform/gfx/fonts/gdi_font.h"

namespace gfx {
class Device;
}  // namespace gfx

namespace gfx::d3dx {

inline constexpr std::uint32_t DT_LEFT = 0;
inline constexpr std::uint32_t DT_CENTER = 1;
inline constexpr std::uint32_t DT_RIGHT = 2;
inline constexpr std::uint32_t DT_TOP = 0;
inline constexpr std::uint32_t DT_VCENTER = 4;
inline constexpr std::uint32_t DT_BOTTOM = 8;

// A rectangle in pixels; right and bottom are exclusive.
struct PixelRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

struct TextExtent {
    int width = 0;
    int height = 0;
};

class D3DXFont {
public:
    // The GDI font must outlive the D3DX font: glyphs are rasterised from it as texts meet
    // them. The atlas texture is made with the first text; a device that refuses it leaves
    // the font drawing nothing.
    static std::unique_ptr<D3DXFont> Create(Device& device, const fonts::GdiFont& font);

    // Draws the UTF-8 text, one line per '\n', clipped to the rectangle; false when the
    // device refuses. Bytes that are not UTF-8 are skipped.
    bool DrawText(Device& device, std::string_view utf8, const PixelRect& rect, std::uint32_t format, D3DCOLOR colour);
    // The size of the laid-out block: the widest line by the line count times the cell.
    TextExtent MeasureText(std::string_view utf8);

    const fonts::GdiFont& Font() const { return *m_font; }
    // Made by the first text drawn or measured.
    const Texture& Atlas() const { return *m_atlas; }

private:
    struct Glyph {
        int x = 0;  // place in the atlas
        int y = 0;
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        int advance = 0;
    };

    // Latin-1: kept in place, so that a glyph met in a steady frame allocates nothing.
    static constexpr std::size_t kDirectGlyphs = 256;

    struct Line {
        std::string_view text;
        int width = 0;
    };

    D3DXFont(Device& device, const fonts::GdiFont& font, int size);
    bool MakeAtlas();
    const Glyph* Find(char32_t codePoint);
    // Rasterises a glyph into the atlas; false when the face has none or the atlas is full.
    bool Render(char32_t codePoint, Glyph& glyph);
    bool Place(int width, int height, int& x, int& y);
    bool Blit(const fonts::GlyphBitmap& bitmap, int x, int y);
    // Fills m_lines; the buffers are kept from call to call so drawing allocates nothing.
    void Layout(std::string_view utf8);
    void AddQuad(std::vector<ScreenVertex>& out, const Glyph& glyph, int x, int y, int width, int height,
                 const PixelRect& clip, D3DCOLOR colour) const;

    const fonts::GdiFont* m_font;
    Device* m_device;
    std::unique_ptr<Texture> m_atlas;
    bool m_atlasRefused = false;  // the device would not make it: the font draws nothing
    int m_size;
    std::array<Glyph, kDirectGlyphs> m_direct {};
    std::bitset<kDirectGlyphs> m_directKnown;
    std::bitset<kDirectGlyphs> m_directMissing;
    std::unordered_map<char32_t, Glyph> m_glyphs;  // beyond Latin-1
    std::unordered_set<char32_t> m_missing;        // code points the face cannot draw
    std::optional<Glyph> m_solid;                  // the block the underline is drawn with
    fonts::GlyphBitmap m_bitmap;                   // kept from glyph to glyph
    int m_shelfX = 0;
    int m_shelfY = 0;
    int m_shelfHeight = 0;
    std::vector<Line> m_lines;
    std::vector<ScreenVertex> m_vertices;

    friend class TextDrawing;
};

}  // namespace gfx::d3dx
