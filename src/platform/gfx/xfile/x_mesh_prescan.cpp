// .X scan for what assimp 5.2.5 cannot survive (see x_mesh_prescan.h). Text and binary
// files are read as one kind of token, the way assimp's own reader splits them; where
// assimp reads counts and the arrays they size, the scan reads them the same way, so it
// stays where assimp will be.
#include "platform/gfx/xfile/x_mesh_prescan.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gfx/xfile/x_mszip.h"

namespace gfx::xfile {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kMaxFaceIndices = 65536;
// Far beyond any mesh of at most 65,535 vertices, text included.
constexpr std::size_t kMaxInflatedSize = std::size_t(64) << 20;

enum class Kind {
    End,
    Open,
    Close,
    Word,
    Other
};

struct Token {
    Kind kind = Kind::End;
    std::string_view text {};
};

class TextScanner {
public:
    explicit TextScanner(std::string_view text) : m_text(text) { }

    Token Next()
    {
        SkipSpaceAndComments();
        return m_at < m_text.size() ? PlainToken() : Token {};
    }

    // Where assimp reads a string: it runs to the next quote, which a semicolon must
    // follow, else assimp gives up there (End).
    Token NextString()
    {
        SkipSpaceAndComments();
        if (m_at >= m_text.size() || m_text[m_at] != '"') {
            return {};
        }
        const std::size_t close = m_text.find('"', m_at + 1);
        if (close == std::string_view::npos || close + 1 >= m_text.size() || m_text[close + 1] != ';') {
            return {};
        }
        const std::string_view text = m_text.substr(m_at, close + 1 - m_at);
        m_at = close + 2;
        return {Kind::Word, text};
    }

    // As assimp: an optional minus, digits (wrapping at 32 bits), then a separator.
    bool ReadInt(std::uint32_t& out)
    {
        SkipSpaceAndComments();
        const bool negative = m_at < m_text.size() && m_text[m_at] == '-';
        m_at += negative ? 1 : 0;
        if (m_at >= m_text.size() || !std::isdigit(static_cast<unsigned char>(m_text[m_at]))) {
            return false;
        }
        std::uint32_t number = 0;
        for (; m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at])); ++m_at) {
            number = number * 10 + std::uint32_t(m_text[m_at] - '0');
        }
        out = negative ? 0u - number : number;
        return Separator(true);
    }
    bool ReadFloat()
    {
        SkipSpaceAndComments();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && IsWordChar(m_text[m_at])) {
            ++m_at;
        }
        return m_at > start && Separator(true);
    }
    void SkipSeparator() { Separator(false); }
    // A ';' only where the scan stands, with no space skipped: what assimp allows after
    // the material indices.
    void SkipSemicolonHere()
    {
        if (m_at < m_text.size() && m_text[m_at] == ';') {
            ++m_at;
        }
    }
    std::size_t Remaining() const { return m_text.size() - m_at; }
    bool Hostile() const { return false; }

private:
    // As assimp splits text: a word runs to white space or one of the separators.
    static bool IsWordChar(char c)
    {
        const std::string_view separators = ";,{}";
        return !std::isspace(static_cast<unsigned char>(c)) && separators.find(c) == std::string_view::npos;
    }

    Token PlainToken()
    {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && IsWordChar(m_text[m_at])) {
            ++m_at;
        }
        if (m_at > start) {
            return {Kind::Word, m_text.substr(start, m_at - start)};
        }
        const char c = m_text[m_at++];
        return {c == '{' ? Kind::Open : c == '}' ? Kind::Close : Kind::Other, m_text.substr(start, 1)};
    }

    bool Separator(bool required)
    {
        SkipSpaceAndComments();
        if (m_at < m_text.size() && (m_text[m_at] == ';' || m_text[m_at] == ',')) {
            ++m_at;
            return true;
        }
        return !required;
    }

    void SkipSpaceAndComments()
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            const bool comment = c == '#' || (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/');
            if (comment) {
                const std::size_t end = m_text.find_first_of("\r\n", m_at);  // as assimp, either ends it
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

// Binary tokens: 16-bit codes, names and strings with a 32-bit length, integer and float
// lists with a 32-bit count. Numbers are read as assimp reads them: a list's values one at a
// time, the next value from whatever follows once a list is used up, and list lengths that
// wrap at 32 bits.
class BinaryScanner {
public:
    BinaryScanner(std::string_view bytes, std::uint32_t floatSize) : m_bytes(bytes), m_floatSize(floatSize) { }

    Token Next()
    {
        if (Left() < 2) {
            return {};
        }
        const std::uint32_t code = Take(2);
        switch (code) {
        case 1:  // name
        case 2:  // string, followed by its terminator code
            return NameOrString(code);
        case 3:
            Skip(4);
            return {Kind::Other};  // one integer
        case 5:
            Skip(16);
            return {Kind::Other};  // GUID
        case 6:
        case 7:
            if (Left() >= 4) {
                const std::uint32_t count = Take(4);
                Skip(count * (code == 6 ? 4u : m_floatSize));
            }
            return {Kind::Other};
        case 0x13:
            return {Kind::Other, ","};
        case 0x14:
            return {Kind::Other, ";"};
        case 10:
            return {Kind::Open};
        case 11:
            return {Kind::Close};
        case 0x1f:
            return {Kind::Word, "template"};
        default:
            return {Kind::Other};
        }
    }
    Token NextString() { return Next(); }
    void SkipSemicolonHere() { }

    bool ReadInt(std::uint32_t& out)
    {
        StartList(6);
        if (Left() < 4) {
            m_at = m_bytes.size();
            return false;
        }
        out = Take(4);
        return true;
    }
    bool ReadFloat()
    {
        StartList(7);
        if (Left() < m_floatSize) {
            m_at = m_bytes.size();
            return false;
        }
        m_at += m_floatSize;
        return true;
    }
    void SkipSeparator() { }
    std::size_t Remaining() const { return Left(); }
    // assimp copies a string of 2 GiB or more that the file does not hold.
    bool Hostile() const { return m_hostile; }

private:
    Token NameOrString(std::uint32_t code)
    {
        if (Left() < 4) {
            return {Kind::Other};
        }
        const std::uint32_t length = Take(4);
        m_hostile = m_hostile || (code == 2 && length >= 0x80000000u);
        if (length > Left()) {
            return {Kind::Other};  // assimp takes it as an empty token and reads on
        }
        const std::string_view text = m_bytes.substr(m_at, length);
        m_at += length;
        if (code == 2) {
            Skip(2);
        }
        return {code == 1 ? Kind::Word : Kind::Other, text};
    }

    void StartList(std::uint32_t listCode)
    {
        if (m_listLeft == 0 && Left() >= 2) {
            const std::uint32_t code = Take(2);
            m_listLeft = code == listCode && Left() >= 4 ? Take(4) : 1;
        }
        --m_listLeft;  // wraps past the end of the file, as assimp's count does
    }

    std::size_t Left() const { return m_bytes.size() - m_at; }
    void Skip(std::size_t size) { m_at = size > Left() ? m_bytes.size() : m_at + size; }
    std::uint32_t Take(std::size_t size)
    {
        std::uint32_t out = 0;
        std::memcpy(&out, m_bytes.data() + m_at, size);
        m_at += size;
        return out;
    }

    std::string_view m_bytes;
    std::uint32_t m_floatSize;
    std::size_t m_at = 0;
    std::uint32_t m_listLeft = 0;
    bool m_hostile = false;
};

// A count that fits: assimp sizes an array by it before reading the elements.
template <typename Scanner>
bool ReadCount(Scanner& scanner, std::uint32_t& count)
{
    return scanner.ReadInt(count) && count <= scanner.Remaining();
}

template <typename Scanner>
bool SkipVectors(Scanner& scanner, std::uint32_t count, int size)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < size; ++k) {
            if (!scanner.ReadFloat()) {
                return false;
            }
        }
        scanner.SkipSeparator();
    }
    return true;
}

// A face list ("3;0,1,2;,"): every face present, with 1 to 65,536 indices into the
// `vectors` before it (assimp reads normals by index unchecked).
template <typename Scanner>
bool FacesFit(Scanner& scanner, std::uint32_t vectors, std::uint32_t& faces)
{
    if (!ReadCount(scanner, faces)) {
        return false;
    }
    for (std::uint32_t f = 0; f < faces; ++f) {
        std::uint32_t indices = 0;
        if (!ReadCount(scanner, indices) || indices == 0 || indices > kMaxFaceIndices) {
            return false;
        }
        for (std::uint32_t i = 0, index = 0; i < indices; ++i) {
            if (!scanner.ReadInt(index) || index >= vectors) {
                return false;
            }
        }
        scanner.SkipSeparator();
    }
    return true;
}

// Mesh and MeshNormals: vectors, then faces.
template <typename Scanner>
bool VectorsAndFacesFit(Scanner& scanner, std::uint32_t& vectors, std::uint32_t& faces)
{
    return ReadCount(scanner, vectors) && SkipVectors(scanner, vectors, 3) && FacesFit(scanner, vectors, faces);
}

// A SkinWeights body after its "{": the bone's name, then weights whose vertex indices
// assimp writes through unchecked, so each must be one of the mesh's vertices.
template <typename Scanner>
bool SkinWeightsFit(Scanner& scanner, std::uint32_t vertices)
{
    std::uint32_t weights = 0;
    if (scanner.NextString().kind == Kind::End) {
        return true;  // no bone name: assimp gives up
    }
    if (!ReadCount(scanner, weights)) {
        return false;
    }
    for (std::uint32_t i = 0, index = 0; i < weights; ++i) {
        if (!scanner.ReadInt(index) || index >= vertices) {
            return false;
        }
    }
    return true;
}

// An object head: an optional name of any token, then "{".
template <typename Scanner>
bool ReadHead(Scanner& scanner)
{
    return scanner.Next().kind == Kind::Open || scanner.Next().kind == Kind::Open;
}

bool IsChecked(std::string_view name)
{
    return name == "Mesh" || name == "MeshNormals" || name == "MeshTextureCoords" || name == "MeshVertexColors" ||
           name == "MeshMaterialList" || name == "SkinWeights";
}

// A checked object's name where the scan only skips: inside a material list the scan may
// be out of step with assimp's objects, and assimp may read that object as one.
bool OutOfStep(const Token& token)
{
    return token.kind == Kind::Word && IsChecked(token.text);
}

// The rest of a block whose "{" was read; false at the end of the file or out of step.
template <typename Scanner>
bool SkipBlock(Scanner& scanner)
{
    for (int depth = 1; depth > 0;) {
        const Token token = scanner.Next();
        if (token.kind == Kind::End || OutOfStep(token)) {
            return false;
        }
        depth += token.kind == Kind::Open ? 1 : token.kind == Kind::Close ? -1 : 0;
    }
    return true;
}

// An object assimp does not know: tokens up to its "{", then its block; false out of step.
template <typename Scanner>
bool SkipUnknown(Scanner& scanner)
{
    for (Token token = scanner.Next(); token.kind != Kind::End && !OutOfStep(token); token = scanner.Next()) {
        if (token.kind == Kind::Open) {
            return SkipBlock(scanner);
        }
    }
    return false;
}

bool IsTextureObject(std::string_view word)
{
    return word == "TextureFilename" || word == "TextureFileName" || word == "NormalmapFilename" ||
           word == "NormalmapFileName";
}

// A Material body after its "{", read as assimp reads it: colours and power, then texture
// names (a string each) and unknown objects. False where assimp gives up.
template <typename Scanner>
bool SkipMaterial(Scanner& scanner)
{
    for (int values : {4, 1, 3, 3}) {
        for (int i = 0; i < values; ++i) {
            if (!scanner.ReadFloat()) {
                return false;
            }
        }
        scanner.SkipSeparator();
    }
    for (Token token = scanner.Next(); token.kind != Kind::Close; token = scanner.Next()) {
        const bool texture = token.kind == Kind::Word && IsTextureObject(token.text);
        const bool read =
            texture ? ReadHead(scanner) && scanner.NextString().kind != Kind::End && scanner.Next().kind == Kind::Close
                    : token.kind != Kind::End && SkipUnknown(scanner);
        if (!read) {
            return false;
        }
    }
    return true;
}

// The materials a MeshMaterialList gives after its indices, read as assimp reads them: a
// "{ name }" reference or a Material object counts, ";" is skipped, anything else starts an
// unknown object. None when assimp would give up on the list.
template <typename Scanner>
std::optional<std::uint64_t> GivenMaterials(Scanner& scanner)
{
    std::uint64_t given = 0;
    for (Token token = scanner.Next(); token.kind != Kind::Close; token = scanner.Next()) {
        bool read = false;
        bool counts = true;
        if (token.kind == Kind::Open) {
            scanner.Next();  // the name
            read = scanner.Next().kind == Kind::Close;
        } else if (token.kind == Kind::Word && token.text == "Material") {
            read = ReadHead(scanner) && SkipMaterial(scanner);
        } else if (token.kind == Kind::Other && token.text == ";") {
            continue;
        } else if (token.kind != Kind::End && !OutOfStep(token)) {
            counts = false;
            read = SkipUnknown(scanner);
        }
        if (!read) {
            return std::nullopt;
        }
        given += counts ? 1 : 0;
    }
    return given;
}

// One MeshMaterialList body after its "{": true when it has no more face indices than its
// mesh has faces (assimp crashes on one index for no face) and gives at least one
// material, and at least as many as it declares. A list assimp would give up on fails the
// import anyway, and is refused: the scan does not follow assimp's objects, and may take
// for a list what assimp reads as the inside of an unknown object.
template <typename Scanner>
bool ListComplete(Scanner& scanner, std::uint32_t meshFaces)
{
    std::uint32_t declared = 0, indices = 0;
    if (!scanner.ReadInt(declared) || !scanner.ReadInt(indices) || indices > meshFaces) {
        return false;
    }
    for (std::uint32_t i = 0, index = 0; i < indices; ++i) {
        if (!scanner.ReadInt(index)) {
            return false;
        }
    }
    scanner.SkipSemicolonHere();  // a ',' here is the first of the objects
    const std::optional<std::uint64_t> given = GivenMaterials(scanner);
    return given && *given >= declared && *given > 0;  // assimp also crashes on a list that gives none
}

// The last mesh read, which holds the objects that follow it.
struct MeshState {
    std::uint32_t vertices = 0;
    std::uint32_t faces = 0;
    bool hasList = false;  // assimp does not survive a second material list in one mesh
};

// The body of an object after its "{": false when it is one assimp would not survive.
template <typename Scanner>
bool BodyFits(Scanner& scanner, std::string_view name, MeshState& mesh)
{
    std::uint32_t count = 0;
    if (name == "Mesh") {
        mesh.hasList = false;
        return VectorsAndFacesFit(scanner, mesh.vertices, mesh.faces);
    }
    if (name == "MeshNormals") {
        std::uint32_t faces = 0;
        return VectorsAndFacesFit(scanner, count, faces);
    }
    if (name == "MeshMaterialList") {
        const bool first = !mesh.hasList;
        mesh.hasList = true;
        return first && ListComplete(scanner, mesh.faces);
    }
    if (name == "SkinWeights") {
        return SkinWeightsFit(scanner, mesh.vertices);
    }
    return ReadCount(scanner, count);  // texture coordinates, colours
}

// Every checked object in the file. A word right after another word names an object (or a
// template follows "template"), so it starts none.
template <typename Scanner>
bool AllObjectsFit(Scanner scanner)
{
    Kind previous = Kind::Other;
    MeshState mesh;
    for (Token token = scanner.Next(); token.kind != Kind::End; token = scanner.Next()) {
        const bool starts = token.kind == Kind::Word && previous != Kind::Word && IsChecked(token.text);
        previous = token.kind;
        if (!starts) {
            continue;
        }
        previous = Kind::Other;
        if (ReadHead(scanner) && !BodyFits(scanner, token.text, mesh)) {
            return false;
        }
    }
    return !scanner.Hostile();
}

bool Is(std::span<const std::uint8_t> file, std::size_t offset, const char* text)
{
    return std::memcmp(file.data() + offset, text, std::strlen(text)) == 0;
}

// What assimp reads of an uncompressed text file: the rest of the header's line goes
// unread, up to a '\n' or '\r'; with none, only the last byte is left.
std::string_view AfterHeaderLine(std::string_view body)
{
    const std::size_t end = body.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        return body.substr(body.empty() ? 0 : body.size() - 1);
    }
    return body.substr(end + 1);
}

bool ScanPlain(std::span<const std::uint8_t> file, bool binary, bool inflated)
{
    const std::string_view body(reinterpret_cast<const char*>(file.data()) + kHeaderSize, file.size() - kHeaderSize);
    if (binary) {
        return AllObjectsFit(BinaryScanner(body, Is(file, 12, "0064") ? 8 : 4));
    }
    return AllObjectsFit(TextScanner(inflated ? body : AfterHeaderLine(body)));
}

}  // namespace

bool MaterialListsComplete(std::span<const std::uint8_t> file)
{
    // assimp drops a UTF-8 byte order mark before it reads the header.
    if (file.size() >= 3 && Is(file, 0, "\xEF\xBB\xBF")) {
        file = file.subspan(3);
    }
    if (file.size() < kHeaderSize) {
        return true;
    }
    if (Is(file, 8, "txt ") || Is(file, 8, "bin ")) {
        return ScanPlain(file, Is(file, 8, "bin "), false);
    }
    if (!Is(file, 8, "tzip") && !Is(file, 8, "bzip")) {
        return true;
    }
    const std::optional<std::vector<std::uint8_t>> body = InflateMszip(file, kMaxInflatedSize);
    if (!body) {
        return false;
    }
    std::vector<std::uint8_t> plain(file.begin(), file.begin() + kHeaderSize);
    std::memcpy(plain.data() + 8, Is(file, 8, "bzip") ? "bin " : "txt ", 4);
    plain.insert(plain.end(), body->begin(), body->end());
    return ScanPlain(plain, Is(file, 8, "bzip"), true);
}

}  // namespace gfx::xfile
