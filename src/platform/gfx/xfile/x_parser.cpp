// The object grammar over either token stream. A count is checked against the values the
// rest of the body can hold before anything is sized by it; frames are the only objects
// that nest without bound in the format, and their depth is limited.
#include "platform/gfx/xfile/x_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/xfile/x_scene.h"
#include "platform/gfx/xfile/x_tokens.h"

namespace gfx::xfile {

namespace {

constexpr int kMaxFrameDepth = 64;

// Object and template names are matched without regard to case, as writers differ
// ("TextureFilename", "TextureFileName").
bool Is(std::string_view word, std::string_view name)
{
    if (word.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char a = word[i] >= 'A' && word[i] <= 'Z' ? char(word[i] - 'A' + 'a') : word[i];
        const char b = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
        if (a != b) {
            return false;
        }
    }
    return true;
}

// Vertex declaration types, the bytes of each (FLOAT1 ... FLOAT16_4).
constexpr std::array<std::uint32_t, 17> kDeclTypeSizes = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
constexpr std::uint32_t kDeclFloat2 = 1, kDeclFloat3 = 2;
constexpr std::uint32_t kDeclNormal = 3, kDeclTexcoord = 5;

template <typename Tokens>
class Parser {
public:
    Parser(Tokens tokens, SceneBuilder& scene) : m_tokens(tokens), m_scene(scene) { }

    ParseResult Read();

private:
    bool File();
    bool OpenBody(std::string_view& name);
    bool SkipObject();
    bool Reference(std::string_view& name);
    template <typename OnChild, typename OnReference>
    bool Children(OnChild onChild, OnReference onReference);
    bool CloseBody();

    bool ReadCount(std::uint32_t& count, std::size_t valuesEach);
    bool ReadFloatRun(Run<float>& run, std::size_t count);
    bool ReadFaces(std::uint32_t& count, Run<std::uint32_t>& faces);

    bool Frame(int depth);
    bool Mesh();
    bool Normals();
    bool TextureCoords();
    bool MaterialList();
    bool DeclData();
    bool Material(std::string_view name, bool topLevel, std::uint32_t& index);
    bool TextureFilename(std::string& out);

    Tokens m_tokens;
    SceneBuilder& m_scene;
    MeshData m_mesh;  // the one mesh being read: meshes do not nest
    std::vector<std::uint32_t> m_declData;
    // Why the read stopped, where the step that failed knows it better than the end can.
    bool m_countPastEnd = false;
    bool m_overVertexLimit = false;
    bool m_meshRefused = false;  // read whole, but the scene could not take it
};

// After an object's type: its optional name, "{" and an optional GUID.
template <typename Tokens>
bool Parser<Tokens>::OpenBody(std::string_view& name)
{
    Token token = m_tokens.Peek();
    // A text name may start with a digit; a quoted one is taken too.
    if (token == Token::Name || (Tokens::kText && token == Token::Number)) {
        name = m_tokens.TakeWord();
        token = m_tokens.Peek();
    } else if (token == Token::String) {
        if (!m_tokens.TakeString(name)) {
            return false;
        }
        token = m_tokens.Peek();
    }
    if (token != Token::Open || !m_tokens.TakeSymbol()) {
        return false;
    }
    return m_tokens.Peek() != Token::Guid || m_tokens.TakeSymbol();
}

template <typename Tokens>
bool Parser<Tokens>::SkipObject()
{
    std::string_view name;
    return OpenBody(name) && m_tokens.SkipBody();
}

// "{ name }" after its "{", the name optionally followed by a GUID.
template <typename Tokens>
bool Parser<Tokens>::Reference(std::string_view& name)
{
    Token token = m_tokens.Peek();
    if (token == Token::Name || (Tokens::kText && token == Token::Number)) {
        name = m_tokens.TakeWord();
        token = m_tokens.Peek();
    }
    if (token == Token::Guid) {
        if (!m_tokens.TakeSymbol()) {
            return false;
        }
        token = m_tokens.Peek();
    }
    return token == Token::Close && m_tokens.TakeSymbol();
}

// The objects and references inside a body, up to and with its "}". onChild gets the
// type word and reads the object; onReference gets a reference's name.
template <typename Tokens>
template <typename OnChild, typename OnReference>
bool Parser<Tokens>::Children(OnChild onChild, OnReference onReference)
{
    for (;;) {
        std::string_view name;
        switch (m_tokens.Peek()) {
        case Token::Close:
            return m_tokens.TakeSymbol();
        case Token::Name:
            if (!onChild(m_tokens.TakeWord())) {
                return false;
            }
            break;
        case Token::Open:
            if (!m_tokens.TakeSymbol() || !Reference(name) || !onReference(name)) {
                return false;
            }
            break;
        default:
            return false;
        }
    }
}

// The rest of an object whose own data has been read.
template <typename Tokens>
bool Parser<Tokens>::CloseBody()
{
    return Children([&](std::string_view) { return SkipObject(); }, [](std::string_view) { return true; });
}

template <typename Tokens>
bool Parser<Tokens>::ReadCount(std::uint32_t& count, std::size_t valuesEach)
{
    if (!m_tokens.ReadUint(count)) {
        return false;
    }
    m_countPastEnd = std::uint64_t(count) * valuesEach > m_tokens.MaxValues();
    return !m_countPastEnd;
}

// `count` floats: in place where the file holds them so, else read.
template <typename Tokens>
bool Parser<Tokens>::ReadFloatRun(Run<float>& run, std::size_t count)
{
    const std::uint8_t* view = nullptr;
    if (m_tokens.ViewFloats(count, view)) {
        run.View(view, count);
        return true;
    }
    run.owned.resize(count);
    if (!m_tokens.ReadFloats(run.owned)) {
        return false;
    }
    run.Adopt();
    return true;
}

// A face list: a count, then per face its corner count and the corners, kept in that
// layout. In place when a binary file has it whole in one list, else read.
template <typename Tokens>
bool Parser<Tokens>::ReadFaces(std::uint32_t& count, Run<std::uint32_t>& faces)
{
    if (!ReadCount(count, 1)) {
        return false;
    }
    std::size_t left = 0;
    if (const std::uint8_t* view = m_tokens.IntsLeft(left)) {
        std::size_t w = 0;
        bool whole = true;
        for (std::uint32_t f = 0; f < count && whole; ++f) {
            std::uint32_t size = 0;
            whole = w < left;
            if (whole) {
                std::memcpy(&size, view + w * 4, 4);
                whole = size < left - w;
                w += std::size_t(size) + 1;
            }
        }
        if (whole) {
            faces.View(view, w);
            m_tokens.SkipValues(w);
            return true;
        }
    }
    std::vector<std::uint32_t>& words = faces.owned;
    words.clear();
    // Room for quads; room a triangle mesh leaves unused is never touched, so costs nothing.
    words.reserve(std::min<std::size_t>(std::size_t(count) * 5, m_tokens.MaxValues()));
    for (std::uint32_t f = 0; f < count; ++f) {
        std::uint32_t size = 0;
        if (!ReadCount(size, 1)) {
            return false;
        }
        words.push_back(size);
        for (std::uint32_t k = 0; k < size; ++k) {
            std::uint32_t corner = 0;
            if (!m_tokens.ReadUint(corner)) {
                return false;
            }
            words.push_back(corner);
        }
    }
    faces.Adopt();
    return true;
}

// A failure is put down to the end of the body when nothing but the end follows where it
// stopped.
template <typename Tokens>
ParseResult Parser<Tokens>::Read()
{
    if (File()) {
        return ParseResult::Read;
    }
    if (m_overVertexLimit || m_scene.PassedVertexLimit()) {
        return ParseResult::TooManyVertices;
    }
    if (m_meshRefused) {
        return ParseResult::Malformed;  // a corner that names no position
    }
    if (m_countPastEnd || m_tokens.Peek() == Token::End) {
        return ParseResult::Truncated;
    }
    return ParseResult::Malformed;
}

template <typename Tokens>
bool Parser<Tokens>::File()
{
    for (;;) {
        std::string_view name;
        std::uint32_t ignored = 0;
        switch (m_tokens.Peek()) {
        case Token::End:
            return true;
        case Token::Open:  // a reference at the top: nothing to place
            if (!m_tokens.TakeSymbol() || !Reference(name)) {
                return false;
            }
            continue;
        case Token::Name:
            break;
        default:
            return false;
        }
        const std::string_view type = m_tokens.TakeWord();
        bool read = false;
        if (Is(type, "Frame")) {
            read = OpenBody(name) && Frame(1);
        } else if (Is(type, "Mesh")) {
            read = OpenBody(name) && Mesh();
        } else if (Is(type, "Material")) {
            read = OpenBody(name) && Material(name, true, ignored);
        } else {
            read = SkipObject();  // templates, animation sets, headers, anything else
        }
        if (!read) {
            return false;
        }
    }
}

// A frame's body: its matrix applies to every mesh inside it, nested frames included,
// wherever in the body it stands; references to meshes are not followed.
template <typename Tokens>
bool Parser<Tokens>::Frame(int depth)
{
    if (depth > kMaxFrameDepth) {
        return false;
    }
    const std::size_t first = m_scene.VertexCount();
    std::array<float, 16> matrix {};
    bool hasMatrix = false;
    auto child = [&](std::string_view type) {
        std::string_view name;
        if (Is(type, "FrameTransformMatrix")) {
            hasMatrix = true;
            return OpenBody(name) && m_tokens.ReadFloats(matrix) && CloseBody();
        }
        if (Is(type, "Frame")) {
            return OpenBody(name) && Frame(depth + 1);
        }
        if (Is(type, "Mesh")) {
            return OpenBody(name) && Mesh();
        }
        return SkipObject();
    };
    if (!Children(child, [](std::string_view) { return true; })) {
        return false;
    }
    if (hasMatrix) {
        m_scene.TransformSince(first, matrix);
    }
    return true;
}

template <typename Tokens>
bool Parser<Tokens>::Mesh()
{
    MeshData& mesh = m_mesh;
    mesh.Clear();
    std::uint32_t vertices = 0;
    // Past the vertex limit the whole file fails anyway: stop before reading them.
    if (!ReadCount(vertices, 3)) {
        return false;
    }
    if (vertices > SceneBuilder::kMaxVertices) {
        m_overVertexLimit = true;
        return false;
    }
    if (!ReadFloatRun(mesh.positions, std::size_t(vertices) * 3) || !ReadFaces(mesh.faceCount, mesh.faces)) {
        return false;
    }
    bool declUsed = false;
    auto child = [&](std::string_view type) {
        std::string_view name;
        // The first of each kind counts; a repeated one is skipped.
        if (Is(type, "MeshNormals") && !mesh.hasNormals) {
            return OpenBody(name) && Normals();
        }
        if (Is(type, "MeshTextureCoords") && !mesh.hasUvs) {
            return OpenBody(name) && TextureCoords();
        }
        if (Is(type, "MeshMaterialList") && !mesh.hasMaterialList) {
            return OpenBody(name) && MaterialList();
        }
        if (Is(type, "DeclData") && !declUsed) {
            declUsed = true;
            return OpenBody(name) && DeclData();
        }
        return SkipObject();  // colours, skin weights, duplication indices, face wraps, ...
    };
    m_declData.clear();
    if (!Children(child, [](std::string_view) { return true; })) {
        return false;
    }
    m_meshRefused = !m_scene.AddMesh(mesh);
    return !m_meshRefused;
}

template <typename Tokens>
bool Parser<Tokens>::Normals()
{
    MeshData& mesh = m_mesh;
    std::uint32_t count = 0;
    if (!ReadCount(count, 3)) {
        return false;
    }
    if (!ReadFloatRun(mesh.normals, std::size_t(count) * 3) || !ReadFaces(mesh.normalFaceCount, mesh.normalFaces)) {
        return false;
    }
    mesh.hasNormals = true;
    return CloseBody();
}

template <typename Tokens>
bool Parser<Tokens>::TextureCoords()
{
    MeshData& mesh = m_mesh;
    std::uint32_t count = 0;
    if (!ReadCount(count, 2)) {
        return false;
    }
    if (!ReadFloatRun(mesh.uvs, std::size_t(count) * 2)) {
        return false;
    }
    mesh.hasUvs = true;
    return CloseBody();
}

// The material count, one index per face (a short list repeats its last), then the
// materials: in place, or referred to by name. Fewer than declared fail the file.
template <typename Tokens>
bool Parser<Tokens>::MaterialList()
{
    MeshData& mesh = m_mesh;
    std::uint32_t declared = 0, count = 0;
    if (!m_tokens.ReadUint(declared) || !ReadCount(count, 1)) {
        return false;
    }
    std::vector<std::uint32_t>& indices = mesh.faceMaterials.owned;
    indices.resize(count);
    for (std::uint32_t& index : indices) {
        if (!m_tokens.ReadUint(index) || index >= declared) {
            return false;
        }
    }
    mesh.faceMaterials.Adopt();
    auto child = [&](std::string_view type) {
        std::string_view name;
        std::uint32_t index = 0;
        if (!Is(type, "Material")) {
            return SkipObject();
        }
        if (!OpenBody(name) || !Material(name, false, index)) {
            return false;
        }
        mesh.materials.push_back({index, {}});
        return true;
    };
    auto reference = [&](std::string_view name) {
        mesh.materials.push_back({MaterialSlot::kByName, name});
        return true;
    };
    if (!Children(child, reference) || mesh.materials.size() < declared) {
        return false;
    }
    mesh.materials.resize(declared);
    mesh.hasMaterialList = declared > 0;
    return true;
}

// Vertex data by declaration: its normals and first texture coordinates stand in for a
// mesh that has no MeshNormals or MeshTextureCoords. The rest of it is not drawn.
template <typename Tokens>
bool Parser<Tokens>::DeclData()
{
    MeshData& mesh = m_mesh;
    std::uint32_t elements = 0, words = 0;
    if (!ReadCount(elements, 4)) {
        return false;
    }
    std::uint32_t stride = 0, normalAt = ~0u, uvAt = ~0u;
    bool known = true;
    for (std::uint32_t e = 0; e < elements; ++e) {
        std::uint32_t field[4] = {};  // type, method, usage, usage index
        for (std::uint32_t& value : field) {
            if (!m_tokens.ReadUint(value)) {
                return false;
            }
        }
        if (field[0] >= kDeclTypeSizes.size()) {
            known = false;
            continue;
        }
        if (field[2] == kDeclNormal && field[3] == 0 && field[0] == kDeclFloat3) {
            normalAt = stride / 4;
        } else if (field[2] == kDeclTexcoord && field[3] == 0 && field[0] == kDeclFloat2) {
            uvAt = stride / 4;
        }
        stride += kDeclTypeSizes[field[0]];
    }
    if (!ReadCount(words, 1)) {
        return false;
    }
    m_declData.resize(words);
    for (std::uint32_t& word : m_declData) {
        if (!m_tokens.ReadUint(word)) {
            return false;
        }
    }
    const std::size_t vertices = mesh.PositionCount();
    if (!known || stride == 0 || std::size_t(words) != std::size_t(stride / 4) * vertices) {
        return CloseBody();
    }
    auto floatAt = [&](std::size_t v, std::uint32_t word) {
        float value;
        std::memcpy(&value, &m_declData[v * (stride / 4) + word], sizeof value);
        return value;
    };
    if (normalAt != ~0u && !mesh.hasNormals) {
        std::vector<float>& normals = mesh.normals.owned;
        normals.resize(vertices * 3);
        for (std::size_t v = 0; v < vertices; ++v) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                normals[v * 3 + k] = floatAt(v, normalAt + k);
            }
        }
        mesh.normals.Adopt();
        mesh.normalsByPosition = true;
        mesh.hasNormals = true;
    }
    if (uvAt != ~0u && !mesh.hasUvs) {
        std::vector<float>& uvs = mesh.uvs.owned;
        uvs.resize(vertices * 2);
        for (std::size_t v = 0; v < vertices; ++v) {
            uvs[v * 2] = floatAt(v, uvAt);
            uvs[v * 2 + 1] = floatAt(v, uvAt + 1);
        }
        mesh.uvs.Adopt();
        mesh.hasUvs = true;
    }
    return CloseBody();
}

// Face colour, power, specular and emissive colours, then a texture name among the
// objects inside.
template <typename Tokens>
bool Parser<Tokens>::Material(std::string_view name, bool topLevel, std::uint32_t& index)
{
    float v[11];
    if (!m_tokens.ReadFloats(v)) {
        return false;
    }
    XMaterial material;
    D3DMATERIAL8& m = material.MatD3D;
    m.Diffuse = {v[0], v[1], v[2], v[3]};
    m.Ambient = m.Diffuse;  // the format has no ambient colour
    m.Power = v[4];
    m.Specular = {v[5], v[6], v[7], 1.0f};
    m.Emissive = {v[8], v[9], v[10], 1.0f};
    bool hasTexture = false;
    auto child = [&](std::string_view type) {
        if (!Is(type, "TextureFilename") || hasTexture) {
            return SkipObject();
        }
        hasTexture = true;
        return TextureFilename(material.TextureFilename);
    };
    if (!Children(child, [](std::string_view) { return true; })) {
        return false;
    }
    index = m_scene.AddMaterial(material, name, topLevel);
    return true;
}

// The name as written, case and all; an object without a string names no texture.
template <typename Tokens>
bool Parser<Tokens>::TextureFilename(std::string& out)
{
    std::string_view name;
    std::string_view text;
    if (!OpenBody(name)) {
        return false;
    }
    const Token token = m_tokens.Peek();
    if (token == Token::String || (!Tokens::kText && token == Token::Name)) {
        if (!m_tokens.TakeString(text)) {
            return false;
        }
        out.assign(text);
    }
    return CloseBody();
}

}  // namespace

ParseResult ParseText(std::span<const std::uint8_t> body, SceneBuilder& scene)
{
    return Parser<TextTokens>(TextTokens(body), scene).Read();
}

ParseResult ParseBinary(std::span<const std::uint8_t> body, bool doubles, SceneBuilder& scene)
{
    return Parser<BinaryTokens>(BinaryTokens(body, doubles), scene).Read();
}

}  // namespace gfx::xfile
