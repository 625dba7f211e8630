// A model file read through assimp: every mesh of it in one list of triangles in the
// model's own axes (node transforms applied), its materials and their decoded textures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// A node that marks the rider's start, in the model's own axes.
struct StartMark {
    std::string name;
    citykit::Vec3 position;
    citykit::Vec3 minusZ, plusY;  // the node's own -z and +y axes (directions)
};

struct SourceModel {
    std::size_t meshCount = 0;
    std::string format;   // the file's extension in lower case: "gltf", "obj", "fbx", ...
    float unitScale = 1;  // metres per model unit, as the file states it (FBX); else 1
    std::optional<StartMark> start;
    std::vector<std::string> warnings;
    std::vector<citykit::Vec3> positions;
    std::vector<citykit::Uv> uvs;                // one per position; (0, 0) where a mesh has none
    std::vector<std::uint32_t> vertexMaterials;  // one per position
    std::vector<citykit::Triangle> faces;
    std::size_t facesLeftOut = 0;  // with a corner whose coordinates are not numbers
    std::vector<SourceMaterial> materials;
    std::vector<Picture> pictures;
};

// The node names that mark the start, in the order they are looked for.
inline constexpr const char* kStartNodeNames[] = {"start", "kestrane_start", "Start", "START"};

// False with `error` set when the file cannot be read or has no triangles. A texture that
// cannot be found or decoded leaves its material to its colour, with a warning, or
// (`strict`) is an error too.
bool ReadModel(const std::filesystem::path& file, SourceModel& model, std::string& error, Progress& progress,
               bool strict = false);

}  // namespace cityimport
