// The .X text, in the layout most exporters write: one vector, face or material index per
// line, each list closed by ";;", names quoted without a space before their semicolon.
#include "citykit/x_file.h"

#include <charconv>
#include <system_error>

namespace citykit {

namespace {

// Shortest fixed-point text that reads back as the same float; never an exponent, and
// independent of the locale.
void AppendFloat(std::string& out, float value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// The same with a decimal point always, as material colours are written.
void AppendDecimal(std::string& out, float value)
{
    const std::size_t start = out.size();
    AppendFloat(out, value);
    if (out.find('.', start) == std::string::npos)
        out += ".0";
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

void AppendFaces(std::string& out, const std::vector<Triangle>& faces)
{
    AppendList(out, faces, [&](const Triangle& f) {
        out += "3;";
        AppendUint(out, f.a);
        out += ',';
        AppendUint(out, f.b);
        out += ',';
        AppendUint(out, f.c);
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

// Face colour, power 0, no specular and no emissive colour (the ride sets its own).
void AppendMaterial(std::string& out, const Material& m)
{
    out += "Material {\n";
    for (const float channel : {m.r, m.g, m.b, m.a}) {
        AppendDecimal(out, channel);
        out += ';';
    }
    out += ";\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n";
    if (!m.texture.empty())
        out += "TextureFilename {\n\"" + m.texture + "\";\n}\n";
    out += "}\n";
}

void AppendMaterials(std::string& out, const Mesh& mesh)
{
    out += "MeshMaterialList {\n";
    AppendUint(out, std::uint32_t(mesh.materials.size()));
    out += ";\n";
    AppendList(out, mesh.faceMaterials, [&](std::uint32_t material) { AppendUint(out, material); });
    out.back() = ';';  // the index list closes with ";;"
    out += "\n";
    for (const Material& material : mesh.materials)
        AppendMaterial(out, material);
    out += "}\n";
}

}  // namespace

std::string FormatXFile(const Mesh& mesh, const std::string& meshName)
{
    std::string out = "xof 0303txt 0032\n\nMesh " + meshName + " {\n";
    AppendList(out, mesh.positions, [&](const Vec3& p) { AppendVector(out, p); });
    AppendFaces(out, mesh.faces);
    if (!mesh.normals.empty()) {
        out += "MeshNormals {\n";
        AppendList(out, mesh.normals, [&](const Vec3& n) { AppendVector(out, n); });
        AppendFaces(out, mesh.normalFaces);
        out += "}\n";
    }
    if (!mesh.uvs.empty()) {
        out += "MeshTextureCoords {\n";
        AppendList(out, mesh.uvs, [&](const Uv& uv) {
            AppendFloat(out, uv.u);
            out += ';';
            AppendFloat(out, uv.v);
            out += ';';
        });
        out += "}\n";
    }
    AppendMaterials(out, mesh);
    out += "}\n";
    return out;
}

}  // namespace citykit
