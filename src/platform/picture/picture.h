// Pictures and colours as plain bytes, for the layers that make pictures and those that show
// or read them: the art draws them, the window layer shows them and reads its frames into them.
#pragma once

#include <cstdint>
#include <vector>

namespace picture {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Pixels as R, G, B, A bytes, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace picture
