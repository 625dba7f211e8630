// A model file read through assimp: every mesh of it in one list of triangles in the
// model's own axes (node transforms applied), its materials and their decoded textures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "citykit/mesh.h"
#include "progress.h"

namespace cityimport {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // top row first, alpha in the top byte
    std::string source;               // what it was made from, for the summary
    std::string name;                 // the model's name for it (a file name, or "embedded N"), to name it by
    bool HasAlpha() const;
};

struct SourceMaterial {
    std::string name;
    float r = 1, g = 1, b = 1;  // the diffuse or base colour
    float opacity = 1;
    int picture = -1;    // index into SourceModel::pictures; -1 untextured
    bool blend = false;  // the model asks for blending (an alpha mode, or an opacity below 1)
};

struct SourceModel {
    std::size_t meshCount = 0;
    std::vector<citykit::Vec3> positions;
    std::vector<citykit::Uv> uvs;                // one per position; (0, 0) where a mesh has none
    std::vector<std::uint32_t> vertexMaterials;  // one per position
    std::vector<citykit::Triangle> faces;
    std::size_t facesLeftOut = 0;  // with a corner whose coordinates are not numbers
    std::vector<SourceMaterial> materials;
    std::vector<Picture> pictures;
};

// False with `error` set when the file cannot be read, has no triangles, or names a
// texture that cannot be found or decoded.
bool ReadModel(const std::filesystem::path& file, SourceModel& model, std::string& error, Progress& progress);

}  // namespace cityimport
