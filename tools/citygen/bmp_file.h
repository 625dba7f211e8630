// BMP files of a picture: 24-bit uncompressed for opaque textures, 32-bit with an alpha
// mask (BITMAPV4 header) for textures whose transparent texels must keep alpha 0.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace citygen {

std::vector<std::uint8_t> EncodeBmp24(const Image& image);
std::vector<std::uint8_t> EncodeBmp32WithAlpha(const Image& image);

}  // namespace citygen
