// Both BMP encodings; rows are stored bottom-up as Windows bitmaps are.
#include "citykit/bmp_file.h"

namespace citykit {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi
constexpr std::uint32_t kLcsCalibratedRgb = 0;

// Shifting sends the low byte out first, so the file is little-endian on any host; bits above the
// lower 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The file header and the 40 bytes common to every info header.
std::vector<std::uint8_t> Headers(int width, int height, std::uint32_t infoSize, std::uint32_t bits,
                                  std::uint32_t compression, std::uint32_t imageSize)
{
    std::vector<std::uint8_t> out;
    // Room for the whole file, so the pixel rows the callers append don't make the buffer grow
    // again.
    out.reserve(kFileHeaderSize + infoSize + imageSize);
    out.push_back('B');
    out.push_back('M');
    // File size, a reserved zero, then the offset of the first pixel row. A 2 × 2 picture at 24
    // bits has 8-byte rows: 14 + 40 + 16 = 70 bytes in all, with pixels from byte 54.
    Put32(out, kFileHeaderSize + infoSize + imageSize);
    Put32(out, 0);
    Put32(out, kFileHeaderSize + infoSize);
    Put32(out, infoSize);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));  // positive: bottom-up
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, compression);
    Put32(out, imageSize);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, 0);
    Put32(out, 0);
    return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(int width, int height, const std::vector<std::uint32_t>& argb)
{
    // BMP rows fill whole 4-byte units: 5 pixels take 15 bytes, 15 + 3 = 18, and clearing the two
    // low bits leaves 16.
    const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) & ~3u;
    std::vector<std::uint8_t> out = Headers(width, height, kInfoHeaderSize, 24, kBiRgb, stride * std::uint32_t(height));
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = argb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // BMP stores blue, green, red; the alpha byte is dropped here.
            out.push_back(std::uint8_t(p));
            out.push_back(std::uint8_t(p >> 8));
            out.push_back(std::uint8_t(p >> 16));
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

std::vector<std::uint8_t> EncodeBmp32WithAlpha(int width, int height, const std::vector<std::uint32_t>& argb)
{
    const std::uint32_t imageSize = std::uint32_t(width) * std::uint32_t(height) * 4;
    std::vector<std::uint8_t> out = Headers(width, height, kV4HeaderSize, 32, kBiBitfields, imageSize);
    // The masks match the layout of `argb`, so pixels go out unchanged, and at 4 bytes each they
    // need no row padding.
    Put32(out, 0x00FF0000);  // red mask
    Put32(out, 0x0000FF00);  // green
    Put32(out, 0x000000FF);  // blue
    Put32(out, 0xFF000000);  // alpha
    Put32(out, kLcsCalibratedRgb);
    // These 48 bytes complete the 108-byte header, so pixels start at byte 122, the offset Headers
    // has already written.
    out.resize(out.size() + 36 + 12, 0);  // colour end points and gamma: unused
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            Put32(out, argb[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
    return out;
}

}  // namespace citykit
