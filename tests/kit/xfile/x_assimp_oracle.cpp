// assimp as a test oracle (x_assimp_oracle.h). Its import is asked for the file's own data:
// pre-transformed vertices in the file's left-handed axes and winding.
#include "kit/xfile/x_assimp_oracle.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <tuple>

#include "kit/xfile/x_mesh_probe.h"

namespace x_oracle {

namespace {

// Reduces a mesh from the .X reader and assimp's import of the same bytes to one common form, a
// sorted list of rows, so that the two can be compared row by row. RowsOf takes its triangles from
// the probe, AssimpRows from the imported scene. Both pass each triangle through Canonical and the
// finished list through Sort, which removes differences in leading corner and face order but keeps
// differences in winding.
constexpr unsigned kImportFlags =
    aiProcess_PreTransformVertices | aiProcess_ConvertToLeftHanded | aiProcess_ValidateDataStructure;

using Corner = std::array<float, 8>;

// Rotated so that the lowest corner leads: equal for the same triangle with the same winding.
std::array<float, 24> Canonical(std::array<Corner, 3> corners)
{
    // Corners compare float by float, position first. With A lowest, (C, A, B) becomes (A, B, C),
    // while the reversed (C, B, A) becomes (A, C, B) and stays distinct.
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    std::array<float, 24> out {};
    for (std::size_t k = 0; k < 3; ++k) {
        std::copy(corners[k].begin(), corners[k].end(), out.begin() + std::ptrdiff_t(k * 8));
    }
    return out;
}

std::array<float, 14> MaterialValues(const D3DMATERIAL8& m)
{
    // The order must match the list in MaterialRow, as rows are compared by place. Ambient is left
    // out, and the last 0 only fills the array.
    return {m.Diffuse.r,  m.Diffuse.g,  m.Diffuse.b,  m.Diffuse.a,  m.Specular.r, m.Specular.g, m.Specular.b,
            m.Specular.a, m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a, m.Power,      0.0f};
}

void Sort(std::vector<Row>& rows)
{
    // Rows that tie agree in all three fields, so it does not matter that std::sort may swap them.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.texture, a.material, a.corners) < std::tie(b.texture, b.material, b.corners);
    });
}

std::string TextureName(const aiMaterial& material)
{
    // assimp files a texture under another slot when its name hints at one ("spec", "bump" ...).
    for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_SPECULAR, aiTextureType_AMBIENT,
                               aiTextureType_EMISSIVE, aiTextureType_HEIGHT, aiTextureType_NORMALS}) {
        aiString path;
        if (material.GetTexture(type, 0, &path) == AI_SUCCESS) {
            return path.C_Str();
        }
    }
    return {};
}

Row MaterialRow(const aiMaterial& material)
{
    // A failed Get leaves its variable alone, so a missing colour stays opaque black and a missing
    // power 0.
    aiColor4D diffuse(0, 0, 0, 1), specular(0, 0, 0, 1), emissive(0, 0, 0, 1);
    float power = 0.0f;
    material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
    material.Get(AI_MATKEY_COLOR_SPECULAR, specular);
    material.Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    material.Get(AI_MATKEY_SHININESS, power);
    Row row;
    row.texture = TextureName(material);
    row.material = {diffuse.r,  diffuse.g,  diffuse.b,  diffuse.a,  specular.r, specular.g, specular.b,
                    specular.a, emissive.r, emissive.g, emissive.b, emissive.a, power,      0.0f};
    return row;
}

Corner AssimpCorner(const aiMesh& mesh, unsigned v)
{
    // Stands in for missing normals or texture coordinates, matching the zeros the probe gives
    // past a vertex's stride.
    const aiVector3D zero(0, 0, 0);
    const aiVector3D& p = mesh.mVertices[v];
    const aiVector3D& n = mesh.HasNormals() ? mesh.mNormals[v] : zero;
    const aiVector3D& t = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0][v] : zero;
    return {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y};
}

}  // namespace

std::vector<Row> RowsOf(const gfx::xfile::XMesh& mesh, const std::vector<gfx::xfile::XMaterial>& materials)
{
    std::vector<Row> rows;
    for (const x_mesh_probe::Face& face : x_mesh_probe::FacesOf(mesh)) {
        Row row;
        // A face whose attribute has no material keeps an empty texture and zeros throughout,
        // alpha included.
        if (face.attribute < materials.size()) {
            row.texture = materials[face.attribute].TextureFilename;
            row.material = MaterialValues(materials[face.attribute].MatD3D);
        }
        std::array<Corner, 3> corners {};
        for (std::size_t k = 0; k < 3; ++k) {
            const x_mesh_probe::Corner& c = face.corners[k];
            corners[k] = {c.position[0], c.position[1], c.position[2], c.normal[0],
                          c.normal[1],   c.normal[2],   c.uv[0],       c.uv[1]};
        }
        row.corners = Canonical(corners);
        rows.push_back(row);
    }
    Sort(rows);
    return rows;
}

std::optional<std::vector<Row>> AssimpRows(std::span<const std::uint8_t> bytes)
{
    Assimp::Importer importer;
    // Bytes in memory have no file name, so the "x" hint tells assimp the format. The importer
    // owns the scene; the rows hold copies and outlive it.
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kImportFlags, "x");
    if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
        return std::nullopt;
    }
    std::vector<Row> rows;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        const Row material = MaterialRow(*scene->mMaterials[mesh.mMaterialIndex]);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Splits a polygon into a fan around its first corner: a quad 0 1 2 3 gives (0, 1, 2)
            // and (0, 2, 3). Points and lines give no row.
            for (unsigned k = 2; k < face.mNumIndices; ++k) {
                Row row = material;
                row.corners = Canonical({AssimpCorner(mesh, face.mIndices[0]), AssimpCorner(mesh, face.mIndices[k - 1]),
                                         AssimpCorner(mesh, face.mIndices[k])});
                rows.push_back(row);
            }
        }
    }
    Sort(rows);
    return rows;
}

}  // namespace x_oracle
