// Reading a loaded XMesh back as plain values for tests: each face's attribute and its
// three corners (position, normal, texture coordinates) in index order.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gfx/xfile/x_mesh.h"

namespace x_mesh_probe {

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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

inline std::uint16_t IndexAt(const gfx::xfile::XMesh& mesh, std::size_t i)
{
    std::uint16_t index;
    std::memcpy(&index, mesh.Indices().data() + i * 2, 2);
    return index;
}

inline std::vector<Face> FacesOf(const gfx::xfile::XMesh& mesh)
{
    std::vector<Face> faces(mesh.GetNumFaces());
    for (std::uint32_t f = 0; f < mesh.GetNumFaces(); ++f) {
        std::memcpy(&faces[f].attribute, mesh.Attributes().data() + f * 4, 4);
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

}  // namespace x_mesh_probe
