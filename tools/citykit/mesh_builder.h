// A mesh being put together quad by quad: positions, one of six axis normals per face,
// UVs per corner and a white material (by texture name) per face, for the .X writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "citykit/mesh.h"

namespace citykit {

enum class Facing : std::uint32_t {
    PlusX,
    MinusX,
    PlusY,
    MinusY,
    PlusZ,
    MinusZ
};
inline constexpr std::array<Vec3, 6> kFacingNormals = {
    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

struct Face {
    std::uint32_t a, b, c;
    Facing facing;
    std::uint32_t material;
};

class MeshBuilder {
public:
    // The index of the material that shows `texture`, made on first use.
    std::uint32_t Material(const std::string& texture);
    // Corners clockwise as seen from the side the quad faces (the front side in
    // left-handed axes), each with its UV; two triangles.
    void AddQuad(const std::array<Vec3, 4>& corners, const std::array<Uv, 4>& uvs, Facing facing,
                 std::uint32_t material);

    const std::vector<Vec3>& Positions() const { return m_positions; }
    const std::vector<Uv>& Uvs() const { return m_uvs; }
    const std::vector<Face>& Faces() const { return m_faces; }
    const std::vector<std::string>& Textures() const { return m_textures; }

    Mesh ToMesh() const;

private:
    std::vector<Vec3> m_positions;
    std::vector<Uv> m_uvs;
    std::vector<Face> m_faces;
    std::vector<std::string> m_textures;
};

// A horizontal quad at height y over [x0, x1] × [z0, z1], facing up (down when `down`);
// `uvs` belong to the corners (x0, z0), (x0, z1), (x1, z1), (x1, z0) in that order.
void AddGround(MeshBuilder& mesh, float x0, float z0, float x1, float z1, float y, std::array<Uv, 4> uvs,
               std::uint32_t material, bool down = false);

}  // namespace citykit
