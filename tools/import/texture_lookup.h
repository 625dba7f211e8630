// Where a model's texture file is, given the path the model names it by. Exporters write
// paths as they were on the modeller's machine (absolute, Windows drive letters, other
// cases, %-escapes): the file is looked for as named, then by its file name beside the
// model and in the sub-folders textures are usually kept in, without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cityimport {

std::optional<std::filesystem::path> FindTextureFile(const std::filesystem::path& modelDirectory,
                                                     const std::string& reference);

}  // namespace cityimport
