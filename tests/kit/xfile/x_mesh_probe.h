// Reading a loaded XMesh back as plain values for tests: each face's attribute and its
// three corners (position, normal, texture coordinates) in index order, and the mesh's
// triangles as a set that does not depend on their order or on which corner leads.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/xfile/x_mesh.h"

namespace x_mesh_probe {

using Position = std::array<float, 3>;
using Triangle = std::array<Position, 3>;

struct Corner {
    std::array<float, 3> position {};
    std::array<float, 3> normal {};
    std::array<float, 2> uv {};  // (0, 0) without texture coordinates

    friend bool operator==(const Corner&, const Corner&) = default;
};

struct Face {
    std::uint32_t attribute = 0;
    std::array<Corner, 3> corners {};
};

inline Corner VertexOf(const gfx::xfile::XMesh& mesh, std::uint32_t v)
{
    float f[8] = {};
    std::memcpy(f, mesh.Vertices().data() + std::size_t(v) * mesh.Stride(), mesh.Stride());
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7]}};
}

// A vertex's eight floats: position, normal, texture coordinates (0 past its stride).
inline std::array<float, 8> VertexFloats(const gfx::xfile::XMesh& mesh, std::uint32_t v)
{
    const Corner c = VertexOf(mesh, v);
    return {c.position[0], c.position[1], c.position[2], c.normal[0], c.normal[1], c.normal[2], c.uv[0], c.uv[1]};
}

inline std::uint16_t IndexAt(const gfx::xfile::XMesh& mesh, std::size_t i)
{
    std::uint16_t index;
    std::memcpy(&index, mesh.Indices().data() + i * 2, 2);
    return index;
}

// The attribute of face `f`; throws std::out_of_range past the last face.
inline std::uint32_t AttributeOf(const gfx::xfile::XMesh& mesh, std::uint32_t f)
{
    if (f >= mesh.GetNumFaces())
        throw std::out_of_range("no face " + std::to_string(f));
    std::uint32_t attribute;
    std::memcpy(&attribute, mesh.Attributes().data() + std::size_t(f) * 4, 4);
    return attribute;
}

inline std::vector<Face> FacesOf(const gfx::xfile::XMesh& mesh)
{
    std::vector<Face> faces(mesh.GetNumFaces());
    for (std::uint32_t f = 0; f < mesh.GetNumFaces(); ++f) {
        faces[f].attribute = AttributeOf(mesh, f);
        for (int k = 0; k < 3; ++k) {
            faces[f].corners[std::size_t(k)] = VertexOf(mesh, IndexAt(mesh, f * 3 + std::size_t(k)));
        }
    }
    return faces;
}

inline std::vector<std::array<float, 3>> PositionsOf(const Face& face)
{
    return {face.corners[0].position, face.corners[1].position, face.corners[2].position};
}

// Rotated so the smallest corner leads: equal for the same triangle with the same winding.
inline Triangle Canonical(Triangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// (attribute, triangle) of every face, sorted: the mesh's content regardless of order.
inline std::vector<std::pair<std::uint32_t, Triangle>> FaceSet(const gfx::xfile::XMesh& mesh)
{
    std::vector<std::pair<std::uint32_t, Triangle>> out;
    for (const Face& face : FacesOf(mesh)) {
        const Triangle t = {face.corners[0].position, face.corners[1].position, face.corners[2].position};
        out.emplace_back(face.attribute, Canonical(t));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace x_mesh_probe
