// A city cut into the ride's tiles (citykit/city_tiles.h) and written as _ROCK_H.x (the tile
// nearest the start), TILE0001.X, TILE0002.X, ... and the list TILES.TXT that names them.
//
// The budget of triangles (Options::maxTriangles, 8,000,000 by default) is what the ride can
// hold and load: a tile is at most 65,535 vertices, and the list at most 256 tiles besides
// _ROCK_H.x, so 16.8 million vertices in all; a welded city model has about one to two
// vertices a triangle, and the cut fills its tiles to about 85 %, so 8 million triangles
// is about what fills the list. In memory the ride takes about 130 bytes a triangle (the
// vertices, the indices, the clusters and occluders, the driver's copies): 8 million are
// about 1 GiB; they parse on several threads in about a second. The textures do not grow
// with the triangles: the tiles share the one table of 1,024.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "city_output.h"
#include "citykit/mesh.h"
#include "mesh_fit.h"
#include "options.h"

namespace cityimport {

inline constexpr std::size_t kMostTileMeshes = 257;  // _ROCK_H.x and the list's 256

// "_ROCK_H.x" for tile 0, else "TILE0001.X", ...
std::string TileFileName(std::size_t tile);

// `city`: welded (FitFaces). Its faces cut into tiles; with more than the ride takes, the
// city is simplified further (unless refused) and cut again.
bool CutIntoTiles(citykit::Mesh& city, const Options& options, FitReport& report,
                  std::vector<std::vector<std::uint32_t>>& tiles, std::string& error);

// The tiles' files, made and written on several threads, and the list when there is more
// than one.
bool WriteTiles(CityOutput& output, const citykit::Mesh& city, const std::vector<std::vector<std::uint32_t>>& tiles,
                std::string& error);

}  // namespace cityimport
