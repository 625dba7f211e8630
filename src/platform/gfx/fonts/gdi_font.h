// GdiFont: a font chosen by face name, cell height and style, as the text objects ask for
// one. fontconfig picks the face file and FreeType opens it at the asked cell height; the
// font survives device resets (it holds no device resources). FindFaceFile is the lookup
// alone, for a caller that hands the file to a rasteriser of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace gfx::fonts {

// One rasterised glyph: 8-bit coverage rows, top row first, and where it sits relative to
// the pen on the baseline (left is rightwards, top is upwards, in pixels).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
};

// A face file as fontconfig chose it: the file, the face's index in it and its family.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
};

// The installed face closest to a family name or a generic family ("sans-serif"; an empty
// name asks for it too), weight 600 and above bold. None when fontconfig has no scalable
// face at all.
std::optional<FaceFile> FindFaceFile(std::string_view family, std::int32_t weight, bool italic);

class GdiFont {
public:
    // height > 0 is the cell height in pixels, < 0 the character (em) height, 0 a default
    // cell of 16. Weight 600 and above picks a bold face. None when no face file opens.
    static std::unique_ptr<GdiFont> Create(std::string_view faceName, std::int32_t height, std::int32_t weight,
                                           bool italic, bool underline);
    ~GdiFont();
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;

    const std::string& FaceName() const { return m_faceName; }  // as asked
    std::string FamilyName() const;                             // of the face found
    std::string StyleName() const;
    const std::string& FilePath() const { return m_filePath; }
    std::int32_t Height() const { return m_height; }
    std::int32_t Weight() const { return m_weight; }
    bool Italic() const { return m_italic; }
    bool Underline() const { return m_underline; }

    // Pixel metrics at the chosen size: the baseline lies Ascent() below the cell top.
    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int CellHeight() const { return m_ascent + m_descent; }
    int UnderlinePosition() const { return m_underlineOffset; }  // pixels below the baseline

    // False for a code point the face has no glyph for, or when FreeType refuses.
    bool RenderGlyph(char32_t codePoint, GlyphBitmap& out) const;

private:
    GdiFont() = default;
    bool Open(const std::string& path, int faceIndex);
    bool ApplySize();

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    std::string m_faceName;
    std::string m_filePath;
    std::int32_t m_height = 0;
    std::int32_t m_weight = 0;
    bool m_italic = false;
    bool m_underline = false;
    int m_ascent = 0;
    int m_descent = 0;
    int m_underlineOffset = 1;
};

}  // namespace gfx::fonts
