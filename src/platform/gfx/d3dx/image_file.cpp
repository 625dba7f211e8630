// Image decoding: stb_image for PNG, JPEG, TGA and BMP, SDL2 for the RLE bitmaps stb refuses.
#include "platform/gfx/d3dx/image_file.h"

#include <SDL.h>
#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace gfx::d3dx {

namespace {

bool SizeAllowed(long long width, long long height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

std::uint32_t ReadLE(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

// PNG, JPEG, BMP or TGA by their first bytes. stb_image reads more (GIF, PSD, PIC, PNM,
// HDR) that no texture comes in, and converts a 16-bit PNM to four channels by reading past
// its own buffer: the others never reach it. TGA has no signature, but its colour-map type
// (0 or 1) and image type rule out every other format's first bytes.
bool StbFormatWanted(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
        return true;
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xD8) || (bytes[0] == 'B' && bytes[1] == 'M')))
        return true;
    constexpr std::size_t kTgaHeaderSize = 18;
    if (bytes.size() < kTgaHeaderSize || bytes[1] > 1)
        return false;
    switch (bytes[2]) {
    case 1:  // colour-mapped
    case 2:  // true colour
    case 3:  // grey
    case 9:  // the same three run-length coded
    case 10:
    case 11:
        return true;
    default:
        return false;
    }
}

std::optional<Image> DecodeWithStb(std::span<const std::uint8_t> bytes)
{
    if (!StbFormatWanted(bytes))
        return std::nullopt;
    const int length = int(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Ask for the size first so that a header claiming a huge image allocates nothing.
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) || !SizeAllowed(width, height))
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

// The size a BMP header claims, checked before SDL allocates the surface.
bool BmpHeaderAllowed(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint32_t headerSize = ReadLE(bytes, 14, 4);
    if (headerSize == 12)
        return SizeAllowed(ReadLE(bytes, 18, 2), ReadLE(bytes, 20, 2));
    const auto width = std::int32_t(ReadLE(bytes, 18, 4));
    const auto height = std::int32_t(ReadLE(bytes, 22, 4));
    return SizeAllowed(width, height == INT32_MIN ? 0 : std::llabs(height));
}

// stb fills the missing rows of a cut-off uncompressed bitmap with black; such a file is
// refused instead. Compressed bitmaps are checked by their decoder.
bool BmpPixelsMissing(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 30 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint32_t headerSize = ReadLE(bytes, 14, 4);
    const bool core = headerSize == 12;
    if (!core && (headerSize < 40 || bytes.size() < 34))
        return false;
    const std::uint32_t compression = core ? 0 : ReadLE(bytes, 30, 4);
    if (compression != 0 && compression != 3)
        return false;
    const long long width = core ? ReadLE(bytes, 18, 2) : std::int32_t(ReadLE(bytes, 18, 4));
    const long long height = core ? ReadLE(bytes, 20, 2) : std::llabs(std::int32_t(ReadLE(bytes, 22, 4)));
    // A size past the limit is refused by the size checks; its byte count could overflow.
    if (!SizeAllowed(width, height))
        return false;
    const long long bpp = ReadLE(bytes, core ? 24 : 28, 2);
    const long long stride = ((width * bpp + 31) / 32) * 4;
    return ReadLE(bytes, 10, 4) + stride * height > static_cast<long long>(bytes.size());
}

std::optional<Image> CopySurface(SDL_Surface* argb)
{
    if (!SizeAllowed(argb->w, argb->h) || SDL_LockSurface(argb) != 0)
        return std::nullopt;
    Image image;
    image.width = std::uint32_t(argb->w);
    image.height = std::uint32_t(argb->h);
    image.pixels.resize(std::size_t(argb->w) * std::size_t(argb->h));
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(argb->pixels) + std::size_t(y) * argb->pitch;
        std::memcpy(&image.pixels[std::size_t(y) * image.width], row, std::size_t(argb->w) * 4);
    }
    SDL_UnlockSurface(argb);
    return image;
}

std::optional<Image> DecodeBmpWithSdl(std::span<const std::uint8_t> bytes)
{
    if (!BmpHeaderAllowed(bytes))
        return std::nullopt;
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (stream == nullptr)
        return std::nullopt;
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr)
        return std::nullopt;
    // Converting a surface without alpha to ARGB8888 makes every pixel opaque.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr)
        return std::nullopt;
    std::optional<Image> image = CopySurface(argb);
    SDL_FreeSurface(argb);
    return image;
}

}  // namespace

std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX))
        return std::nullopt;
    try {
        if (BmpPixelsMissing(bytes))
            return std::nullopt;
        if (std::optional<Image> image = DecodeWithStb(bytes))
            return image;
        return DecodeBmpWithSdl(bytes);
    } catch (...) {
        return std::nullopt;  // out of memory for the pixels
    }
}

}  // namespace gfx::d3dx
