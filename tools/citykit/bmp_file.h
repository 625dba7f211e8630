// BMP files of a picture: 24-bit uncompressed for opaque textures, 32-bit with an alpha
// mask (BITMAPV4 header) for textures whose transparent texels must keep their alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace citykit {

// `argb` holds width × height pixels, top row first, alpha in the top byte.
std::vector<std::uint8_t> EncodeBmp24(int width, int height, const std::vector<std::uint32_t>& argb);
std::vector<std::uint8_t> EncodeBmp32WithAlpha(int width, int height, const std::vector<std::uint32_t>& argb);

}  // namespace citykit
