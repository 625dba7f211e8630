// Quads into the mesh.
#include "citykit/mesh_builder.h"

#include <algorithm>

namespace citykit {

// A linear search by exact name. Names are only ever appended, so an index handed out earlier
// stays valid.
std::uint32_t MeshBuilder::Material(const std::string& texture)
{
    const auto found = std::find(m_textures.begin(), m_textures.end(), texture);
    if (found != m_textures.end())
        return std::uint32_t(found - m_textures.begin());
    m_textures.push_back(texture);
    return std::uint32_t(m_textures.size() - 1);
}

void MeshBuilder::AddQuad(const std::array<Vec3, 4>& corners, const std::array<Uv, 4>& uvs, Facing facing,
                          std::uint32_t material)
{
    // Taken before the corners go in. Quads share no vertices, so each corner keeps its own UV;
    // the second quad gets first = 4 and the triangles 4, 5, 6 and 4, 6, 7.
    const auto first = std::uint32_t(m_positions.size());
    for (int i = 0; i < 4; ++i) {
        m_positions.push_back(corners[i]);
        m_uvs.push_back(uvs[i]);
    }
    m_faces.push_back({first, first + 1, first + 2, facing, material});
    m_faces.push_back({first, first + 2, first + 3, facing, material});
}

Mesh MeshBuilder::ToMesh() const
{
    Mesh mesh;
    mesh.positions = m_positions;
    mesh.uvs = m_uvs;
    // All six normals go in, in the order of Facing, so a face's enumerator value is its normal
    // index: PlusY is 2, (0, 1, 0).
    mesh.normals.assign(kFacingNormals.begin(), kFacingNormals.end());
    for (const Face& f : m_faces) {
        const auto n = std::uint32_t(f.facing);
        mesh.faces.push_back({f.a, f.b, f.c});
        mesh.normalFaces.push_back({n, n, n});
        mesh.faceMaterials.push_back(f.material);
    }
    // Same order as m_textures, which keeps the material indices in the faces right.
    for (const std::string& texture : m_textures)
        mesh.materials.push_back(citykit::Material {1, 1, 1, 1, texture});
    return mesh;
}

// Seen from above with x right and z forward, (x0,z0) (x0,z1) (x1,z1) (x1,z0) runs clockwise.
void AddGround(MeshBuilder& mesh, float x0, float z0, float x1, float z1, float y, std::array<Uv, 4> uvs,
               std::uint32_t material, bool down)
{
    std::array<Vec3, 4> corners = {Vec3 {x0, y, z0}, Vec3 {x0, y, z1}, Vec3 {x1, y, z1}, Vec3 {x1, y, z0}};
    if (down) {
        // Exchanging two opposite corners reverses the winding, so the quad shows its front from
        // below; the UVs move along to stay with their corners.
        std::swap(corners[1], corners[3]);
        std::swap(uvs[1], uvs[3]);
    }
    mesh.AddQuad(corners, uvs, down ? Facing::MinusY : Facing::PlusY, material);
}

}  // namespace citykit
