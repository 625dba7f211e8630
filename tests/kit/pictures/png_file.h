// Writes RGBA pixels, or a picture, as a PNG file, for pictures a test leaves for a person
// to look at. One IDAT chunk, filter "none" on every row; zlib does the compression.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "kit/pictures/picture.h"

namespace png_detail {

inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

inline void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data)
{
    PutBigEndian(out, std::uint32_t(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, &out[typeAt], uInt(4 + data.size()));
    PutBigEndian(out, std::uint32_t(crc));
}

}  // namespace png_detail

// Rows from the top, 4 bytes a pixel. Written under another name first and renamed, so a
// reader never sees half a file. False when it could not be written.
inline bool WritePng(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    using namespace png_detail;
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        return false;
    std::vector<std::uint8_t> raw;
    const std::size_t stride = std::size_t(width) * 4;
    raw.reserve((stride + 1) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + std::ptrdiff_t(std::size_t(y) * stride),
                   rgba.begin() + std::ptrdiff_t(std::size_t(y + 1) * stride));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<std::uint8_t> file {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, std::uint32_t(width));
    PutBigEndian(header, std::uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path partial = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(partial, path, error);
    return !error;
}

inline bool WritePng(const std::filesystem::path& path, const testkit::Picture& picture)
{
    return WritePng(path, picture.width, picture.height, testkit::ToRgba(picture));
}
