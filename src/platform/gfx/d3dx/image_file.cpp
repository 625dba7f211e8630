// Image decoding: bitmaps by our own reader, PNG, JPEG and TGA by stb_image once the file is
// known to be large enough for the size its header claims.
#include "platform/gfx/d3dx/image_file.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/gfx/d3dx/bmp_decode.h"

namespace gfx::d3dx {

namespace {

bool SizeAllowed(long long width, long long height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

enum class StbFormat {
    kNone,
    kPng,
    kJpeg,
    kTga,
};

constexpr std::size_t kTgaHeaderSize = 18;

// PNG, JPEG or TGA by their first bytes. stb_image reads more (GIF, PSD, PIC, PNM, HDR) that
// no texture comes in, and converts a 16-bit PNM to four channels by reading past its own
// buffer: the others never reach it. TGA has no signature, but its colour-map type (0 or 1)
// and image type rule out every other format's first bytes, a bitmap's "BM" among them.
StbFormat StbFormatOf(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
        return StbFormat::kPng;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return StbFormat::kJpeg;
    if (bytes.size() < kTgaHeaderSize || bytes[1] > 1)
        return StbFormat::kNone;
    switch (bytes[2]) {
    case 1:  // colour-mapped
    case 2:  // true colour
    case 3:  // grey
    case 9:  // the same three run-length coded
    case 10:
    case 11:
        return StbFormat::kTga;
    default:
        return StbFormat::kNone;
    }
}

// Whether a TGA's pixel data can hold `pixels`. stb leaves the rows of a cut-off
// uncompressed file uninitialised and fills a cut-off run-length stream with zeros.
bool TgaHolds(std::span<const std::uint8_t> bytes, std::uint64_t pixels)
{
    const std::uint64_t mapEntries = bytes[5] | bytes[6] << 8;
    const std::uint64_t mapBytes = bytes[1] == 1 ? mapEntries * ((bytes[7] + 7) / 8) : 0;
    const std::uint64_t dataStart = kTgaHeaderSize + bytes[0] + mapBytes;
    if (dataStart > bytes.size())
        return false;
    const std::uint64_t data = bytes.size() - dataStart;
    const std::uint64_t pixelBytes = std::max(1, (bytes[16] + 7) / 8);
    if (bytes[2] < 9)
        return pixels * pixelBytes <= data;
    // A packet is a header byte and at least one pixel value, for at most 128 pixels.
    return pixels <= 128 * (data / (1 + pixelBytes));
}

// Whether a file of this size can hold an image of width × height. stb decodes a cut-off
// JPEG or run-length TGA to the end, filling it in, so a tiny file claiming a huge image
// would cost its whole size in memory and time. A PNG's pixels come through deflate, which
// expands at most 1032 times, at up to 8 pixels a byte; the densest JPEG codes one 8 × 8
// block of one component in a bit (a 1-bit code for a zero difference and no AC).
bool SizeJustified(StbFormat format, std::span<const std::uint8_t> bytes, int width, int height)
{
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    switch (format) {
    case StbFormat::kPng:
        return pixels <= 1032 * 8 * std::uint64_t(bytes.size());
    case StbFormat::kJpeg:
        return pixels <= 64 * 8 * std::uint64_t(bytes.size());
    case StbFormat::kTga:
        return TgaHolds(bytes, pixels);
    case StbFormat::kNone:
        break;
    }
    return false;
}

bool IsBitmap(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<Image> DecodeWithStb(std::span<const std::uint8_t> bytes)
{
    const StbFormat format = StbFormatOf(bytes);
    if (format == StbFormat::kNone)
        return std::nullopt;
    const int length = int(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Ask for the size first so that a header claiming a huge image allocates nothing.
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) || !SizeAllowed(width, height) ||
        !SizeJustified(format, bytes, width, height))
        return std::nullopt;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
    if (rgba == nullptr)
        return std::nullopt;
    std::optional<Image> image;
    if (SizeAllowed(width, height)) {
        image.emplace();
        image->width = std::uint32_t(width);
        image->height = std::uint32_t(height);
        image->pixels.resize(std::size_t(width) * std::size_t(height));
        for (std::size_t i = 0; i < image->pixels.size(); ++i) {
            const stbi_uc* p = rgba + 4 * i;
            image->pixels[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    }
    stbi_image_free(rgba);
    return image;
}

}  // namespace

std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX))
        return std::nullopt;
    try {
        if (IsBitmap(bytes))
            return DecodeBmp(bytes);
        return DecodeWithStb(bytes);
    } catch (...) {
        return std::nullopt;  // out of memory for the pixels
    }
}

}  // namespace gfx::d3dx
