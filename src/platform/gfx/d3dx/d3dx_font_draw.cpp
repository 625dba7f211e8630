// Text layout and drawing of a D3DXFont: UTF-8 decoding, lines and alignment in the
// rectangle, clipped glyph quads, and the states the draw needs, put back afterwards.
#include <algorithm>
#include <array>
#include <utility>

#include "platform/gfx/d3dx/d3dx_font.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace gfx::d3dx {
namespace {

// Decodes one code point at text[at] and moves past it; false (and one byte on) for a
// byte that does not start a well-formed sequence: stray continuations, overlong forms,
// surrogates and values past U+10FFFF.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& out)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // A continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above matches no pattern and gets
    // length 0; 0xE2, whose top four bits are 0xE, gets 3.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // The length is checked against the text before the loop reads any continuation byte, so a
    // sequence cut off at the end is never read past.
    if (length == 0 || at + std::size_t(length) > text.size()) {
        ++at;
        return false;
    }
    // The shift leaves just the payload bits of the lead: 0x1F, 0x0F and 0x07 for lengths 2, 3 and
    // 4. For C3 A9 that is 0x03, and the loop then makes 0x03 << 6 | 0x29 = 0xE9.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + std::size_t(i)]);
        // Moving on by one byte lets the byte that broke the sequence be tried as a lead itself:
        // E2 41 loses the E2 but still yields 'A'.
        if ((next & 0xC0) != 0x80) {
            ++at;
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two bytes must reach,
    // and is refused as overlong.
    constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = value >= kSmallest[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    at += valid ? std::size_t(length) : 1;
    out = value;
    return valid;
}

// Each step consumes at least one byte, well-formed or not, so the loop ends. Layout and DrawText
// both walk text through here, which keeps measured widths and drawn pens in agreement.
template <typename Each>
void ForEachCodePoint(std::string_view text, Each&& each)
{
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = 0;
        if (DecodeUtf8(text, at, c))
            each(c);
    }
}

using StateValue = std::pair<std::uint32_t, std::uint32_t>;

// Saved values are matched to these entries by index, and a state may be listed only once: a
// second entry would save the text value and restore that last.
constexpr std::array<StateValue, 10> kTextRenderStates {{
    {D3DRS_LIGHTING, 0},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 1},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_STENCILENABLE, 0},
}};

// The atlas is white, so colour comes from the vertices and alpha is coverage × text alpha.
constexpr std::array<StateValue, 11> kTextStageStates {{
    {D3DTSS_COLOROP, D3DTOP_MODULATE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {D3DTSS_MINFILTER, D3DTEXF_POINT},
    {D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
}};

// Sets the states text is drawn with and puts back, on leaving, what they were, so the
// drawables that follow see the device as they left it.
class TextStates {
public:
    explicit TextStates(Device& device)
        : m_device(device), m_texture(device.GetTexture(0)), m_format(device.State().vertexFormat)
    {
        // Each old value is read before it is overwritten. The texture and vertex format are saved
        // in the initialiser list but set later, by DrawText.
        for (std::size_t i = 0; i < kTextRenderStates.size(); ++i) {
            const auto [state, value] = kTextRenderStates[i];
            m_render[i] = device.GetRenderState(state);
            device.SetRenderState(state, value);
        }
        for (std::size_t i = 0; i < kTextStageStates.size(); ++i) {
            const auto [type, value] = kTextStageStates[i];
            m_stage[i] = device.GetTextureStageState(0, type);
            device.SetTextureStageState(0, type, value);
        }
    }
    // Runs once DrawText's return expression has been evaluated, so the states come back after the
    // draw and also when one of its calls fails.
    ~TextStates()
    {
        for (std::size_t i = 0; i < kTextRenderStates.size(); ++i)
            m_device.SetRenderState(kTextRenderStates[i].first, m_render[i]);
        for (std::size_t i = 0; i < kTextStageStates.size(); ++i)
            m_device.SetTextureStageState(0, kTextStageStates[i].first, m_stage[i]);
        m_device.SetTexture(0, m_texture);
        m_device.SetVertexShader(m_format);
    }
    TextStates(const TextStates&) = delete;
    TextStates& operator=(const TextStates&) = delete;

private:
    Device& m_device;
    Texture* m_texture;
    std::uint32_t m_format;
    std::array<std::uint32_t, kTextRenderStates.size()> m_render {};
    std::array<std::uint32_t, kTextStageStates.size()> m_stage {};
};

}  // namespace

// The lines are views into the caller's text, so m_lines is good only while that text lives and
// until the next layout. Finding a glyph may rasterise it into the atlas.
void D3DXFont::Layout(std::string_view utf8)
{
    std::vector<Line>& lines = m_lines;
    lines.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(utf8.find('\n', start), utf8.size());
        Line line {utf8.substr(start, end - start), 0};
        ForEachCodePoint(line.text, [&](char32_t c) {
            if (const Glyph* glyph = Find(c))
                line.width += glyph->advance;
        });
        lines.push_back(line);
        // Testing after the push gives empty text one empty line, and "a\n" two: start becomes 2,
        // the text's size, and the next pass adds an empty line.
        if (end >= utf8.size())
            return;
        start = end + 1;
    }
}

// Widths are sums of advances, so ink that overhangs its advance is not counted. Empty text
// measures 0 by one cell.
TextExtent D3DXFont::MeasureText(std::string_view utf8)
{
    Layout(utf8);
    const std::vector<Line>& lines = m_lines;
    TextExtent extent {0, int(lines.size()) * m_font->CellHeight()};
    for (const Line& line : lines)
        extent.width = std::max(extent.width, line.width);
    return extent;
}

// Screen pixel (x, y) is covered by the quad from x - 0.5 to x + 0.5, so a texel lands on
// exactly one pixel.
void D3DXFont::AddQuad(std::vector<ScreenVertex>& out, const Glyph& glyph, int x, int y, int width, int height,
                       const PixelRect& clip, D3DCOLOR colour) const
{
    const int x0 = std::max(x, clip.Left), y0 = std::max(y, clip.Top);
    const int x1 = std::min(x + width, clip.Right), y1 = std::min(y + height, clip.Bottom);
    // Drops quads wholly outside the clip and glyphs without ink, such as a space; it also keeps
    // the divisions by width and height below from meeting zero.
    if (x0 >= x1 || y0 >= y1 || width <= 0 || height <= 0)
        return;
    const float size = float(m_size);
    // Clipping moves the texture coordinate along with the edge: a 10-wide glyph at atlas x 20,
    // cut by 3 pixels on the left, starts at 23 / size.
    const auto u = [&](int px) { return (float(glyph.x) + float(px - x) * float(glyph.width) / float(width)) / size; };
    const auto v = [&](int py) {
        return (float(glyph.y) + float(py - y) * float(glyph.height) / float(height)) / size;
    };
    const auto vertex = [&](int px, int py) {
        return ScreenVertex {float(px) - 0.5f, float(py) - 0.5f, 0.0f, 1.0f, colour, u(px), v(py)};
    };
    const ScreenVertex a = vertex(x0, y0), b = vertex(x1, y0), c = vertex(x0, y1), d = vertex(x1, y1);
    out.insert(out.end(), {a, b, c, b, d, c});
}

bool D3DXFont::DrawText(Device& device, std::string_view utf8, const PixelRect& rect, std::uint32_t format,
                        D3DCOLOR colour)
{
    // Must come first: it also makes the solid block the underline needs, and the draw below binds
    // m_atlas.
    if (!MakeAtlas())
        return false;
    Layout(utf8);
    const std::vector<Line>& lines = m_lines;
    const int cell = m_font->CellHeight();
    const int blockHeight = int(lines.size()) * cell;
    int top = rect.Top;
    // Bottom wins over centre when both flags are set. For a rectangle from 0 to 100 and a block
    // of 40, top is 60 or 30. A block taller than the rectangle starts above it and is clipped.
    if ((format & DT_BOTTOM) != 0)
        top = rect.Bottom - blockHeight;
    else if ((format & DT_VCENTER) != 0)
        top = rect.Top + (rect.Bottom - rect.Top - blockHeight) / 2;

    std::vector<ScreenVertex>& vertices = m_vertices;
    vertices.clear();
    for (const Line& line : lines) {
        int pen = rect.Left;
        if ((format & DT_RIGHT) != 0)
            pen = rect.Right - line.width;
        else if ((format & DT_CENTER) != 0)
            pen = rect.Left + (rect.Right - rect.Left - line.width) / 2;
        const int baseline = top + m_font->Ascent();
        // The pen moves with every glyph, so the underline needs the start kept apart.
        const int lineStart = pen;
        ForEachCodePoint(line.text, [&](char32_t c) {
            const Glyph* glyph = Find(c);
            if (glyph == nullptr)
                return;
            // The glyph's top counts upwards from the baseline while screen y grows downwards,
            // hence the subtraction.
            AddQuad(vertices, *glyph, pen + glyph->left, baseline - glyph->top, glyph->width, glyph->height, rect,
                    colour);
            pen += glyph->advance;
        });
        if (m_font->Underline() && m_solid) {
            // The middle texel of the 3 × 3 block, stretched over the line's width; its neighbours
            // are solid too, so samples at its edges stay fully covered.
            const Glyph centre {m_solid->x + 1, m_solid->y + 1, 1, 1, 0, 0, 0};
            AddQuad(vertices, centre, lineStart, baseline + m_font->UnderlinePosition(), line.width, 1, rect, colour);
        }
        top += cell;
    }
    // Nothing visible counts as success, and the device's states are left untouched.
    if (vertices.empty())
        return true;

    TextStates states(device);
    // Each quad adds six vertices, so two glyphs make 12 vertices and 4 triangles. The first
    // refused call stops the rest.
    return device.SetVertexShader(kScreenVertexFormat) && device.SetTexture(0, m_atlas.get()) &&
           device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, std::uint32_t(vertices.size() / 3), vertices.data(),
                                  sizeof(ScreenVertex));
}

}  // namespace gfx::d3dx
