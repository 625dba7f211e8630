// Data files are named as on a case-insensitive file system: "PLUM0.BMP" in the map
// list finds plum0.bmp on disk. The resolver turns a wanted name into the real path.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace os {

// Finds the file or directory `name` inside `directory`, ignoring the case of ASCII
// letters. `name` may hold several components separated by '/' or '\'; each one is
// resolved in turn. An exact match wins; otherwise the one case-insensitive match;
// when several entries match only case-insensitively, the byte-wise smallest name
// is taken, so the choice never depends on directory order. None when nothing matches.
std::optional<std::filesystem::path> ResolveDataFile(const std::filesystem::path& directory, std::string_view name);

// Whether a regular file exists at the path (no case folding).
bool FileExists(const std::filesystem::path& path);

}  // namespace os
