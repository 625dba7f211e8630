// A picture as the tests get it back (read from the device, from a program's BMP snapshot or
// from a reference file): ARGB words, top row first. With the measures the picture tests
// take over an area of it, and its bytes as RGBA for a PNG file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "kit/pictures/colours.h"

namespace testkit {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // top row first

    Rgb At(int x, int y) const { return RgbOf(argb[std::size_t(y) * std::size_t(width) + std::size_t(x)]); }
};

// w × h ARGB words, every one different and none of alpha 255 (a file that must not depend
// on the alpha shows it), varied by `seed`.
inline std::vector<std::uint32_t> PatternPixels(int w, int h, std::uint32_t seed)
{
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint32_t(i * 2654435761u) ^ seed;
    return pixels;
}

// Right and bottom are not part of it.
struct Area {
    int left, top, right, bottom;
};

// The share of the area's pixels for which `is` holds, 0..1.
template <typename Test>
double Share(const Picture& picture, Area area, const Test& is)
{
    std::size_t count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += is(picture.At(x, y)) ? 1 : 0;
    return double(count) / (double(area.right - area.left) * double(area.bottom - area.top));
}

// Mean absolute difference of the colour channels of two pictures of one size over an area.
inline double MeanDifference(const Picture& a, const Picture& b, Area area)
{
    std::uint64_t sum = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const Rgb p = a.At(x, y), q = b.At(x, y);
            sum += std::uint64_t(std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b));
        }
    }
    return double(sum) / (3.0 * double(area.right - area.left) * double(area.bottom - area.top));
}

// Alpha is not part of a pixel's colour.
inline std::size_t DistinctColours(const Picture& picture)
{
    std::set<std::uint32_t> colours;
    for (std::uint32_t p : picture.argb)
        colours.insert(p & 0x00FFFFFFu);
    return colours.size();
}

// Four bytes a pixel, opaque.
inline std::vector<std::uint8_t> ToRgba(const Picture& picture)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(picture.argb.size() * 4);
    for (std::uint32_t p : picture.argb)
        rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255});
    return rgba;
}

// An uncompressed 24-bit BMP as an opaque picture; false for anything else or a file cut short.
inline bool ReadBmp(const std::filesystem::path& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    std::uint32_t offset = 0, compression = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bitsPerPixel = 0;
    std::memcpy(&offset, &bytes[10], 4);
    std::memcpy(&width, &bytes[18], 4);
    std::memcpy(&height, &bytes[22], 4);
    std::memcpy(&bitsPerPixel, &bytes[28], 2);
    std::memcpy(&compression, &bytes[30], 4);
    if (bitsPerPixel != 24 || compression != 0 || width <= 0 || height == 0 || width > 65536 || height > 65536 ||
        height < -65536)
        return false;
    // A positive height keeps the bottom row first.
    const bool bottomUp = height > 0;
    const std::size_t rows = std::size_t(std::abs(height));
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (offset < 54 || offset + stride * rows > bytes.size())
        return false;
    picture.width = width;
    picture.height = int(rows);
    picture.argb.resize(std::size_t(width) * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = &bytes[offset + stride * (bottomUp ? rows - 1 - y : y)];
        for (std::size_t x = 0; x < std::size_t(width); ++x)
            picture.argb[y * std::size_t(width) + x] =
                0xFF000000u | std::uint32_t(row[x * 3 + 2]) << 16 | std::uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    }
    return true;
}

}  // namespace testkit
