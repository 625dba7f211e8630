// The .X text, in the layout most exporters write: one vector, face or material index per
// line, each list closed by ";;", names quoted without a space before their semicolon.
#include "x_file.h"

#include <charconv>
#include <system_error>

namespace citygen {

namespace {

// Shortest fixed-point text that reads back as the same float; never an exponent, and
// independent of the locale.
void AppendFloat(std::string& out, float value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, error == std::errc() ? end : buffer);
}

void AppendUint(std::string& out, std::uint32_t value)
{
    char buffer[16];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// "n;\n" then the items, each followed by ",\n" except the last, which takes ";\n".
template <typename Items, typename Write>
void AppendList(std::string& out, const Items& items, Write write)
{
    AppendUint(out, std::uint32_t(items.size()));
    out += ";\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        write(items[i]);
        out += i + 1 < items.size() ? ",\n" : ";\n";
    }
}

void AppendFaces(std::string& out, const std::vector<Face>& faces, bool normals)
{
    AppendList(out, faces, [&](const Face& f) {
        const auto n = std::uint32_t(f.facing);
        out += "3;";
        AppendUint(out, normals ? n : f.a);
        out += ',';
        AppendUint(out, normals ? n : f.b);
        out += ',';
        AppendUint(out, normals ? n : f.c);
        out += ';';
    });
}

void AppendVector(std::string& out, const Vec3& v)
{
    AppendFloat(out, v.x);
    out += ';';
    AppendFloat(out, v.y);
    out += ';';
    AppendFloat(out, v.z);
    out += ';';
}

void AppendMaterials(std::string& out, const MeshBuilder& mesh)
{
    out += "MeshMaterialList {\n";
    AppendUint(out, std::uint32_t(mesh.Textures().size()));
    out += ";\n";
    AppendList(out, mesh.Faces(), [&](const Face& f) { AppendUint(out, f.material); });
    out.back() = ';';  // the index list closes with ";;"
    out += "\n";
    for (const std::string& texture : mesh.Textures()) {
        out += "Material {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n";
        out += "TextureFilename {\n\"" + texture + "\";\n}\n}\n";
    }
    out += "}\n";
}

}  // namespace

std::string FormatXFile(const MeshBuilder& mesh, const std::string& meshName)
{
    std::string out = "xof 0303txt 0032\n\nMesh " + meshName + " {\n";
    AppendList(out, mesh.Positions(), [&](const Vec3& p) { AppendVector(out, p); });
    AppendFaces(out, mesh.Faces(), false);
    out += "MeshNormals {\n";
    AppendList(out, kFacingNormals, [&](const Vec3& n) { AppendVector(out, n); });
    AppendFaces(out, mesh.Faces(), true);
    out += "}\nMeshTextureCoords {\n";
    AppendList(out, mesh.Uvs(), [&](const Uv& uv) {
        AppendFloat(out, uv.u);
        out += ';';
        AppendFloat(out, uv.v);
        out += ';';
    });
    out += "}\n";
    AppendMaterials(out, mesh);
    out += "}\n";
    return out;
}

}  // namespace citygen
