// Windows and OS/2 bitmaps read from memory: the 12-byte core header and the info header
// with its longer versions, depths 1 to 32, bit-field masks and both run-length codings.
// The headers are checked against the file before any pixel buffer is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/gfx/d3dx/image_file.h"

namespace gfx::d3dx {

enum class BmpCoding {
    kRgb,  // indices, 24-bit triples, or 16- and 32-bit words through the masks
    kRle8,
    kRle4,
};

// What a bitmap's headers say, once they are known to fit the file: the palette and the
// pixel data lie inside it, the sides are within kMaxImageSide, and a run-length stream is
// long enough for the image it claims (MaxRunLengthPixels).
struct BmpLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    std::uint32_t bitsPerPixel = 0;
    BmpCoding coding = BmpCoding::kRgb;
    std::size_t paletteOffset = 0;
    std::uint32_t paletteEntries = 0;       // at most 2^bitsPerPixel, and only those before the pixels
    std::uint32_t paletteEntrySize = 4;     // 3 with the core header
    std::array<std::uint32_t, 4> masks {};  // red, green, blue, alpha of a 16- or 32-bit word; alpha 0 = none
    std::size_t pixelOffset = 0;
    std::size_t pixelBytes = 0;  // uncompressed: rows × padded row; run-length: the rest of the file
};

// None for anything but a bitmap whose headers fit the file as above.
std::optional<BmpLayout> ReadBmpLayout(std::span<const std::uint8_t> bytes);

// The pixels of a bitmap, ARGB, top row first. Palette images and images without an alpha
// mask are opaque, as is one whose alpha is 0 in every pixel (writers that leave the fourth
// byte clear). Indices past the palette give opaque black; pixels a run-length stream never
// writes get palette entry 0. None for a layout ReadBmpLayout refuses or a stream that is
// cut short.
std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes);

// The most pixels a run-length stream of `streamBytes` may decode to. One run of at most 255
// pixels takes two bytes, so runs alone fill at most 127.5 pixels a byte; twice that leaves
// room for rows ended early and areas skipped by deltas. Any image of up to 256 × 256 is
// allowed whatever its stream (a plain colour needs only the end-of-bitmap code).
std::uint64_t MaxRunLengthPixels(std::size_t streamBytes);

}  // namespace gfx::d3dx
