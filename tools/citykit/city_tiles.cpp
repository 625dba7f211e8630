/*
 * Cuts a mesh into tiles that each meet a limited number of vertices, and builds a mesh of its own
 * for a tile. SplitIntoTiles halves the list of faces again and again by where their centres lie
 * on the ground, then moves the tile nearest the start to the front. A tile is a list of indices
 * into the mesh's faces, so TileMesh must be given the same mesh that was split.
 */
#include "citykit/city_tiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace citykit {

namespace {

// Tiles are aimed at this share of the limit, so that the vertices a cut shares between
// its sides seldom push one over it and cost a cut more.
constexpr double kAimedFill = 0.9;

// A face's centre on the ground; height plays no part in where the cuts fall.
struct Centre {
    float x, z;
};

// Holds the mesh by reference, so the mesh must outlive it. The centres are stored by face index,
// and finished tiles gather in m_tiles while Split recurses.
class Splitter {
public:
    Splitter(const Mesh& mesh, std::size_t maxVertices)
        : m_mesh(mesh), m_maxVertices(maxVertices), m_seen(mesh.positions.size(), 0)
    {
        m_centres.reserve(mesh.faces.size());
        for (const Triangle& f : mesh.faces) {
            const Vec3 &a = mesh.positions[f.a], &b = mesh.positions[f.b], &c = mesh.positions[f.c];
            m_centres.push_back({(a.x + b.x + c.x) / 3.0f, (a.z + b.z + c.z) / 3.0f});
        }
    }

    // Keeps the piece as a tile if it fits, otherwise cuts it in two and recurses. The cuts
    // shuffle the indices, so a finished tile is sorted back into mesh order.
    void Split(std::vector<std::uint32_t> faces)
    {
        const std::size_t used = UsedVertices(faces);
        if (used <= m_maxVertices || faces.size() <= 1) {
            std::sort(faces.begin(), faces.end());
            m_tiles.push_back(std::move(faces));
            return;
        }
        // How many tiles the piece needs, and the share of its faces the first side takes.
        const double aimed = double(m_maxVertices) * kAimedFill;
        // With a limit of 1000 the aim is 900, so 2000 used vertices need 3 tiles. The first side
        // then takes 1/3 of the faces, say 1000 of 3000, and the second side is left with enough
        // for two tiles.
        const std::size_t needed = std::max<std::size_t>(2, std::size_t(std::ceil(double(used) / aimed)));
        // The clamp leaves at least one face on each side, so every cut shrinks the piece and the
        // recursion ends.
        const std::size_t firstCount = std::clamp<std::size_t>(
            std::size_t(double(faces.size()) * double(needed / 2) / double(needed)), 1, faces.size() - 1);
        float lowX = std::numeric_limits<float>::max(), highX = -lowX, lowZ = lowX, highZ = -lowX;
        for (const std::uint32_t f : faces) {
            lowX = std::min(lowX, m_centres[f].x);
            highX = std::max(highX, m_centres[f].x);
            lowZ = std::min(lowZ, m_centres[f].z);
            highZ = std::max(highZ, m_centres[f].z);
        }
        // Cutting across the longer extent keeps tiles compact; a tie goes to x.
        const bool alongX = highX - lowX >= highZ - lowZ;
        // Faces of one centre keep their order, so that a piece where every centre is the
        // same still cuts (by order) and the cut is the same from run to run.
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            const float ka = alongX ? m_centres[a].x : m_centres[a].z, kb = alongX ? m_centres[b].x : m_centres[b].z;
            return ka < kb || (ka == kb && a < b);
        };
        // A full sort is not needed: this only puts the firstCount lowest faces ahead of the
        // others.
        std::nth_element(faces.begin(), faces.begin() + std::ptrdiff_t(firstCount), faces.end(), before);
        // The tail must be copied out before the resize below drops it.
        std::vector<std::uint32_t> second(faces.begin() + std::ptrdiff_t(firstCount), faces.end());
        faces.resize(firstCount);
        faces.shrink_to_fit();
        Split(std::move(faces));
        Split(std::move(second));
    }

    std::vector<std::vector<std::uint32_t>>& Tiles() { return m_tiles; }

    // The distance on the ground from `start` to the tile's faces' centres' bound.
    double DistanceTo(const std::vector<std::uint32_t>& tile, const Vec3& start) const
    {
        float lowX = std::numeric_limits<float>::max(), highX = -lowX, lowZ = lowX, highZ = -lowX;
        for (const std::uint32_t f : tile) {
            lowX = std::min(lowX, m_centres[f].x);
            highX = std::max(highX, m_centres[f].x);
            lowZ = std::min(lowZ, m_centres[f].z);
            highZ = std::max(highZ, m_centres[f].z);
        }
        // Zero when the start lies within the bound on this axis. For a bound of 10 to 30, a start
        // at 5 gives max(5, 0, -25) = 5.
        const double dx = std::max({double(lowX) - start.x, 0.0, double(start.x) - highX});
        const double dz = std::max({double(lowZ) - start.z, 0.0, double(start.z) - highZ});
        return std::hypot(dx, dz);
    }

private:
    // Counts distinct vertices. A new stamp makes all earlier marks stale at once, so m_seen need
    // not be cleared for each piece.
    std::size_t UsedVertices(const std::vector<std::uint32_t>& faces)
    {
        ++m_stamp;
        std::size_t used = 0;
        for (const std::uint32_t f : faces)
            for (const std::uint32_t v : {m_mesh.faces[f].a, m_mesh.faces[f].b, m_mesh.faces[f].c})
                if (m_seen[v] != m_stamp) {
                    m_seen[v] = m_stamp;
                    ++used;
                }
        return used;
    }

    const Mesh& m_mesh;
    std::size_t m_maxVertices;
    std::vector<Centre> m_centres;
    std::vector<std::uint32_t> m_seen;  // the stamp of the last count that met the vertex
    std::uint32_t m_stamp = 0;
    std::vector<std::vector<std::uint32_t>> m_tiles;
};

}  // namespace

std::vector<std::vector<std::uint32_t>> SplitIntoTiles(const Mesh& mesh, std::size_t maxVertices, const Vec3& start)
{
    if (mesh.faces.empty())
        return {};
    // One triangle can meet three vertices, so with a limit of at least 3 even a single-face tile
    // stays within it.
    Splitter splitter(mesh, std::max<std::size_t>(maxVertices, 3));
    std::vector<std::uint32_t> all(mesh.faces.size());
    for (std::size_t f = 0; f < all.size(); ++f)
        all[f] = std::uint32_t(f);
    splitter.Split(std::move(all));
    std::vector<std::vector<std::uint32_t>>& tiles = splitter.Tiles();
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const double distance = splitter.DistanceTo(tiles[t], start);
        // Strictly less, so among equally near tiles the earliest wins.
        if (distance < best) {
            best = distance;
            nearest = t;
        }
    }
    // Brings the nearest tile to the front and keeps the others in order: with nearest = 2, tiles
    // 0 1 2 3 become 2 0 1 3.
    std::rotate(tiles.begin(), tiles.begin() + std::ptrdiff_t(nearest), tiles.begin() + std::ptrdiff_t(nearest) + 1);
    // `tiles` refers to the splitter's member, so without the move the lists would be copied.
    return std::move(tiles);
}

// Faces keep the order of `faces`, vertices are numbered as the faces first meet them, and used
// materials keep their order in the mesh.
Mesh TileMesh(const Mesh& mesh, const std::vector<std::uint32_t>& faces)
{
    Mesh tile;
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // Sparse over the mesh's vertices: only those the tile meets are looked up again.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> known;  // mesh vertex, tile vertex
    known.reserve(faces.size() * 2);
    for (const std::uint32_t f : faces)
        for (const std::uint32_t v : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c})
            known.push_back({v, kNone});
    std::sort(known.begin(), known.end());
    // All entries still carry kNone, so repeats of a vertex are equal pairs and collapse into one.
    known.erase(std::unique(known.begin(), known.end()), known.end());
    const auto slot = [&](std::uint32_t v) -> std::uint32_t& {
        // Pairing v with 0, the lowest second value, finds its entry whether or not a tile index
        // has been filled in. The vertices are unique, so filling one in does not upset the
        // sorting.
        return std::lower_bound(known.begin(), known.end(), std::pair<std::uint32_t, std::uint32_t> {v, 0})->second;
    };
    const auto local = [&](std::uint32_t v) {
        std::uint32_t& at = slot(v);
        if (at == kNone) {
            at = std::uint32_t(tile.positions.size());
            tile.positions.push_back(mesh.positions[v]);
            if (v < mesh.uvs.size())
                tile.uvs.push_back(mesh.uvs[v]);
        }
        return at;
    };
    // Used materials are first marked with 0, then numbered in a second pass. If a tile uses
    // materials 1 and 3, they become 0 and 1.
    std::vector<std::uint32_t> materialOf(mesh.materials.size(), kNone);
    for (const std::uint32_t f : faces) {
        const std::uint32_t m = mesh.faceMaterials[f];
        if (m < materialOf.size())
            materialOf[m] = 0;
    }
    for (std::size_t m = 0; m < materialOf.size(); ++m)
        if (materialOf[m] != kNone) {
            materialOf[m] = std::uint32_t(tile.materials.size());
            tile.materials.push_back(mesh.materials[m]);
        }
    tile.faces.reserve(faces.size());
    tile.faceMaterials.reserve(faces.size());
    for (const std::uint32_t f : faces) {
        const Triangle& t = mesh.faces[f];
        const std::uint32_t a = local(t.a), b = local(t.b), c = local(t.c);
        tile.faces.push_back({a, b, c});
        const std::uint32_t m = mesh.faceMaterials[f];
        // A face whose material index is out of range falls back to the tile's material 0.
        tile.faceMaterials.push_back(m < materialOf.size() ? materialOf[m] : 0);
    }
    // Texture coordinates are matched to vertices by index, so a list that covers only some of
    // them is dropped whole.
    if (tile.uvs.size() != tile.positions.size())
        tile.uvs.clear();
    return tile;
}

}  // namespace citykit
