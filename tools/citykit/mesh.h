// A mesh as the ride's .X reader takes it: positions with texture coordinates, triangles
// with a material each, and materials of a diffuse colour and a texture file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace citykit {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
struct Uv {
    float u = 0, v = 0;
};
struct Triangle {
    std::uint32_t a = 0, b = 0, c = 0;
};

struct Material {
    float r = 1, g = 1, b = 1, a = 1;
    std::string texture;  // empty: none
};

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Uv> uvs;  // one per position, or none at all
    std::vector<Triangle> faces;
    std::vector<std::uint32_t> faceMaterials;  // one per face
    std::vector<Material> materials;
    // Optional normals: a normal triangle (indices into `normals`) per face.
    std::vector<Vec3> normals;
    std::vector<Triangle> normalFaces;
};

}  // namespace citykit
