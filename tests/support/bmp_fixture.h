// Small BMP files built in memory with known pixels, for the image and texture tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bmp_fixture {

using Bytes = std::vector<std::uint8_t>;

// Appends the low count bytes of value, least significant first, as BMP stores its numbers:
// Put(out, 0x0102, 2) appends 02 then 01. count must not exceed 4, since a shift by 32 or more is
// undefined for a 32-bit value.
inline void Put(Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// File header + 40-byte info header; compression 1 = RLE8, 2 = RLE4.
inline Bytes Header(std::int32_t width, std::int32_t height, int bpp, int compression,
                    const std::vector<std::uint32_t>& palette, std::uint32_t dataSize)
{
    // The pixel data starts right behind the palette, which takes four bytes per entry: with two
    // colours the offset is 14 + 40 + 8 = 62.
    const std::uint32_t offset = 14 + 40 + std::uint32_t(palette.size()) * 4;
    Bytes out {'B', 'M'};
    Put(out, offset + dataSize, 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    Put(out, 40, 4);
    Put(out, std::uint32_t(width), 4);
    // A positive height declares the rows bottom-up, which is why the builders below walk y from
    // height - 1 down to 0.
    Put(out, std::uint32_t(height), 4);
    Put(out, 1, 2);
    Put(out, std::uint32_t(bpp), 2);
    Put(out, std::uint32_t(compression), 4);
    Put(out, dataSize, 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, std::uint32_t(palette.size()), 4);
    Put(out, 0, 4);
    for (std::uint32_t rgb : palette)
        Put(out, rgb & 0xFFFFFFu, 4);  // blue, green, red, reserved
    return out;
}

// pixels: ARGB, top row first. 24-bit drops alpha; 32-bit keeps it.
inline Bytes TrueColour(int width, int height, int bpp, const std::vector<std::uint32_t>& pixels)
{
    const int bytes = bpp / 8;
    // Each stored row is padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and
    // get a stride of 12, while 32-bit rows need no padding.
    const int stride = (width * bytes + 3) & ~3;
    Bytes data;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            Put(data, pixels[std::size_t(y) * width + x], bytes);
        data.resize(data.size() + std::size_t(stride - width * bytes), 0);
    }
    Bytes out = Header(width, height, bpp, 0, {}, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// indices: palette entries, top row first; bpp 8 or 4.
inline Bytes Palette(int width, int height, int bpp, const std::vector<std::uint32_t>& palette,
                     const std::vector<std::uint8_t>& indices)
{
    // Rounds up so that an odd 4-bit width keeps its last half byte: 5 pixels are 20 bits, so 3
    // bytes, padded to a stride of 4.
    const int rowBytes = (width * bpp + 7) / 8;
    const int stride = (rowBytes + 3) & ~3;
    Bytes data;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(std::size_t(stride), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indices[std::size_t(y) * width + x];
            // At 4 bits the left pixel of a pair takes the high half, so indices 1 and 2 become
            // 0x12. Indices must stay below 16 there, or a right-hand pixel would spill into its
            // neighbour through the OR.
            if (bpp == 8)
                row[std::size_t(x)] = index;
            else
                row[std::size_t(x / 2)] |= std::uint8_t(x % 2 == 0 ? index << 4 : index);
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    Bytes out = Header(width, height, bpp, 0, palette, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Run-length coded, one run of a single entry per pixel; bpp 8 (RLE8) or 4 (RLE4).
inline Bytes RunLength(int width, int height, int bpp, const std::vector<std::uint32_t>& palette,
                       const std::vector<std::uint8_t>& indices)
{
    Bytes data;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indices[std::size_t(y) * width + x];
            // A pair is a run length and a value. An RLE4 value holds two alternating entries, so
            // the index goes into both halves: 3 becomes 0x33.
            data.push_back(1);
            data.push_back(bpp == 8 ? index : std::uint8_t(index << 4 | index));
        }
        data.push_back(0);
        data.push_back(0);  // end of line
    }
    data.push_back(0);
    data.push_back(1);  // end of bitmap
    // The data size is that of the coded stream with its end markers; it cannot be worked out from
    // width and height.
    Bytes out = Header(width, height, bpp, bpp == 8 ? 1 : 2, palette, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Writes the bytes under the temporary directory and returns the full path. The process id in the
// directory name keeps test processes running side by side apart; within one process, a second
// file of the same name replaces the first.
inline std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrane_texture_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    // The unnamed stream is closed at the end of this statement, so its buffer is flushed before
    // the caller gets the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace bmp_fixture
