// Small BMP files built in memory with known pixels, for the image and texture tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bmp_fixture {

using Bytes = std::vector<std::uint8_t>;

inline const std::vector<std::uint32_t> kPalette {0xFF000000, 0xFFFF0000, 0xFF00FF00,
                                                  0xFF0000FF, 0xFFFF00FF, 0xFF123456};
// 3 × 2, so that rows need padding and a wrong row order shows.
inline const std::vector<std::uint8_t> kIndices {1, 2, 3, 4, 5, 0};
// The pixels kIndices pick from kPalette.
inline std::vector<std::uint32_t> IndexedPixels()
{
    std::vector<std::uint32_t> out;
    for (std::uint8_t i : kIndices)
        out.push_back(kPalette[i]);
    return out;
}

inline void Put(Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The headers of a bitmap. headerSize 12 is the core header (16-bit sizes, no compression,
// three-byte palette entries); 40 the info header, 52, 56, 108 and 124 its longer versions,
// which hold up to four masks; masks a 40-byte header has no room for follow it.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top row first
    int bpp = 24;
    std::uint32_t compression = 0;  // 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    std::uint32_t headerSize = 40;
    std::vector<std::uint32_t> palette;  // RGB
    std::vector<std::uint32_t> masks;    // red, green, blue[, alpha]
    std::int64_t coloursUsed = -1;       // -1: the palette's size
};

inline Bytes Headers(const Layout& layout, std::uint32_t dataSize)
{
    const bool core = layout.headerSize == 12;
    const std::size_t inHeader = layout.headerSize >= 56 ? 4 : layout.headerSize >= 52 ? 3 : 0;
    const std::size_t masksAfter = layout.masks.size() > inHeader ? layout.masks.size() - inHeader : 0;
    const std::uint32_t offset =
        14 + layout.headerSize + 4 * std::uint32_t(masksAfter) + std::uint32_t(layout.palette.size()) * (core ? 3 : 4);
    Bytes out {'B', 'M'};
    Put(out, offset + dataSize, 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    Put(out, layout.headerSize, 4);
    if (core) {
        Put(out, std::uint32_t(layout.width), 2);
        Put(out, std::uint32_t(layout.height), 2);
        Put(out, 1, 2);
        Put(out, std::uint32_t(layout.bpp), 2);
    } else {
        Put(out, std::uint32_t(layout.width), 4);
        Put(out, std::uint32_t(layout.height), 4);
        Put(out, 1, 2);
        Put(out, std::uint32_t(layout.bpp), 2);
        Put(out, layout.compression, 4);
        Put(out, dataSize, 4);
        Put(out, 2835, 4);
        Put(out, 2835, 4);
        Put(out, std::uint32_t(layout.coloursUsed < 0 ? layout.palette.size() : layout.coloursUsed), 4);
        Put(out, 0, 4);
        for (std::size_t i = 0; i < std::min(inHeader, layout.masks.size()); ++i)
            Put(out, layout.masks[i], 4);
        out.resize(14 + layout.headerSize, 0);
        for (std::size_t i = inHeader; i < layout.masks.size(); ++i)
            Put(out, layout.masks[i], 4);
    }
    for (std::uint32_t rgb : layout.palette)
        Put(out, rgb & 0xFFFFFFu, core ? 3 : 4);  // blue, green, red[, reserved]
    return out;
}

inline Bytes File(const Layout& layout, const Bytes& data)
{
    Bytes out = Headers(layout, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// File header + 40-byte info header; compression 1 = RLE8, 2 = RLE4.
inline Bytes Header(std::int32_t width, std::int32_t height, int bpp, int compression,
                    const std::vector<std::uint32_t>& palette, std::uint32_t dataSize)
{
    return Headers({width, height, bpp, std::uint32_t(compression), 40, palette, {}, -1}, dataSize);
}

// Rows of `bytesPerPixel`-byte little-endian words (top row first in `words`), stored bottom
// row first unless `topDown`, each padded to four bytes.
inline Bytes WordRows(int width, int height, int bytesPerPixel, const std::vector<std::uint32_t>& words,
                      bool topDown = false)
{
    const int stride = (width * bytesPerPixel + 3) & ~3;
    Bytes data;
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        for (int x = 0; x < width; ++x)
            Put(data, words[std::size_t(y) * width + x], bytesPerPixel);
        data.resize(data.size() + std::size_t(stride - width * bytesPerPixel), 0);
    }
    return data;
}

// Rows of palette indices of 1, 4 or 8 bits, the first pixel in the high bits, stored bottom
// row first, each padded to four bytes.
inline Bytes IndexRows(int width, int height, int bpp, const std::vector<std::uint8_t>& indices)
{
    const int stride = ((width * bpp + 7) / 8 + 3) & ~3;
    Bytes data;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(std::size_t(stride), 0);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bpp;
            row[std::size_t(bit / 8)] |= std::uint8_t(indices[std::size_t(y) * width + x] << (8 - bpp - bit % 8));
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    return data;
}

// pixels: ARGB, top row first. 24-bit drops alpha; 32-bit keeps it.
inline Bytes TrueColour(int width, int height, int bpp, const std::vector<std::uint32_t>& pixels)
{
    return File({width, height, bpp, 0, 40, {}, {}, -1}, WordRows(width, height, bpp / 8, pixels));
}

// indices: palette entries, top row first; bpp 8, 4 or 1.
inline Bytes Palette(int width, int height, int bpp, const std::vector<std::uint32_t>& palette,
                     const std::vector<std::uint8_t>& indices)
{
    return File({width, height, bpp, 0, 40, palette, {}, -1}, IndexRows(width, height, bpp, indices));
}

// Run-length coded, one run of a single entry per pixel; bpp 8 (RLE8) or 4 (RLE4).
inline Bytes RunLength(int width, int height, int bpp, const std::vector<std::uint32_t>& palette,
                       const std::vector<std::uint8_t>& indices)
{
    Bytes data;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indices[std::size_t(y) * width + x];
            data.push_back(1);
            data.push_back(bpp == 8 ? index : std::uint8_t(index << 4 | index));
        }
        data.push_back(0);
        data.push_back(0);  // end of line
    }
    data.push_back(0);
    data.push_back(1);  // end of bitmap
    return File({width, height, bpp, std::uint32_t(bpp == 8 ? 1 : 2), 40, palette, {}, -1}, data);
}

inline std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrane_texture_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace bmp_fixture
