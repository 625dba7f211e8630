// The command line of kestrane-import.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace cityimport {

enum class UpAxis {
    Y,
    Z
};

struct Options {
    std::filesystem::path city;
    std::filesystem::path sky;               // empty: a generated box
    std::optional<std::uint32_t> skyColour;  // 0xRRGGBB of the generated box; none: a blue gradient
    float scale = 1.0f;
    UpAxis up = UpAxis::Y;
    std::optional<std::array<float, 2>> start;  // the ground point under the rider, in the model's axes
    bool simplify = true;
    bool ground = true;   // a ground plane under a model that has none
    bool strict = false;  // a texture that cannot be found or decoded refuses the model
    // The most triangles a city keeps: more are simplified down to these, fewer are cut into
    // tiles whole (city_tiles.h says why this many).
    std::size_t maxTriangles = 8'000'000;
    std::filesystem::path output;
};

enum class Parsed {
    Run,
    Help,
    Version,
    Error
};

// Reads argv into `options`; an error's text goes to `error`.
Parsed ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

const char* UsageText();

}  // namespace cityimport
