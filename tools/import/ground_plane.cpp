/*
 * Makes a checker picture and a grid of ground cells to draw it on, and joins one mesh onto
 * another. The picture and the grid meet only in the texture name the caller passes and in the
 * texture coordinates, which count repeats of the picture. The joining step works on finished
 * meshes and shifts the added one's indices past what is already there. No state is kept between
 * calls.
 */
#include "ground_plane.h"

#include <algorithm>

namespace cityimport {

namespace {

constexpr int kPictureSide = 16;      // texels; two squares each way
constexpr float kPictureMetres = 16;  // the picture repeats every 16 m
constexpr float kInnerCell = 8;
constexpr std::uint32_t kLight = 0xFF8E9682u, kDark = 0xFF697160u;

}  // namespace

std::vector<std::uint32_t> GroundPicture(int& width, int& height)
{
    width = height = kPictureSide;
    std::vector<std::uint32_t> pixels;
    // Light where x and y fall in the same half: texels (0,0) and (8,8) are light, (8,0) is dark.
    for (int y = 0; y < kPictureSide; ++y)
        for (int x = 0; x < kPictureSide; ++x)
            pixels.push_back(((x < kPictureSide / 2) == (y < kPictureSide / 2)) ? kLight : kDark);
    return pixels;
}

void AddGroundPlane(citykit::MeshBuilder& mesh, const GroundPlane& plane, const std::string& texture)
{
    // A half size of 100 gives 0, 8, 16, 32, 64, 100; the strict comparison keeps the edge from
    // being listed twice.
    std::vector<float> offsets = {0};
    for (float d = kInnerCell; d < plane.halfSize; d *= 2)
        offsets.push_back(d);
    offsets.push_back(plane.halfSize);
    std::vector<float> lines;
    // Mirrored without the zero, which would otherwise make a row of cells with no width.
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        if (*it > 0)
            lines.push_back(-*it);
    lines.insert(lines.end(), offsets.begin(), offsets.end());
    const std::uint32_t material = mesh.Material(texture);
    // Measured from the plane's centre, so the checker stays fixed to it; 8 m out is u = 0.5, one
    // square.
    const auto uv = [](float x, float z) { return citykit::Uv {x / kPictureMetres, -z / kPictureMetres}; };
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        for (std::size_t j = 0; j + 1 < lines.size(); ++j) {
            const float x0 = lines[i], x1 = lines[i + 1], z0 = lines[j], z1 = lines[j + 1];
            citykit::AddGround(mesh, plane.centreX + x0, plane.centreZ + z0, plane.centreX + x1, plane.centreZ + z1,
                               plane.height, {uv(x0, z0), uv(x0, z1), uv(x1, z1), uv(x1, z0)}, material);
        }
}

void AppendMesh(citykit::Mesh& mesh, const citykit::Mesh& extra)
{
    // Normals only when both have them for every face.
    const bool normals = mesh.normalFaces.size() == mesh.faces.size() && extra.normalFaces.size() == extra.faces.size();
    if (!normals) {
        mesh.normals.clear();
        mesh.normalFaces.clear();
    }
    // Taken before anything is appended: with 100 points already there, the added mesh's point 3
    // becomes 103.
    const auto firstPoint = std::uint32_t(mesh.positions.size());
    const auto firstMaterial = std::uint32_t(mesh.materials.size());
    const auto firstNormal = std::uint32_t(mesh.normals.size());
    // Padded first, or the added coordinates would slide onto the earlier points; the second
    // resize covers an added mesh with too few.
    mesh.uvs.resize(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), extra.positions.begin(), extra.positions.end());
    mesh.uvs.insert(mesh.uvs.end(), extra.uvs.begin(), extra.uvs.end());
    mesh.uvs.resize(mesh.positions.size());
    for (std::size_t f = 0; f < extra.faces.size(); ++f) {
        const citykit::Triangle& t = extra.faces[f];
        mesh.faces.push_back({t.a + firstPoint, t.b + firstPoint, t.c + firstPoint});
        mesh.faceMaterials.push_back(extra.faceMaterials[f] + firstMaterial);
        if (normals) {
            const citykit::Triangle& n = extra.normalFaces[f];
            mesh.normalFaces.push_back({n.a + firstNormal, n.b + firstNormal, n.c + firstNormal});
        }
    }
    if (normals)
        mesh.normals.insert(mesh.normals.end(), extra.normals.begin(), extra.normals.end());
    mesh.materials.insert(mesh.materials.end(), extra.materials.begin(), extra.materials.end());
}

}  // namespace cityimport
