// The city's further meshes ("tiles") beside _ROCK_H.x, named by an optional list file in
// the data directory: one plain file name a line, CR LF or LF, blank lines and lines that
// start with '#' left out, spaces and tabs around a name trimmed. A name that reaches out
// of the data directory ('/', '\' or "..") is refused; at most kMostTiles are taken.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ride {

inline constexpr const char* kTileListName = "TILES.TXT";
inline constexpr std::size_t kMostTiles = 256;

struct TileList {
    std::vector<std::string> names;     // in the list's order
    std::vector<std::string> problems;  // one line of text each: a name refused, lines past the limit
};

TileList ReadTileList(std::string_view text);

// The list in `dataDirectory`, found without regard to case; empty (and no problem) when
// there is none or it cannot be read: the city is then _ROCK_H.x alone.
TileList ReadTileListFile(const std::filesystem::path& dataDirectory);

}  // namespace ride
