// Pixel format conversion and mip filtering for textures made from image files.
#include "platform/gfx/device/pixel_convert.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/resources.h"

namespace gfx {

namespace {

// Turns 32-bit ARGB words into the stored bytes of a texture level and shrinks images for the next
// mip level. WritePixels checks the format and the buffers, then sends each pixel through
// ConvertPixel, which splits it with Channel and joins the shortened channels with Pack.
// HalveImage takes and returns 32-bit ARGB, so its averages are made before precision is lost to a
// 16-bit format. Nothing is kept between calls.
std::uint32_t Channel(std::uint32_t argb, int shift)
{
    return (argb >> shift) & 0xFFu;
}

// The top `bits` bits of an 8-bit channel, placed at `shift`.
std::uint32_t Pack(std::uint32_t value, int bits, int shift)
{
    // The low bits are cut off, not rounded: 0x87 in 5 bits is 135 >> 3 = 16, and 0xFF is 31.
    return (value >> (8 - bits)) << shift;
}

}  // namespace

std::uint32_t ConvertPixel(std::uint32_t argb, std::int32_t format)
{
    const std::uint32_t a = Channel(argb, 24), r = Channel(argb, 16), g = Channel(argb, 8), b = Channel(argb, 0);
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return argb;
    case D3DFMT_X8R8G8B8:
        return argb | 0xFF000000u;
    case D3DFMT_A1R5G5B5:
        return (a >= 128 ? 0x8000u : 0u) | Pack(r, 5, 10) | Pack(g, 5, 5) | Pack(b, 5, 0);
    case D3DFMT_X1R5G5B5:
        return 0x8000u | Pack(r, 5, 10) | Pack(g, 5, 5) | Pack(b, 5, 0);
    case D3DFMT_R5G6B5:
        return Pack(r, 5, 11) | Pack(g, 6, 5) | Pack(b, 5, 0);
    case D3DFMT_A4R4G4B4:
        return Pack(a, 4, 12) | Pack(r, 4, 8) | Pack(g, 4, 4) | Pack(b, 4, 0);
    default:
        return 0;
    }
}

bool WritePixels(std::span<const std::uint32_t> argb, std::uint32_t width, std::uint32_t height, std::int32_t format,
                 std::uint8_t* rows, std::uint32_t pitch)
{
    const std::uint32_t bytes = Texture::BytesPerPixel(format);
    // White converts to a non-zero word in each format ConvertPixel handles, so 0 here means it
    // has no case for the format. A real pixel could not serve as the probe: black is a valid 0 in
    // R5G6B5.
    if ((bytes != 2 && bytes != 4) || ConvertPixel(0xFFFFFFFFu, format) == 0)
        return false;
    if (argb.size() < std::size_t(width) * height || rows == nullptr)
        return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = rows + std::size_t(y) * pitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value = ConvertPixel(argb[std::size_t(y) * width + x], format);
            // Little-endian words, as the texture stores them.
            for (std::uint32_t i = 0; i < bytes; ++i)
                row[x * bytes + i] = std::uint8_t(value >> (8 * i));
        }
    }
    return true;
}

std::vector<std::uint32_t> HalveImage(std::span<const std::uint32_t> argb, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t newWidth, std::uint32_t newHeight)
{
    std::vector<std::uint32_t> out(std::size_t(newWidth) * newHeight, 0);
    // On unusable input the caller still gets an image of the requested size, filled with zeros.
    if (width == 0 || height == 0 || argb.size() < std::size_t(width) * height)
        return out;
    for (std::uint32_t y = 0; y < newHeight; ++y) {
        // Clamping keeps odd sizes inside the image: with height 5, y = 2 reads rows 4 and min(5,
        // 4) = 4, so the last row counts twice.
        const std::uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (std::uint32_t x = 0; x < newWidth; ++x) {
            const std::uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const std::uint32_t p[4] = {argb[std::size_t(y0) * width + x0], argb[std::size_t(y0) * width + x1],
                                        argb[std::size_t(y1) * width + x0], argb[std::size_t(y1) * width + x1]};
            std::uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t sum =
                    Channel(p[0], shift) + Channel(p[1], shift) + Channel(p[2], shift) + Channel(p[3], shift);
                // Adding 2 before the division rounds to nearest: 10 + 10 + 11 + 11 = 42 gives 11.
                // The largest sum, 1020, gives 255, so no channel spills into the next.
                result |= ((sum + 2) / 4) << shift;
            }
            out[std::size_t(y) * newWidth + x] = result;
        }
    }
    return out;
}

}  // namespace gfx
