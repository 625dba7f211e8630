// Conversion of 32-bit ARGB pixels into the stored texture formats, and the 2 × 2 box
// filter that makes each smaller mip level from the one above it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gfx {

// One ARGB pixel in the given format (A8R8G8B8, X8R8G8B8, A1R5G5B5, X1R5G5B5, R5G6B5,
// A4R4G4B4); 0 for any other format. A1R5G5B5 keeps the alpha bit for alpha >= 128.
std::uint32_t ConvertPixel(std::uint32_t argb, std::int32_t format);

// Writes width × height ARGB pixels into rows of `pitch` bytes in the given format.
// False for a format without a conversion.
bool WritePixels(std::span<const std::uint32_t> argb, std::uint32_t width, std::uint32_t height, std::int32_t format,
                 std::uint8_t* rows, std::uint32_t pitch);

// The next mip level: each pixel the average of a 2 × 2 block, per channel, rounded;
// on an odd edge the last row or column stands in for the missing one.
std::vector<std::uint32_t> HalveImage(std::span<const std::uint32_t> argb, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t newWidth, std::uint32_t newHeight);

}  // namespace gfx
