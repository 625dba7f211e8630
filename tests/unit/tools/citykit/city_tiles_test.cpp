// The city cut into tiles: every face in exactly one tile, no tile over the vertex limit,
// tiles that are pieces of ground (no two overlap), the tile nearest the start first, not
// many more tiles than the vertices need, and each tile's mesh the same faces as the city's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "citykit/city_tiles.h"

namespace {

using citykit::Mesh;
using citykit::Vec3;

// A welded grid of n x n squares on the ground, 10 units each, from (x0, z0), with a
// material by column band.
Mesh Grid(int n, float x0 = 0, float z0 = 0)
{
    Mesh mesh;
    mesh.materials = {{1, 0, 0, 1, "a.bmp"}, {0, 1, 0, 1, "b.bmp"}, {0, 0, 1, 1, ""}};
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            mesh.positions.push_back({x0 + 10.0f * float(i), float((i * j) % 7), z0 + 10.0f * float(j)});
            mesh.uvs.push_back({float(i), float(j)});
        }
    const auto at = [&](int i, int j) { return std::uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint32_t m = std::uint32_t(i * 3 / n);
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            mesh.faceMaterials.insert(mesh.faceMaterials.end(), {m, m});
        }
    return mesh;
}

// Faces that share no vertex: three of its own each, scattered over a long thin strip.
Mesh Soup(int faces)
{
    Mesh mesh;
    mesh.materials = {{1, 1, 1, 1, ""}};
    for (int f = 0; f < faces; ++f) {
        const float x = float((f * 7919) % 5000), z = float((f * 104729) % 37);
        for (const Vec3& p : {Vec3 {x, 0, z}, Vec3 {x + 1, 0, z}, Vec3 {x, 1, z + 1}}) {
            mesh.positions.push_back(p);
            mesh.uvs.push_back({p.x, p.z});
        }
        const auto v = std::uint32_t(f * 3);
        mesh.faces.push_back({v, v + 1, v + 2});
        mesh.faceMaterials.push_back(0);
    }
    return mesh;
}

// Every face at one place: a stack of the same square, each face its own vertices.
Mesh Stack(int faces)
{
    Mesh mesh = Soup(faces);
    for (std::size_t v = 0; v < mesh.positions.size(); ++v)
        mesh.positions[v] = {float(v % 3 == 1), 0, float(v % 3 == 2)};
    return mesh;
}

// Two grids far apart, one of them over the other in the face order.
Mesh TwoTowns()
{
    Mesh mesh = Grid(40, 0, 0);
    const Mesh far = Grid(40, 5000, 3000);
    const auto offset = std::uint32_t(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), far.positions.begin(), far.positions.end());
    mesh.uvs.insert(mesh.uvs.end(), far.uvs.begin(), far.uvs.end());
    for (const citykit::Triangle& t : far.faces)
        mesh.faces.push_back({t.a + offset, t.b + offset, t.c + offset});
    mesh.faceMaterials.insert(mesh.faceMaterials.end(), far.faceMaterials.begin(), far.faceMaterials.end());
    return mesh;
}

std::size_t UsedVertices(const Mesh& mesh, const std::vector<std::uint32_t>& faces)
{
    std::set<std::uint32_t> used;
    for (const std::uint32_t f : faces)
        used.insert({mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c});
    return used.size();
}

struct Rect {
    float lowX, highX, lowZ, highZ;
};

Rect CentreBound(const Mesh& mesh, const std::vector<std::uint32_t>& faces)
{
    Rect r {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max()};
    for (const std::uint32_t f : faces) {
        const Vec3 &a = mesh.positions[mesh.faces[f].a], &b = mesh.positions[mesh.faces[f].b],
                   &c = mesh.positions[mesh.faces[f].c];
        const float x = (a.x + b.x + c.x) / 3.0f, z = (a.z + b.z + c.z) / 3.0f;
        r = {std::min(r.lowX, x), std::max(r.highX, x), std::min(r.lowZ, z), std::max(r.highZ, z)};
    }
    return r;
}

double Distance(const Rect& r, const Vec3& p)
{
    const double dx = std::max({double(r.lowX) - p.x, 0.0, double(p.x) - r.highX});
    const double dz = std::max({double(r.lowZ) - p.z, 0.0, double(p.z) - r.highZ});
    return std::hypot(dx, dz);
}

TEST(CityTiles, EveryFaceInOneTileEachWithinTheLimitOnPiecesOfGround)
{
    const struct {
        const char* name;
        Mesh mesh;
        std::size_t limit;
        Vec3 start;
        bool pieces;  // the faces' centres tell the tiles apart
    } rows[] = {
        {"grid within the limit", Grid(10), 1000, {50, 0, 50}, true},
        {"grid over the limit", Grid(120), 1000, {600, 0, 600}, true},
        {"grid, the start outside it", Grid(120), 1000, {-900, 0, 2000}, true},
        {"grid, the least limit", Grid(6), 3, {0, 0, 0}, true},
        {"grid, the limit the ride has", Grid(300), 65535, {1500, 0, 10}, true},
        {"soup of unshared faces on a strip", Soup(5000), 300, {2500, 0, 0}, true},
        {"two towns far apart", TwoTowns(), 700, {5200, 0, 3100}, true},
        {"every face at one place", Stack(3000), 999, {0, 0, 0}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<std::vector<std::uint32_t>> tiles = citykit::SplitIntoTiles(r.mesh, r.limit, r.start);
        ASSERT_FALSE(tiles.empty());
        std::vector<int> seen(r.mesh.faces.size(), 0);
        for (const auto& tile : tiles) {
            EXPECT_FALSE(tile.empty());
            EXPECT_TRUE(std::is_sorted(tile.begin(), tile.end())) << "faces keep the mesh's order";
            EXPECT_LE(UsedVertices(r.mesh, tile), r.limit);
            for (const std::uint32_t f : tile)
                ++seen[f];
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }))
            << "a face in no tile or in two";
        // Not many more tiles than the vertices need, at the cut's fill of about 80 %.
        std::size_t vertices = 0;
        for (const auto& tile : tiles)
            vertices += UsedVertices(r.mesh, tile);
        EXPECT_LE(tiles.size(), std::size_t(std::ceil(double(vertices) / (0.6 * double(r.limit)))) + 1);
        if (!r.pieces)
            continue;
        // Pieces of ground: the bounds of the tiles' face centres overlap in no area.
        std::vector<Rect> bounds;
        for (const auto& tile : tiles)
            bounds.push_back(CentreBound(r.mesh, tile));
        for (std::size_t a = 0; a < bounds.size(); ++a)
            for (std::size_t b = a + 1; b < bounds.size(); ++b) {
                const double w = std::min(bounds[a].highX, bounds[b].highX) - std::max(bounds[a].lowX, bounds[b].lowX);
                const double h = std::min(bounds[a].highZ, bounds[b].highZ) - std::max(bounds[a].lowZ, bounds[b].lowZ);
                EXPECT_FALSE(w > 0 && h > 0) << "tiles " << a << " and " << b << " overlap";
            }
        for (const Rect& bound : bounds)
            EXPECT_LE(Distance(bounds.front(), r.start), Distance(bound, r.start)) << "the first is the nearest";
    }
}

TEST(CityTiles, NoFacesNoTiles)
{
    EXPECT_TRUE(citykit::SplitIntoTiles(Mesh {}, 65535, {}).empty());
}

TEST(CityTiles, ATilesMeshHoldsItsFacesWithTheirCornersAndMaterials)
{
    const Mesh city = Grid(30);
    const auto tiles = citykit::SplitIntoTiles(city, 300, {0, 0, 0});
    ASSERT_GT(tiles.size(), 3u);
    for (const auto& faces : tiles) {
        const Mesh tile = citykit::TileMesh(city, faces);
        ASSERT_EQ(tile.faces.size(), faces.size());
        EXPECT_EQ(tile.positions.size(), UsedVertices(city, faces)) << "each used vertex once, no other";
        ASSERT_EQ(tile.uvs.size(), tile.positions.size());
        for (std::size_t k = 0; k < faces.size(); ++k) {
            const citykit::Triangle& in = city.faces[faces[k]];
            const citykit::Triangle& out = tile.faces[k];
            for (const auto& [from, to] : {std::pair {in.a, out.a}, {in.b, out.b}, {in.c, out.c}}) {
                ASSERT_LT(to, tile.positions.size());
                EXPECT_EQ(tile.positions[to].x, city.positions[from].x);
                EXPECT_EQ(tile.positions[to].y, city.positions[from].y);
                EXPECT_EQ(tile.positions[to].z, city.positions[from].z);
                EXPECT_EQ(tile.uvs[to].u, city.uvs[from].u);
                EXPECT_EQ(tile.uvs[to].v, city.uvs[from].v);
            }
            ASSERT_LT(tile.faceMaterials[k], tile.materials.size());
            EXPECT_EQ(tile.materials[tile.faceMaterials[k]].texture,
                      city.materials[city.faceMaterials[faces[k]]].texture);
        }
        // Only the materials the tile uses, in the city's order.
        std::set<std::uint32_t> used(tile.faceMaterials.begin(), tile.faceMaterials.end());
        EXPECT_EQ(used.size(), tile.materials.size());
    }
}

}  // namespace
