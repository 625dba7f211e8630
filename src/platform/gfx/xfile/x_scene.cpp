// SceneBuilder: meshes into one vertex list (a vertex per position, plus one per further
// normal a position is drawn with), fan triangles with one attribute per face, frames
// applied to the vertices they hold when they close, materials resolved at the end.
#include "platform/gfx/xfile/x_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/device/d3d_constants.h"

namespace gfx::xfile {

namespace {

// Marks a position that has no normal yet in m_firstNormal. It cannot be mistaken for a real
// entry, because NormalsUsable lets through only indices below the normal count.
constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
// A key holds the position in its high half and the normal in its low half. AddMesh has checked
// each position against the mesh's vertex count by then, so no real pair comes out as all ones.
constexpr std::uint64_t kEmptyKey = ~std::uint64_t(0);

// For the faces of every mesh that has no material list (or an empty one): opaque white
// diffuse, no texture, everything else zero, as other .X readers give such a mesh.
XMaterial DefaultMaterial()
{
    XMaterial material;
    material.MatD3D.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.MatD3D.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    material.MatD3D.Specular = {0.0f, 0.0f, 0.0f, 0.0f};
    material.MatD3D.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    material.MatD3D.Power = 0.0f;
    return material;
}

Float3 Cross(const Float3& a, const Float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Float3& a, const Float3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// With the list {2, 5}, face 1 gets 5 and so does face 7. An empty list gives 0, which still names
// a material, since the parser sets hasMaterialList only when at least one is declared.
std::uint32_t MaterialOf(const MeshData& mesh, std::size_t face)
{
    const Run<std::uint32_t>& list = mesh.faceMaterials;
    if (face < list.size()) {
        return list[face];
    }
    return list.size() == 0 ? 0 : list[list.size() - 1];
}

}  // namespace

// One MeshData is reused for mesh after mesh, so the flags must go back too: the parser skips a
// MeshNormals, MeshTextureCoords or MeshMaterialList whose flag is already set.
void MeshData::Clear()
{
    positions.Clear();
    faceCount = 0;
    faces.Clear();
    hasNormals = false;
    normals.Clear();
    normalsByPosition = false;
    normalFaceCount = 0;
    normalFaces.Clear();
    hasUvs = false;
    uvs.Clear();
    hasMaterialList = false;
    faceMaterials.Clear();
    materials.clear();
}

// --- the pair table ------------------------------------------------------------------

void SceneBuilder::PairTable::Reset()
{
    // The size has to be a power of two, because SlotOf wraps with size - 1 as a mask; Grow keeps
    // it so by doubling.
    if (m_keys.empty()) {
        m_keys.assign(1024, kEmptyKey);
        m_values.assign(1024, 0);
    }
    // Only the slots in use: a large table left by one mesh costs nothing to the next.
    for (std::uint32_t slot : m_used) {
        // The value may stay stale, as it is read only after its key has matched.
        m_keys[slot] = kEmptyKey;
    }
    m_used.clear();
}

// Open addressing with linear probing: the product's top 24 bits pick the starting slot, then the
// search steps on until it meets the key or an empty slot, where the key would go. It ends only
// because FindOrAdd keeps at least half the slots empty.
std::size_t SceneBuilder::PairTable::SlotOf(std::uint64_t key) const
{
    const std::size_t mask = m_keys.size() - 1;
    std::size_t slot = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    while (m_keys[slot] != key && m_keys[slot] != kEmptyKey) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

// Returns the vertex stored for the pair, or stores and returns `fresh`. The caller tells a new
// pair by getting `fresh` back, so it must pass a number it has not stored before.
std::uint32_t SceneBuilder::PairTable::FindOrAdd(std::uint32_t position, std::uint32_t normal, std::uint32_t fresh)
{
    // Growing comes before the slot is looked up, since it moves the entries. With 1024 slots the
    // table doubles when 512 are in use: (512 + 1) * 2 = 1026 is over 1024.
    if ((m_used.size() + 1) * 2 > m_keys.size()) {
        Grow();
    }
    const std::uint64_t key = std::uint64_t(position) << 32 | normal;
    const std::size_t slot = SlotOf(key);
    if (m_keys[slot] == key) {
        return m_values[slot];
    }
    m_keys[slot] = key;
    m_values[slot] = fresh;
    m_used.push_back(std::uint32_t(slot));
    return fresh;
}

void SceneBuilder::PairTable::Grow()
{
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> values;
    keys.swap(m_keys);
    values.swap(m_values);
    m_keys.assign(keys.size() * 2, kEmptyKey);
    m_values.assign(keys.size() * 2, 0);
    // Only the used slots are carried over. Their keys are distinct, so SlotOf stops at an empty
    // slot for each, and m_used is rewritten in place to the new slots so that the next Reset
    // clears the right ones.
    for (std::uint32_t& used : m_used) {
        const std::size_t slot = SlotOf(keys[used]);
        m_keys[slot] = keys[used];
        m_values[slot] = values[used];
        used = std::uint32_t(slot);
    }
}

// --- meshes --------------------------------------------------------------------------

std::uint32_t SceneBuilder::AddMaterial(const XMaterial& material, std::string_view name, bool topLevel)
{
    const auto index = std::uint32_t(m_materials.size());
    m_materials.push_back(material);
    if (!name.empty()) {
        // The first material of a name keeps it, except that a top-level one takes it from one
        // defined inside a mesh. If a nested "Red" is 0 and top-level ones follow as 3 and 5, the
        // name ends at 3. The material is stored either way, so an index already handed out stays
        // good.
        const auto [it, added] = m_named.try_emplace(name, Named {index, topLevel});
        if (!added && topLevel && !it->second.topLevel) {
            it->second = {index, true};
        }
    }
    return index;
}

// The normals' own face list has to match the faces corner for corner; a mesh whose list
// does not is drawn without its normals.
bool SceneBuilder::NormalsUsable(const MeshData& mesh) const
{
    const auto count = std::uint32_t(mesh.NormalCount());
    // Normals given per position have no face list to compare; there only has to be one for each
    // position.
    if (!mesh.hasNormals || mesh.normalsByPosition) {
        return mesh.hasNormals && count >= mesh.PositionCount();
    }
    // Equal word counts keep the reads of normalFaces below in range, and equal corner counts per
    // face keep both lists in step: {3, 0, 1, 2} goes with {3, 5, 5, 6}.
    if (mesh.normalFaceCount != mesh.faceCount || mesh.normalFaces.size() != mesh.faces.size()) {
        return false;
    }
    for (std::size_t w = 0; w < mesh.faces.size();) {
        const std::uint32_t size = mesh.faces[w];
        if (mesh.normalFaces[w] != size) {
            return false;
        }
        for (std::size_t k = w + 1; k <= w + size; ++k) {
            if (mesh.normalFaces[k] >= count) {
                return false;
            }
        }
        w += std::size_t(size) + 1;
    }
    return true;
}

// The mesh's vertex of every corner where a position is drawn with more than one normal:
// its position's own, or an added one for a further normal. Returns the mesh's vertex count
// (it stops counting once past the limit).
std::uint32_t SceneBuilder::MapCorners(const MeshData& mesh, bool normals)
{
    const auto positions = std::uint32_t(mesh.PositionCount());
    m_extra.clear();
    if (!normals || mesh.normalsByPosition) {
        return positions;
    }
    m_firstNormal.assign(positions, kUnset);
    m_pairs.Reset();
    bool added = false;
    // Corner words stand at the same places in both face lists.
    for (std::size_t w = 0; w < mesh.faces.size(); w += std::size_t(mesh.faces[w]) + 1) {
        for (std::size_t i = w + 1; i <= w + mesh.faces[w]; ++i) {
            const std::uint32_t p = mesh.faces[i], n = mesh.normalFaces[i];
            std::uint32_t& first = m_firstNormal[p];
            if (first == kUnset) {
                first = n;
                continue;
            }
            if (first == n) {
                continue;
            }
            // The corner list is copied from the faces only once a second normal turns up. Corners
            // already passed then hold their own position, which is right for them, and the words
            // keep the places they have in the face list.
            if (!added) {
                m_cornerVertex.resize(mesh.faces.size());
                std::memcpy(m_cornerVertex.data(), mesh.faces.At(0), mesh.faces.size() * 4);
                added = true;
            }
            const auto fresh = std::uint32_t(positions + m_extra.size());
            const std::uint32_t vertex = m_pairs.FindOrAdd(p, n, fresh);
            if (vertex == fresh) {
                m_extra.push_back({p, n});
                // The count returned is above kMaxVertices, so AddMesh refuses the mesh and the
                // half-filled corner list is never drawn from.
                if (fresh >= kMaxVertices) {
                    return fresh + 1;
                }
            }
            m_cornerVertex[i] = vertex;
        }
    }
    return std::uint32_t(positions + m_extra.size());
}

// The first mesh with texture coordinates: the vertices before it get (0, 0).
void SceneBuilder::WidenForUvs()
{
    const std::size_t count = VertexCount();
    m_vertices.resize(count * 32);
    // Runs from the last vertex down, because each one moves to a higher address: vertex 2 goes
    // from byte 48 to 64 and would overwrite vertex 3 at 72 if that had not moved yet. Low
    // vertices overlap themselves (24 to 32), hence memmove. Vertex numbers do not change, so
    // indices, and the starting vertex an open frame holds, stay valid.
    for (std::size_t v = count; v-- > 0;) {
        std::memmove(&m_vertices[v * 32], &m_vertices[v * 24], 24);
        std::memset(&m_vertices[v * 32 + 24], 0, 8);
    }
    m_stride = 32;
    m_hasUvs = true;
}

// Writes position at byte 0, normal at 12 and, in the wide layout, UV at 24. MapCorners must have
// run for this mesh: it fills m_firstNormal and m_extra.
void SceneBuilder::AppendVertices(const MeshData& mesh, bool normals)
{
    // Widening changes m_stride, so it has to come before the new bytes are counted.
    if (mesh.hasUvs && !m_hasUvs) {
        WidenForUvs();
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const std::size_t count = mesh.PositionCount();
    const std::size_t added = (count + m_extra.size()) * m_stride;
    m_vertices.resize(m_vertices.size() + added);
    std::uint8_t* out = m_vertices.data() + m_vertices.size() - added;
    auto put = [&](std::size_t p, const void* normal) {
        std::memcpy(out, mesh.positions.At(p * 3), 12);
        std::memcpy(out + 12, normal, 12);
        if (m_hasUvs) {
            // A short or absent UV list gives (0, 0): with 3 pairs, position 3 would need float 7
            // of 6.
            std::memcpy(out + 24, p * 2 + 1 < mesh.uvs.size() ? static_cast<const void*>(mesh.uvs.At(p * 2)) : zero, 8);
        }
        out += m_stride;
    };
    for (std::size_t p = 0; p < count; ++p) {
        // A position that no face uses still has kUnset here and gets a zero normal, as do all
        // positions when the normals are unusable.
        const std::uint32_t n = !normals ? kUnset : mesh.normalsByPosition ? std::uint32_t(p) : m_firstNormal[p];
        put(p, n != kUnset ? static_cast<const void*>(mesh.normals.At(std::size_t(n) * 3)) : zero);
    }
    // The order matters: entry k of m_extra has to land at vertex positions + k, the number
    // MapCorners gave it.
    for (const auto& [p, n] : m_extra) {
        put(p, mesh.normals.At(std::size_t(n) * 3));
    }
}

// `vertex(w)` is the mesh's vertex of the corner at word w of its face list.
template <typename VertexOf>
void SceneBuilder::AppendTriangles(const MeshData& mesh, VertexOf vertex, std::uint32_t base, std::uint32_t firstSlot,
                                   std::size_t triangles)
{
    // `triangles` must be the exact sum of size - 2 over the faces with three or more corners, as
    // AddMesh counts it, for the writes below are not checked against the end.
    m_indices.resize(m_indices.size() + triangles * 3);
    m_attributes.resize(m_attributes.size() + triangles);
    std::uint16_t* index = m_indices.data() + m_indices.size() - triangles * 3;
    std::uint32_t* attribute = m_attributes.data() + m_attributes.size() - triangles;
    std::size_t w = 0;
    for (std::size_t face = 0; face < mesh.faceCount; ++face) {
        const std::uint32_t size = mesh.faces[w];
        // The face is passed over but still counted by `face`, so the material list stays aligned
        // with the faces after it.
        if (size < 3) {
            w += std::size_t(size) + 1;
            continue;
        }
        const std::uint32_t material = firstSlot + (mesh.hasMaterialList ? MaterialOf(mesh, face) : 0);
        // Polygons as fans around their first corner, in the file's winding.
        const auto first = std::uint16_t(base + vertex(w + 1));
        // A face of size 4 with corners a, b, c, d gives (a, b, c) at k = 2 and (a, c, d) at k =
        // 3.
        for (std::uint32_t k = 2; k < size; ++k) {
            *index++ = first;
            *index++ = std::uint16_t(base + vertex(w + k));
            *index++ = std::uint16_t(base + vertex(w + k + 1));
            *attribute++ = material;
        }
        w += std::size_t(size) + 1;
    }
}

bool SceneBuilder::AddMesh(const MeshData& mesh)
{
    const std::size_t positions = mesh.PositionCount();
    std::size_t triangles = 0;
    for (std::size_t w = 0; w < mesh.faces.size();) {
        const std::uint32_t size = mesh.faces[w];
        for (std::size_t k = w + 1; k <= w + size; ++k) {
            if (mesh.faces[k] >= positions) {
                return false;
            }
        }
        triangles += size > 2 ? size - 2 : 0;
        w += std::size_t(size) + 1;
    }
    if (triangles == 0) {
        return true;  // points and lines only: nothing to draw, no materials to add
    }
    const bool normals = NormalsUsable(mesh);
    const auto base = std::uint32_t(VertexCount());
    if (base + MapCorners(mesh, normals) > kMaxVertices) {
        m_passedVertexLimit = true;
        return false;
    }
    std::uint32_t firstSlot = std::uint32_t(m_slots.size());
    if (mesh.hasMaterialList) {
        m_slots.insert(m_slots.end(), mesh.materials.begin(), mesh.materials.end());
    } else {
        // Every mesh without a list shares one subset.
        if (m_defaultSlot == kUnset) {
            m_defaultSlot = firstSlot;
            m_slots.push_back({MaterialSlot::kDefault, {}});
        }
        firstSlot = m_defaultSlot;
    }
    AppendVertices(mesh, normals);
    if (m_extra.empty()) {
        AppendTriangles(
            mesh, [&](std::size_t w) { return mesh.faces[w]; }, base, firstSlot, triangles);
    } else {
        AppendTriangles(
            mesh, [&](std::size_t w) { return m_cornerVertex[w]; }, base, firstSlot, triangles);
    }
    return true;
}

// Points are row vectors, with the translation in m[12] to m[14]; the fourth column is ignored.
// Since the parser calls this as each frame closes, an inner frame's matrix is applied before the
// outer one's. `first` counts vertices rather than bytes, so it survives a widening in between.
void SceneBuilder::TransformSince(std::size_t first, const std::array<float, 16>& m)
{
    std::uint8_t* const end = m_vertices.data() + m_vertices.size();
    for (std::uint8_t* v = m_vertices.data() + first * m_stride; v < end; v += m_stride) {
        Float3 p;
        std::memcpy(&p, v, 12);
        const Float3 t {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
        std::memcpy(v, &t, 12);
    }
    const Float3 r0 {m[0], m[1], m[2]}, r1 {m[4], m[5], m[6]}, r2 {m[8], m[9], m[10]};
    if (r0.x == 1 && r0.y == 0 && r0.z == 0 && r1.x == 0 && r1.y == 1 && r1.z == 0 && r2.x == 0 && r2.y == 0 &&
        r2.z == 1) {
        return;  // a translation leaves the normals exactly as the file gives them
    }
    // Normals go by the inverse transpose: the cofactor matrix, whose rows are cross
    // products of the others, over the determinant (only its sign matters once normalised).
    const Float3 c0 = Cross(r1, r2), c1 = Cross(r2, r0), c2 = Cross(r0, r1);
    // Scaling x by 2 gives the rows (1, 0, 0), (0, 2, 0), (0, 0, 2), so the normal (1, 1, 0) turns
    // towards (1, 2, 0). Mirroring x makes the determinant negative, and without the sign (1, 0,
    // 0) would stay as it is instead of becoming (-1, 0, 0).
    const float sign = Dot(r0, c0) < 0.0f ? -1.0f : 1.0f;
    for (std::uint8_t* v = m_vertices.data() + first * m_stride; v < end; v += m_stride) {
        Float3 n;
        std::memcpy(&n, v + 12, 12);
        Float3 t {sign * (n.x * c0.x + n.y * c1.x + n.z * c2.x), sign * (n.x * c0.y + n.y * c1.y + n.z * c2.y),
                  sign * (n.x * c0.z + n.y * c1.z + n.z * c2.z)};
        const float length = std::sqrt(Dot(t, t));
        // A zero normal, as AppendVertices writes where there is none, stays zero instead of being
        // divided by zero.
        if (length > 0.0f) {
            t = {t.x / length, t.y / length, t.z / length};
        }
        std::memcpy(v + 12, &t, 12);
    }
}

// --- the result ----------------------------------------------------------------------

std::unique_ptr<XMesh> SceneBuilder::Finish(std::vector<XMaterial>& materials, XLoadError& error)
{
    materials.clear();
    if (m_attributes.empty()) {
        error = XLoadError::NoTriangles;
        return nullptr;
    }
    std::vector<XMaterial> resolved;
    resolved.reserve(m_slots.size());
    for (const MaterialSlot& slot : m_slots) {
        if (slot.material == MaterialSlot::kDefault) {
            resolved.push_back(DefaultMaterial());
        } else if (slot.material != MaterialSlot::kByName) {
            resolved.push_back(m_materials[slot.material]);
        } else if (const auto it = m_named.find(slot.name); it != m_named.end()) {
            resolved.push_back(m_materials[it->second.material]);
        } else {
            error = XLoadError::UnknownMaterial;
            return nullptr;
        }
    }

    const std::uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | (m_hasUvs ? D3DFVF_TEX1 : 0u);
    auto mesh = std::make_unique<XMesh>(fvf, std::move(m_vertices), std::move(m_indices), std::move(m_attributes));
    materials = std::move(resolved);
    error = XLoadError::None;
    return mesh;
}

}  // namespace gfx::xfile
