/*
 * Splits a welded city into meshes small enough for the ride, then writes one file per mesh.
 * CutIntoTiles may simplify the city in place, so WriteTiles must get that same mesh: the tiles
 * hold indices into its faces. Tile order carries through to the end, since a tile's position in
 * the list decides its file name.
 */
#include "city_tiles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "citykit/city_tiles.h"
#include "citykit/x_file.h"
#include "layout/ride_layout.h"

namespace cityimport {

namespace {

// The rider's start in the city file's axes.
citykit::Vec3 StartInFile()
{
    constexpr layout::Point start = layout::kStartOnGround, at = layout::kCityOrigin;
    return {start.x - at.x, start.y - at.y, start.z - at.z};
}

}  // namespace

std::string TileFileName(std::size_t tile)
{
    // Tile 0 has a fixed name and stays out of TILES.TXT; tile 7 becomes TILE0007.X.
    if (tile == 0)
        return "_ROCK_H.x";
    char name[32];
    std::snprintf(name, sizeof name, "TILE%04zu.X", tile);
    return name;
}

bool CutIntoTiles(citykit::Mesh& city, const Options& options, FitReport& report,
                  std::vector<std::vector<std::uint32_t>>& tiles, std::string& error)
{
    tiles = citykit::SplitIntoTiles(city, kMaxVertices, StartInFile());
    // A city of many vertices a face needs more tiles than the list takes: fewer faces, in
    // the share the tiles are over, and a little more, until they fit.
    for (int attempt = 0; tiles.size() > kMostTileMeshes && attempt < 4; ++attempt) {
        if (!options.simplify) {
            error = "the city needs " + std::to_string(tiles.size()) + " meshes of " + std::to_string(kMaxVertices) +
                    " vertices, and the ride takes " + std::to_string(kMostTileMeshes) +
                    " (--no-simplify refuses to simplify it)";
            return false;
        }
        // With 6,000,000 faces in 300 tiles the target is 6,000,000 * 257 / 300 * 0.9, about
        // 4,626,000 faces.
        const std::size_t target =
            std::size_t(double(city.faces.size()) * double(kMostTileMeshes) / double(tiles.size()) * 0.9);
        // A report of its own, so that only the output counts are carried over and the caller's
        // other figures stand.
        FitReport again;
        if (!FitFaces(city, true, target, again, error))
            return false;
        report.simplified = true;
        report.verticesOut = again.verticesOut;
        report.facesOut = again.facesOut;
        // The old tiles index faces that the simplifying has replaced, so the cut is made anew.
        tiles = citykit::SplitIntoTiles(city, kMaxVertices, StartInFile());
    }
    if (tiles.size() > kMostTileMeshes) {
        error = "the city cannot be simplified to " + std::to_string(kMostTileMeshes) + " meshes";
        return false;
    }
    return true;
}

bool WriteTiles(CityOutput& output, const citykit::Mesh& city, const std::vector<std::vector<std::uint32_t>>& tiles,
                std::string& error)
{
    std::atomic<std::size_t> next {0};
    std::atomic<bool> failed {false};
    std::mutex errorLock;
    const auto writeUntilDone = [&] {
        // The atomic counter hands each tile to one thread; after a failure no further tile is
        // begun.
        for (std::size_t t = next++; t < tiles.size() && !failed; t = next++) {
            const std::string text = citykit::FormatXFile(citykit::TileMesh(city, tiles[t]), "City");
            std::string why;
            if (!output.Write(TileFileName(t), text, why)) {
                const std::lock_guard<std::mutex> hold(errorLock);
                // Only the first failure sets the message.
                if (!failed.exchange(true))
                    error = why;
            }
        }
    };
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0, hence at least one.
    const std::size_t count = std::min<std::size_t>(tiles.size(), std::max(1u, std::thread::hardware_concurrency()));
    try {
        // Counts from 1 because the calling thread works too.
        for (std::size_t w = 1; w < count; ++w)
            workers.emplace_back(writeUntilDone);
    } catch (const std::system_error&) {
        // No thread to be had: this one writes what the others leave.
    }
    writeUntilDone();
    for (std::thread& worker : workers)
        worker.join();
    if (failed)
        return false;
    if (tiles.size() <= 1)
        return true;
    std::string list = "# The city's meshes besides _ROCK_H.x, placed as it is.\r\n";
    for (std::size_t t = 1; t < tiles.size(); ++t)
        list += TileFileName(t) + "\r\n";
    return output.Write("TILES.TXT", list, error);
}

}  // namespace cityimport
