// Pictures as Windows BMP files, rows bottom-up: 24 bits per pixel padded to four bytes
// (snapshots, opaque textures), or 32 with alpha (textures that keep it). A file is written
// beside its final name and renamed over it, so a reader never sees half a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace os {

// Rows of 32-bit pixels as a producer left them: top or bottom row first, and the bytes of
// a pixel in B, G, R, A order (ARGB words, little-endian) or R, G, B, A (OpenGL's own
// order). Alpha is ignored. `stride` is the bytes from one row to the next.
struct PixelRows {
    const std::uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    bool bottomUp = false;
    bool redFirst = false;
};

// ARGB words, top row first, w * h of them without gaps.
PixelRows ArgbRows(const std::uint32_t* argbTopRowFirst, int w, int h);

// argbTopRowFirst holds w * h pixels, alpha ignored. False when the sizes do not fit or
// the file cannot be written; an existing file of that name is then left as it was.
bool WriteBmp24(const std::filesystem::path& path, const std::vector<std::uint32_t>& argbTopRowFirst, int w, int h);

// The whole file for w * h pixels into `file`, which only grows: once it has held a
// picture of this size, encoding another allocates nothing. False when the sizes do not fit.
bool EncodeBmp24(const std::uint32_t* argbTopRowFirst, int w, int h, std::vector<std::uint8_t>& file);
// The same from rows of any layout above; false also when the stride is less than a row.
bool EncodeBmp24(const PixelRows& rows, std::vector<std::uint8_t>& file);

// The whole file for w * h pixels with their alpha, as the ARGB words themselves behind a
// BITMAPV4 header that names the channels' masks; into `file` as above. False when the
// sizes do not fit.
bool EncodeBmp32WithAlpha(const std::uint32_t* argbTopRowFirst, int w, int h, std::vector<std::uint8_t>& file);

// Writes `size` bytes to `temporary` and renames it over `path`. On failure the temporary
// is removed and an existing `path` is left as it was. Allocates nothing.
bool ReplaceFile(const std::filesystem::path& path, const std::filesystem::path& temporary, const std::uint8_t* bytes,
                 std::size_t size);

// The temporary name WriteBmp24 writes beside `path`: one per process.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);

}  // namespace os
