// .X scan for material lists short of materials (see x_mesh_prescan.h): the text and the
// binary token streams are read as one kind of token, and each MeshMaterialList checked.
#include "platform/gfx/x_mesh_prescan.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

namespace gfx {

namespace {

enum class Kind { End, Open, Close, Word, Other };

struct Token {
    Kind kind = Kind::End;
    std::string_view text {};  // a word or a name
    long number = 0;        // a number, or the first value of a binary list
};

class TextScanner {
public:
    explicit TextScanner(std::string_view text) : m_text(text) { }

    Token Next() {
        SkipSpaceAndComments();
        if (m_at >= m_text.size()) {
            return {};
        }
        const std::size_t start = m_at;
        const char c = m_text[m_at];
        if (c == '"') {
            const std::size_t close = m_text.find('"', m_at + 1);
            m_at = close == std::string_view::npos ? m_text.size() : close + 1;
            return {Kind::Word, m_text.substr(start, m_at - start)};
        }
        while (m_at < m_text.size() && IsWordChar(m_text[m_at])) {
            ++m_at;
        }
        if (m_at > start) {
            const std::string_view word = m_text.substr(start, m_at - start);
            long number = 0;
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
            (void)end;
            // An integer too large for a long still reads as "too many".
            return {Kind::Word, word, error == std::errc::result_out_of_range ? LONG_MAX : number};
        }
        ++m_at;
        return {c == '{' ? Kind::Open : c == '}' ? Kind::Close : Kind::Other, m_text.substr(start, 1)};
    }

private:
    // As assimp splits text: a word runs to white space or one of the separators.
    static bool IsWordChar(char c) {
        const std::string_view separators = ";,{}";
        return !std::isspace(static_cast<unsigned char>(c)) && separators.find(c) == std::string_view::npos;
    }

    void SkipSpaceAndComments() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            const bool comment = c == '#' || (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/');
            if (comment) {
                const std::size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_at;
            } else {
                return;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Binary tokens: 16-bit codes, names and strings with a 32-bit length, integer and
// float lists with a 32-bit count.
class BinaryScanner {
public:
    BinaryScanner(std::string_view bytes, std::size_t floatSize) : m_bytes(bytes), m_floatSize(floatSize) { }

    Token Next() {
        std::uint32_t code = 0;
        if (!Read(2, code)) {
            return {};
        }
        std::uint32_t count = 0;
        switch (code) {
        case 1:  // name
        case 2: {  // string, followed by its terminator code
            if (!Read(4, count) || count > m_bytes.size() - m_at) {
                return {};
            }
            const std::string_view text = m_bytes.substr(m_at, count);
            m_at += count;
            if (code == 2 && !Skip(2)) {
                return {};
            }
            return {code == 1 ? Kind::Word : Kind::Other, text};
        }
        case 3:  // one integer
            return Read(4, count) ? Token{Kind::Other, {}, long(count)} : Token{};
        case 5:  // GUID
            return Skip(16) ? Token{Kind::Other} : Token{};
        case 6:    // integer list
        case 7: {  // float list
            std::uint32_t first = 0;
            if (!Read(4, count) || (count > 0 && !Read(4, first))) {
                return {};
            }
            const std::size_t size = code == 6 ? 4 : m_floatSize;
            const std::size_t rest = count == 0 ? 0 : std::size_t(count) * size - 4;
            return Skip(rest) ? Token{Kind::Other, {}, long(first)} : Token{};
        }
        case 10: return {Kind::Open};
        case 11: return {Kind::Close};
        default: return {Kind::Other};
        }
    }

private:
    bool Skip(std::size_t size) {
        if (size > m_bytes.size() - m_at) {
            return false;
        }
        m_at += size;
        return true;
    }
    bool Read(std::size_t size, std::uint32_t& out) {
        if (size > m_bytes.size() - m_at) {
            return false;
        }
        out = 0;
        std::memcpy(&out, m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }

    std::string_view m_bytes;
    std::size_t m_floatSize;
    std::size_t m_at = 0;
};

// One MeshMaterialList body after its "{": true when it gives at least one Material object
// or reference, and at least as many as its first number declares. Like assimp, an object
// whose first token is not "Material" is skipped, so it does not count.
template <typename Scanner>
bool ListComplete(Scanner& scanner) {
    const long declared = scanner.Next().number;
    long given = 0;
    int depth = 1;
    std::string_view firstWord;
    bool haveFirst = false;
    for (Token token = scanner.Next(); token.kind != Kind::End && depth > 0; token = scanner.Next()) {
        if (token.kind == Kind::Open) {
            given += depth == 1 && (!haveFirst || firstWord == "Material") ? 1 : 0;
            ++depth;
        } else if (token.kind == Kind::Close) {
            --depth;
        }
        if (token.kind == Kind::Word && !haveFirst) {
            firstWord = token.text;
            haveFirst = true;
        } else if (token.kind != Kind::Word) {
            haveFirst = false;
        }
    }
    return given >= declared && given > 0;  // assimp also crashes on a list that gives none
}

bool IsCountedArray(std::string_view name) {
    return name == "Mesh" || name == "MeshNormals" || name == "MeshTextureCoords" || name == "MeshVertexColors";
}

// Material lists complete, and no array count beyond what the file could hold (assimp
// reserves room for the count before it reads the elements).
template <typename Scanner>
bool AllListsComplete(Scanner scanner, std::size_t fileSize) {
    for (Token token = scanner.Next(); token.kind != Kind::End; token = scanner.Next()) {
        const bool list = token.kind == Kind::Word && token.text == "MeshMaterialList";
        const bool array = token.kind == Kind::Word && IsCountedArray(token.text);
        if (!list && !array) {
            continue;
        }
        Token next = scanner.Next();
        if (next.kind == Kind::Word) {
            next = scanner.Next();  // an optional object name
        }
        if (next.kind != Kind::Open) {
            continue;
        }
        if (list && !ListComplete(scanner)) {
            return false;
        }
        if (array) {
            const long count = scanner.Next().number;
            if (count < 0 || std::size_t(count) > fileSize) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool MaterialListsComplete(std::span<const std::uint8_t> file) {
    if (file.size() < 16) {
        return true;
    }
    const std::string_view body(reinterpret_cast<const char*>(file.data()) + 16, file.size() - 16);
    const std::size_t floatSize = std::memcmp(file.data() + 12, "0064", 4) == 0 ? 8 : 4;
    if (std::memcmp(file.data() + 8, "txt ", 4) == 0) {
        return AllListsComplete(TextScanner(body), file.size());
    }
    if (std::memcmp(file.data() + 8, "bin ", 4) == 0) {
        return AllListsComplete(BinaryScanner(body, floatSize), file.size());
    }
    return true;
}

}  // namespace gfx
