// Meshes written by hand for tests, without a file: positions in XYZ | NORMAL vertices,
// faces given by index and attribute; and a grid of quads in three attributes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/xfile/x_mesh_probe.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace x_mesh_maker {

using x_mesh_probe::Position;

// Three indices and one attribute per face.
inline std::unique_ptr<gfx::xfile::XMesh> MakeMesh(const std::vector<Position>& positions,
                                                   const std::vector<std::uint16_t>& indices,
                                                   const std::vector<std::uint32_t>& attributes)
{
    auto mesh = gfx::xfile::XMesh::Create(std::uint32_t(attributes.size()), std::uint32_t(positions.size()),
                                          D3DFVF_XYZ | D3DFVF_NORMAL);
    for (std::size_t v = 0; v < positions.size(); ++v) {
        std::memcpy(mesh->Vertices().data() + v * 24, positions[v].data(), 12);
    }
    std::memcpy(mesh->Indices().data(), indices.data(), indices.size() * 2);
    std::memcpy(mesh->Attributes().data(), attributes.data(), attributes.size() * 4);
    return mesh;
}

// A 6 × 6 grid of quads whose faces carry attributes 2, 0, 1 in turn.
inline std::unique_ptr<gfx::xfile::XMesh> Grid()
{
    std::vector<Position> positions;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            positions.push_back({float(x), float(y), 0});
        }
    }
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> attributes;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const auto a = std::uint16_t(y * 7 + x), b = std::uint16_t(a + 7);
            indices.insert(indices.end(), {a, b, std::uint16_t(b + 1), a, std::uint16_t(b + 1), std::uint16_t(a + 1)});
            attributes.push_back((attributes.size() + 2) % 3);
            attributes.push_back((attributes.size() + 2) % 3);
        }
    }
    return MakeMesh(positions, indices, attributes);
}

}  // namespace x_mesh_maker
