// The meshes of a .X file merged into one XMesh: each Mesh object as the parser hands it
// over, placed by the frames around it, its materials appended to one list (references by
// name resolved once the whole file is read) and its faces fanned into triangles.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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

// A list of 32-bit values (floats or integers) as the parser hands it over: a view of the
// file's own bytes where a binary file holds the list whole, else the values read into
// `owned`. Copying a mesh's lists would cost more than reading them.
template <typename T>
class Run {
public:
    static_assert(sizeof(T) == 4);

    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Clear()
    {
        m_bytes = nullptr;
        m_size = 0;
        owned.clear();
    }
    void View(const std::uint8_t* bytes, std::size_t size)
    {
        owned.clear();
        m_bytes = bytes;
        m_size = size;
    }
    // Makes the run what `owned` holds.
    void Adopt()
    {
        m_bytes = reinterpret_cast<const std::uint8_t*>(owned.data());
        m_size = owned.size();
    }
    std::size_t size() const { return m_size; }
    T operator[](std::size_t i) const
    {
        T value;
        std::memcpy(&value, m_bytes + i * 4, 4);
        return value;
    }
    const std::uint8_t* At(std::size_t i) const { return m_bytes + i * 4; }

    std::vector<T> owned;

private:
    const std::uint8_t* m_bytes = nullptr;
    std::size_t m_size = 0;
};

// One Mesh object as the file gives it, in its own frame's space. The parser reuses one
// for every mesh, so the buffers keep their room.
struct MeshData {
    std::size_t PositionCount() const { return positions.size() / 3; }
    std::size_t NormalCount() const { return normals.size() / 3; }

    Run<float> positions;  // x, y, z of each
    std::uint32_t faceCount = 0;
    Run<std::uint32_t> faces;  // per face: its corner count, then the position of each corner
    bool hasNormals = false;
    Run<float> normals;              // x, y, z of each
    bool normalsByPosition = false;  // one normal per position instead of a face list
    std::uint32_t normalFaceCount = 0;
    Run<std::uint32_t> normalFaces;  // as `faces`, with normal indices
    bool hasUvs = false;
    Run<float> uvs;  // u, v of each position; missing ones are (0, 0)
    bool hasMaterialList = false;
    Run<std::uint32_t> faceMaterials;  // may be shorter than the faces: the last repeats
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
    std::size_t VertexCount() const { return m_vertices.size() / m_stride; }
    // An AddMesh failed for the vertex limit.
    bool PassedVertexLimit() const { return m_passedVertexLimit; }
    // Places the vertices added since `first` by a frame's matrix (row vectors, so a child
    // frame's matrix, applied first, comes before its parent's).
    void TransformSince(std::size_t first, const std::array<float, 16>& matrix);
    // The merged mesh and its materials; none without a triangle or when a material
    // reference names no material. The faces of every mesh without a material list (or
    // with an empty one) share one subset of a default material: opaque white diffuse.
    std::unique_ptr<XMesh> Finish(std::vector<XMaterial>& materials, XLoadError& error);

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
    void WidenForUvs();
    void AppendVertices(const MeshData& mesh, bool normals);
    template <typename VertexOf>
    void AppendTriangles(const MeshData& mesh, VertexOf vertex, std::uint32_t base, std::uint32_t firstSlot,
                         std::size_t triangles);

    // Position, normal and, once a mesh has them, texture coordinates: the mesh's own
    // vertex layout, so the buffer becomes the mesh's.
    std::vector<std::uint8_t> m_vertices;
    std::size_t m_stride = 24;
    bool m_hasUvs = false;
    std::vector<std::uint16_t> m_indices;
    std::vector<std::uint32_t> m_attributes;

    std::vector<XMaterial> m_materials;
    std::unordered_map<std::string_view, Named> m_named;
    std::vector<MaterialSlot> m_slots;          // the merged material list
    std::uint32_t m_defaultSlot = 0xFFFFFFFFu;  // the meshes without a list: their shared slot, once one came
    bool m_passedVertexLimit = false;

    // Scratch of AddMesh, kept between meshes.
    std::vector<std::uint32_t> m_cornerVertex;  // by face list word, when a mesh has vertices beyond its positions
    std::vector<std::uint32_t> m_firstNormal;
    std::vector<std::array<std::uint32_t, 2>> m_extra;  // (position, normal) of the added vertices
    PairTable m_pairs;
};

}  // namespace gfx::xfile
