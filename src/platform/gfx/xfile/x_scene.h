// The meshes of a .X file merged into one XMesh: each Mesh object as the parser hands it
// over, placed by the frames around it, its materials appended to one list (references by
// name resolved once the whole file is read) and its faces fanned into triangles.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gfx/xfile/x_mesh.h"

namespace gfx::xfile {

struct Float3 {
    float x, y, z;
};

struct Float2 {
    float u, v;
};

// An entry of a mesh's material list: a material read in place, or a name to look up.
struct MaterialSlot {
    static constexpr std::uint32_t kByName = 0xFFFFFFFFu;
    static constexpr std::uint32_t kDefault = 0xFFFFFFFEu;  // for a mesh without a list

    std::uint32_t material = kByName;  // index into the scene's materials
    std::string_view name;
};

// One Mesh object as the file gives it, in its own frame's space. The parser reuses one
// for every mesh, so the buffers keep their room.
struct MeshData {
    std::vector<Float3> positions;
    std::vector<std::uint32_t> faceSizes;  // corners per face
    std::vector<std::uint32_t> corners;    // position index of each corner, face after face
    bool hasNormals = false;
    std::vector<Float3> normals;
    std::vector<std::uint32_t> normalFaceSizes;
    std::vector<std::uint32_t> normalCorners;
    bool hasUvs = false;
    std::vector<Float2> uvs;  // one per position; missing ones are (0, 0)
    bool hasMaterialList = false;
    std::vector<std::uint32_t> faceMaterials;  // may be shorter than the faces: the last repeats
    std::vector<MaterialSlot> materials;

    void Clear();
};

class SceneBuilder {
public:
    static constexpr std::size_t kMaxVertices = 65535;

    // A Material object; returns its index. A named one can be referred to: a top-level
    // definition wins over one inside a mesh's list, else the first of the name.
    std::uint32_t AddMaterial(const XMaterial& material, std::string_view name, bool topLevel);
    // Appends a mesh. False when a corner names no position or the merged mesh would pass
    // 65,535 vertices.
    bool AddMesh(const MeshData& mesh);
    std::size_t VertexCount() const { return m_positions.size(); }
    // Places the vertices added since `first` by a frame's matrix (row vectors, so a child
    // frame's matrix, applied first, comes before its parent's).
    void TransformSince(std::size_t first, const std::array<float, 16>& matrix);
    // The merged mesh and its materials; none without a triangle or when a material
    // reference names no material. A file whose meshes have no material list gives its
    // mesh with attribute 0 and no materials.
    std::unique_ptr<XMesh> Finish(std::vector<XMaterial>& materials);

private:
    struct Named {
        std::uint32_t material;
        bool topLevel;
    };

    // (position, normal) pairs beyond a position's first normal, to their vertex; open
    // addressing, as a mesh can hold hundreds of thousands of corners.
    class PairTable {
    public:
        void Reset();
        // The vertex of the pair, or `fresh` when it was not there (it is then added).
        std::uint32_t FindOrAdd(std::uint32_t position, std::uint32_t normal, std::uint32_t fresh);

    private:
        std::size_t SlotOf(std::uint64_t key) const;  // the key's slot, or the empty one it would take
        void Grow();

        std::vector<std::uint64_t> m_keys;  // a power of two of slots, at most half of them used
        std::vector<std::uint32_t> m_values;
        std::vector<std::uint32_t> m_used;  // the slots in use
    };

    bool NormalsUsable(const MeshData& mesh) const;
    std::uint32_t MapCorners(const MeshData& mesh, bool normals);
    void AppendVertices(const MeshData& mesh, bool normals);
    void AppendTriangles(const MeshData& mesh, std::uint32_t firstSlot);

    std::vector<Float3> m_positions;
    std::vector<Float3> m_normals;
    std::vector<Float2> m_uvs;
    bool m_hasUvs = false;
    std::vector<std::uint16_t> m_indices;
    std::vector<std::uint32_t> m_attributes;

    std::vector<XMaterial> m_materials;
    std::unordered_map<std::string_view, Named> m_named;
    std::vector<MaterialSlot> m_slots;  // the merged material list
    bool m_anyList = false;

    // Scratch of AddMesh, kept between meshes.
    std::vector<std::uint32_t> m_cornerVertex;
    std::vector<std::uint32_t> m_firstNormal;
    std::vector<std::array<std::uint32_t, 2>> m_extra;  // (position, normal) of the added vertices
    PairTable m_pairs;
};

}  // namespace gfx::xfile
