// Welding keys on position, texture coordinates and material, so faces of two materials
// never share a vertex. meshoptimizer's simplifier then keeps the seams where vertices
// of one position part (texture or material edges); it first tries with the mesh's open
// borders locked, then without, then, as a last resort, its sloppy variant, each time
// aiming lower until the vertices the faces use fit.
#include "mesh_fit.h"

#include <algorithm>
#include <meshoptimizer.h>
#include <vector>

namespace cityimport {

namespace {

struct Vertex {
    float x, y, z, u, v;
    std::uint32_t material;
};

std::size_t UsedVertices(const std::vector<unsigned>& indices, std::size_t vertexCount)
{
    std::vector<bool> used(vertexCount, false);
    std::size_t count = 0;
    for (const unsigned i : indices)
        if (!used[i]) {
            used[i] = true;
            ++count;
        }
    return count;
}

// The next index count to aim at: below the limit by what an attempt that gave `count`
// indices using `used` vertices missed it by.
std::size_t AimBelowLimit(std::size_t target, std::size_t count, std::size_t used)
{
    const double shrink = double(kMaxVertices) / double(std::max<std::size_t>(used, 1)) * 0.95;
    return std::max<std::size_t>(3, std::size_t(double(std::min(target, count)) * shrink) / 3 * 3);
}

// Simplified indices whose vertices fit, or none when no attempt got there.
std::vector<unsigned> Simplify(const std::vector<unsigned>& indices, const std::vector<Vertex>& vertices)
{
    enum class Way {
        LockedBorders,
        Free,
        Sloppy
    };
    const std::size_t allUsed = UsedVertices(indices, vertices.size());
    std::vector<unsigned> out(indices.size());
    for (Way way : {Way::LockedBorders, Way::Free, Way::Sloppy}) {
        // Each way aims from the whole mesh, then lower and with more error allowed each time.
        std::size_t target = AimBelowLimit(indices.size(), indices.size(), allUsed);
        float targetError = 0.02f;
        for (int attempt = 0; attempt < 11; ++attempt) {
            std::size_t count = 0;
            const float* positions = &vertices[0].x;
            if (way == Way::Sloppy) {
                count = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions, vertices.size(),
                                               sizeof(Vertex), target, targetError, nullptr);
            } else {
                const unsigned options = way == Way::LockedBorders ? unsigned(meshopt_SimplifyLockBorder) : 0u;
                count = meshopt_simplify(out.data(), indices.data(), indices.size(), positions, vertices.size(),
                                         sizeof(Vertex), target, targetError, options, nullptr);
            }
            std::vector<unsigned> result(out.begin(), out.begin() + std::ptrdiff_t(count));
            const std::size_t left = UsedVertices(result, vertices.size());
            if (left <= kMaxVertices && count > 0)
                return result;
            target = AimBelowLimit(target, count, left);
            targetError = std::min(1.0f, targetError * 2.0f);
        }
    }
    return {};
}

// Simplified indices of at most `maxIndices`, or none when no attempt got there.
std::vector<unsigned> SimplifyToCount(const std::vector<unsigned>& indices, const std::vector<Vertex>& vertices,
                                      std::size_t maxIndices)
{
    std::vector<unsigned> out(indices.size());
    const float* positions = &vertices[0].x;
    std::size_t target = maxIndices / 3 * 3;
    for (int attempt = 0; attempt < 4 && target >= 3; ++attempt) {
        // Error unbounded: the budget, not the error, decides how far it goes.
        std::size_t count = meshopt_simplify(out.data(), indices.data(), indices.size(), positions, vertices.size(),
                                             sizeof(Vertex), target, 1.0f, 0, nullptr);
        if (count > maxIndices)
            count = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions, vertices.size(),
                                           sizeof(Vertex), target, 1.0f, nullptr);
        if (count > 0 && count <= maxIndices)
            return std::vector<unsigned>(out.begin(), out.begin() + std::ptrdiff_t(count));
        target = target * 9 / 10 / 3 * 3;
    }
    return {};
}

// Welds identical vertices: `unique` and `indices` into it; fills the report's counts in.
void Weld(const citykit::Mesh& mesh, std::vector<Vertex>& unique, std::vector<unsigned>& indices, FitReport& report)
{
    const std::size_t vertexCount = mesh.positions.size();
    std::vector<Vertex> vertices(vertexCount);
    std::vector<std::uint32_t> vertexMaterial(vertexCount, 0);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        for (const std::uint32_t i : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c})
            vertexMaterial[i] = mesh.faceMaterials[f];
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const citykit::Uv uv = i < mesh.uvs.size() ? mesh.uvs[i] : citykit::Uv {};
        vertices[i] = {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z, uv.u, uv.v, vertexMaterial[i]};
    }
    indices.clear();
    indices.reserve(mesh.faces.size() * 3);
    for (const citykit::Triangle& f : mesh.faces)
        indices.insert(indices.end(), {f.a, f.b, f.c});
    report.verticesIn = vertexCount;
    report.facesIn = mesh.faces.size();

    std::vector<unsigned> remap(vertexCount);
    const std::size_t welded = meshopt_generateVertexRemap(remap.data(), indices.data(), indices.size(),
                                                           vertices.data(), vertexCount, sizeof(Vertex));
    unique.resize(welded);
    meshopt_remapVertexBuffer(unique.data(), vertices.data(), vertexCount, sizeof(Vertex), remap.data());
    meshopt_remapIndexBuffer(indices.data(), indices.data(), indices.size(), remap.data());
    report.verticesWelded = welded;
}

// The mesh made anew from the welded vertices and the faces' indices: the vertices in the
// order the faces first use them, the unused ones dropped.
void Rebuild(citykit::Mesh& mesh, const std::vector<Vertex>& unique, std::vector<unsigned>& indices, FitReport& report)
{
    std::vector<unsigned> order(unique.size());
    const std::size_t used =
        meshopt_optimizeVertexFetchRemap(order.data(), indices.data(), indices.size(), unique.size());
    std::vector<Vertex> kept(used);
    meshopt_remapVertexBuffer(kept.data(), unique.data(), unique.size(), sizeof(Vertex), order.data());
    meshopt_remapIndexBuffer(indices.data(), indices.data(), indices.size(), order.data());

    mesh.positions.clear();
    mesh.uvs.clear();
    mesh.positions.reserve(kept.size());
    mesh.uvs.reserve(kept.size());
    for (const Vertex& v : kept) {
        mesh.positions.push_back({v.x, v.y, v.z});
        mesh.uvs.push_back({v.u, v.v});
    }
    mesh.faces.clear();
    mesh.faceMaterials.clear();
    mesh.faces.reserve(indices.size() / 3);
    mesh.faceMaterials.reserve(indices.size() / 3);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        mesh.faces.push_back({indices[i], indices[i + 1], indices[i + 2]});
        mesh.faceMaterials.push_back(kept[indices[i]].material);
    }
    report.verticesOut = kept.size();
    report.facesOut = mesh.faces.size();
}

}  // namespace

bool FitMesh(citykit::Mesh& mesh, bool simplify, FitReport& report, std::string& error)
{
    std::vector<Vertex> unique;
    std::vector<unsigned> indices;
    Weld(mesh, unique, indices, report);
    const std::size_t welded = unique.size();
    if (welded > kMaxVertices) {
        if (!simplify) {
            error = "the city has " + std::to_string(welded) + " vertices after welding, and the ride takes " +
                    std::to_string(kMaxVertices) + " in one mesh (--no-simplify refuses to simplify it)";
            return false;
        }
        indices = Simplify(indices, unique);
        if (indices.empty()) {
            error = "the city's " + std::to_string(welded) + " vertices cannot be simplified to " +
                    std::to_string(kMaxVertices);
            return false;
        }
        report.simplified = true;
    }
    Rebuild(mesh, unique, indices, report);
    return true;
}

bool FitFaces(citykit::Mesh& mesh, bool simplify, std::size_t maxFaces, FitReport& report, std::string& error)
{
    std::vector<Vertex> unique;
    std::vector<unsigned> indices;
    Weld(mesh, unique, indices, report);
    if (indices.size() / 3 > maxFaces) {
        if (!simplify) {
            error = "the city has " + std::to_string(indices.size() / 3) + " faces, over the budget of " +
                    std::to_string(maxFaces) + " (--no-simplify refuses to simplify it; --max-triangles sets it)";
            return false;
        }
        indices = SimplifyToCount(indices, unique, maxFaces * 3);
        if (indices.empty()) {
            error = "the city cannot be simplified to " + std::to_string(maxFaces) + " faces";
            return false;
        }
        report.simplified = true;
    }
    Rebuild(mesh, unique, indices, report);
    return true;
}

}  // namespace cityimport
