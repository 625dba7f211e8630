// TEMPORARY, for the side-by-side bench only: the earlier loader through assimp: the .X bytes are read from memory with the "x" hint (so
// file names never matter), converted back to the file's own left-handed data, merged
// into one indexed mesh with one attribute id per face.
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/xfile/x_mesh.h"
#include "platform/gfx/xfile/x_mesh_load_assimp.h"
#include "platform/gfx/xfile/x_mesh_prescan.h"

namespace gfx::xfile {

namespace {

constexpr std::size_t kMaxVertices = 65535;
// Without ConvertToLeftHanded assimp flips z, v and the winding; with it, the file's own
// data. Polygons are split here, as fans: assimp's own triangulation aborts on some broken
// face lists.
constexpr unsigned kImportFlags =
    aiProcess_PreTransformVertices | aiProcess_ConvertToLeftHanded | aiProcess_ValidateDataStructure;

D3DCOLORVALUE ToColor(const aiColor4D& c)
{
    return {c.r, c.g, c.b, c.a};
}

std::string TextureName(const aiMaterial& material)
{
    // assimp files a texture under another slot when its name hints at one ("spec", "env", "bump" ...).
    for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_SPECULAR, aiTextureType_AMBIENT,
                               aiTextureType_EMISSIVE, aiTextureType_HEIGHT, aiTextureType_NORMALS}) {
        aiString path;
        if (material.GetTexture(type, 0, &path) == AI_SUCCESS) {
            return path.C_Str();
        }
    }
    return {};
}

XMaterial ConvertMaterial(const aiMaterial& material)
{
    XMaterial out;
    aiColor4D diffuse(0, 0, 0, 1), specular(0, 0, 0, 1), emissive(0, 0, 0, 1);
    float power = 0.0f;
    material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
    material.Get(AI_MATKEY_COLOR_SPECULAR, specular);
    material.Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    material.Get(AI_MATKEY_SHININESS, power);
    out.MatD3D.Diffuse = ToColor(diffuse);
    out.MatD3D.Ambient = out.MatD3D.Diffuse;  // the format has no ambient colour
    out.MatD3D.Specular = ToColor(specular);
    out.MatD3D.Emissive = ToColor(emissive);
    out.MatD3D.Power = power;
    out.TextureFilename = TextureName(material);
    return out;
}

// assimp adds one default material to a file that declares none; that one alone has no
// name (a file's unnamed materials get generated names).
bool HasOwnMaterials(const aiScene& scene)
{
    if (scene.mNumMaterials == 0) {
        return false;
    }
    if (scene.mNumMaterials > 1) {
        return true;
    }
    aiString name;
    return scene.mMaterials[0]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS;
}

// The merged geometry before identical vertices are joined: one vertex per face corner.
struct Corners {
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> attributes;  // per face
};

bool HasUVs(const aiScene& scene)
{
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        if (scene.mMeshes[m]->HasTextureCoords(0)) {
            return true;
        }
    }
    return false;
}

void AppendVertex(const aiMesh& mesh, unsigned v, bool uvs, std::vector<std::uint8_t>& out)
{
    const aiVector3D zero(0, 0, 0);
    const aiVector3D& p = mesh.mVertices[v];
    const aiVector3D& n = mesh.HasNormals() ? mesh.mNormals[v] : zero;
    const aiVector3D& t = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0][v] : zero;
    const float values[8] = {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + (uvs ? 32 : 24));
}

Corners CollectCorners(const aiScene& scene, bool uvs, bool ownMaterials)
{
    Corners corners;
    corners.stride = uvs ? 32 : 24;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (std::any_of(face.mIndices, face.mIndices + face.mNumIndices,
                            [&](unsigned i) { return i >= mesh.mNumVertices; })) {
                continue;
            }
            // Points and lines give no triangle; a polygon gives a fan around its first corner.
            for (unsigned k = 2; k < face.mNumIndices; ++k) {
                for (unsigned corner : {0u, k - 1, k}) {
                    AppendVertex(mesh, face.mIndices[corner], uvs, corners.vertices);
                }
                corners.attributes.push_back(ownMaterials ? mesh.mMaterialIndex : 0u);
            }
        }
    }
    return corners;
}

// Joins byte-identical corners; returns the index of each corner's vertex, or an empty
// vector when more than 65,535 vertices remain.
std::vector<std::uint16_t> JoinCorners(Corners& corners)
{
    const std::size_t stride = corners.stride;
    const std::size_t count = corners.vertices.size() / stride;
    const std::uint8_t* data = corners.vertices.data();
    auto hash = [&](std::size_t i) {
        std::string_view bytes(reinterpret_cast<const char*>(data + i * stride), stride);
        return std::hash<std::string_view> {}(bytes);
    };
    auto equal = [&](std::size_t a, std::size_t b) {
        return std::memcmp(data + a * stride, data + b * stride, stride) == 0;
    };
    std::unordered_map<std::size_t, std::uint16_t, decltype(hash), decltype(equal)> seen(count, hash, equal);
    std::vector<std::uint16_t> indices(count);
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < count; ++i) {
        auto [it, added] = seen.try_emplace(i, std::uint16_t(seen.size()));
        if (added) {
            if (seen.size() > kMaxVertices) {
                return {};
            }
            joined.insert(joined.end(), data + i * stride, data + (i + 1) * stride);
        }
        indices[i] = it->second;
    }
    corners.vertices.swap(joined);
    return indices;
}

std::unique_ptr<XMesh> BuildMesh(const aiScene& scene, bool ownMaterials)
{
    const bool uvs = HasUVs(scene);
    Corners corners = CollectCorners(scene, uvs, ownMaterials);
    if (corners.attributes.empty()) {
        return nullptr;
    }
    const std::vector<std::uint16_t> indices = JoinCorners(corners);
    if (indices.empty()) {
        return nullptr;
    }
    const std::uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | (uvs ? D3DFVF_TEX1 : 0u);
    const auto vertexCount = std::uint32_t(corners.vertices.size() / corners.stride);
    auto mesh = std::make_unique<XMesh>(std::uint32_t(corners.attributes.size()), vertexCount, fvf);
    std::memcpy(mesh->Vertices().data(), corners.vertices.data(), corners.vertices.size());
    std::memcpy(mesh->Indices().data(), indices.data(), indices.size() * 2);
    std::memcpy(mesh->Attributes().data(), corners.attributes.data(), corners.attributes.size() * 4);
    return mesh;
}

}  // namespace

std::unique_ptr<XMesh> LoadWithAssimp(std::span<const std::uint8_t> bytes, std::vector<XMaterial>& materials)
{
    materials.clear();
    if (bytes.empty() || !MaterialListsComplete(bytes)) {
        return nullptr;
    }
    try {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kImportFlags, "x");
        if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || scene->mNumMeshes == 0) {
            return nullptr;
        }
        const bool ownMaterials = HasOwnMaterials(*scene);
        auto mesh = BuildMesh(*scene, ownMaterials);
        if (!mesh) {
            return nullptr;
        }
        for (unsigned i = 0; ownMaterials && i < scene->mNumMaterials; ++i) {
            materials.push_back(ConvertMaterial(*scene->mMaterials[i]));
        }
        return mesh;
    } catch (const std::exception&) {
        materials.clear();
        return nullptr;
    }
}

}  // namespace gfx::xfile
