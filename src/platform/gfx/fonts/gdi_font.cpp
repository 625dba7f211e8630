// Face lookup through fontconfig and glyph rasterisation through FreeType.
#include "platform/gfx/fonts/gdi_font.h"

#include <fontconfig/fontconfig.h>
// FreeType's configuration header comes before any of its own.
#include <ft2build.h>

#include <freetype/freetype.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace gfx::fonts {
namespace {

constexpr std::int32_t kDefaultCellHeight = 16;
constexpr std::int32_t kBoldWeight = 600;

// FreeType gives sizes in 26.6 fixed point, 64 units to the pixel. Halves round away from zero, so
// 928 (14.5) becomes 15 and -232 (-3.625) becomes -4.
int Pixels(FT_Pos value26dot6)
{
    return int(std::lround(double(value26dot6) / 64.0));
}

}  // namespace

// An unknown name falls back to the default sans face, since FcFontMatch always answers
// with the closest face it has.
std::optional<FaceFile> FindFaceFile(std::string_view faceName, std::int32_t weight, bool italic)
{
    // Loads the default configuration on first use and does nothing once it is loaded.
    if (!FcInit())
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return std::nullopt;
    // fontconfig reads up to a terminating zero, which a string_view need not have, hence the
    // copy.
    const std::string family = faceName.empty() ? std::string("sans-serif") : std::string(faceName);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Only two weights are asked for: 599 and below look for regular, 600 and above for bold.
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= kBoldWeight ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions first: the configuration's aliases and rules, then
    // defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return std::nullopt;
    std::optional<FaceFile> found;
    FcChar8* file = nullptr;
    // The strings read here belong to `match`, so they are copied into `face` before the pattern
    // is destroyed below.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        FaceFile face {reinterpret_cast<const char*>(file), 0, {}};
        FcPatternGetInteger(match, FC_INDEX, 0, &face.index);
        FcChar8* familyName = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &familyName) == FcResultMatch && familyName != nullptr)
            face.family = reinterpret_cast<const char*>(familyName);
        found = face;
    }
    FcPatternDestroy(match);
    return found;
}

std::unique_ptr<GdiFont> GdiFont::Create(std::string_view faceName, std::int32_t height, std::int32_t weight,
                                         bool italic, bool underline)
{
    const std::optional<FaceFile> file = FindFaceFile(faceName, weight, italic);
    if (!file)
        return nullptr;
    // The constructor is private, which rules out make_unique. On any later failure the destructor
    // releases whatever Open had got hold of.
    std::unique_ptr<GdiFont> font(new GdiFont());
    font->m_faceName = std::string(faceName);
    font->m_height = height;
    font->m_weight = weight;
    font->m_italic = italic;
    font->m_underline = underline;
    if (!font->Open(file->path, file->index) || !font->ApplySize())
        return nullptr;
    return font;
}

GdiFont::~GdiFont()
{
    // The face goes first: closing the library frees its faces too, and m_face would then dangle.
    if (m_face != nullptr)
        FT_Done_Face(m_face);
    if (m_library != nullptr)
        FT_Done_FreeType(m_library);
}

bool GdiFont::Open(const std::string& path, int faceIndex)
{
    if (FT_Init_FreeType(&m_library) != 0) {
        // Null tells the destructor there is nothing to release; when only the face fails, the
        // library is still closed there.
        m_library = nullptr;
        return false;
    }
    if (FT_New_Face(m_library, path.c_str(), faceIndex, &m_face) != 0) {
        m_face = nullptr;
        return false;
    }
    m_filePath = path;
    return true;
}

// A positive height is the whole cell (ascent + descent), as the platform reads it; a
// negative one is the em height.
bool GdiFont::ApplySize()
{
    const std::int32_t asked = m_height == 0 ? kDefaultCellHeight : m_height;
    FT_Size_RequestRec request {};
    request.type = asked > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // The request is in 1/64 pixel, so 16 becomes 1024. Widening before abs keeps the lowest
    // 32-bit value from overflowing.
    request.height = FT_Long(std::abs(std::int64_t(asked)) * 64);
    if (FT_Request_Size(m_face, &request) != 0)
        return false;
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_ascent = Pixels(metrics.ascender);
    // FreeType's descender is negative below the baseline; m_descent counts downwards as a
    // positive number.
    m_descent = std::max(0, -Pixels(metrics.descender));
    // Ascent and descent are rounded apart and may miss the cell: with 16 asked, 13 and 4 make 17,
    // so the descent becomes 3.
    if (asked > 0)
        m_descent = std::max(0, asked - m_ascent);  // the cell is exactly what was asked
    if (FT_IS_SCALABLE(m_face)) {
        // y_scale is a 16.16 factor from font units to 1/64 pixel, so both divisions give pixels
        // per unit. At 0.016, an underline position of -100 lands 2 pixels below the baseline.
        const double scale = double(metrics.y_scale) / 65536.0 / 64.0;
        m_underlineOffset = std::max(1, int(std::lround(-double(m_face->underline_position) * scale)));
    }
    return m_ascent > 0;
}

std::string GdiFont::FamilyName() const
{
    return m_face != nullptr && m_face->family_name != nullptr ? std::string(m_face->family_name) : std::string();
}

std::string GdiFont::StyleName() const
{
    return m_face != nullptr && m_face->style_name != nullptr ? std::string(m_face->style_name) : std::string();
}

// Every call loads into the face's one glyph slot, replacing the previous glyph, so the pixels are
// copied out. `out` is left untouched on failure.
bool GdiFont::RenderGlyph(char32_t codePoint, GlyphBitmap& out) const
{
    const FT_UInt index = FT_Get_Char_Index(m_face, FT_ULong(codePoint));
    // Index 0 is the face's missing-glyph box, reported as a failure instead of being drawn.
    if (index == 0)
        return false;
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0)
        return false;
    if (FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A blank glyph such as a space has no rows and passes, giving empty coverage but a real
    // advance.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0)
        return false;
    out.width = int(bitmap.width);
    out.height = int(bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = Pixels(slot->advance.x);
    out.coverage.assign(std::size_t(out.width) * std::size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        // Rows lie `pitch` bytes apart, which may exceed the width; the coverage is packed without
        // padding, hence the copy row by row.
        const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        std::copy(row, row + out.width, out.coverage.begin() + std::ptrdiff_t(y) * out.width);
    }
    return true;
}

}  // namespace gfx::fonts
