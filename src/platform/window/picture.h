// Pixels as the window layer takes and gives them.
#pragma once

#include <cstdint>
#include <vector>

namespace window {

// Pixels as R, G, B, A bytes, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace window
