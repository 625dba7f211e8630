// The bitmap reader: headers checked against the file first, then the rows decoded into
// ARGB words. Every size is computed in 64 bits, so no header can make it overflow.
#include "platform/gfx/d3dx/bmp_decode.h"

#include <algorithm>
#include <bit>
#include <new>

namespace gfx::d3dx {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;

std::uint32_t Word(const std::uint8_t* p, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint32_t(p[i]) << (8 * i);
    return value;
}

std::uint32_t ReadLE(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count)
{
    return Word(bytes.data() + at, count);
}

bool KnownHeaderSize(std::uint32_t size)
{
    switch (size) {
    case 12:   // core
    case 40:   // info
    case 52:   // with the colour masks
    case 56:   // with the alpha mask
    case 108:  // V4
    case 124:  // V5
        return true;
    default:
        return false;
    }
}

// The fields of either header kind, before they are checked against the file.
struct Fields {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;
};

Fields ReadFields(std::span<const std::uint8_t> bytes, std::uint32_t headerSize)
{
    Fields f;
    if (headerSize == kCoreHeaderSize) {
        f.width = ReadLE(bytes, 18, 2);
        f.height = ReadLE(bytes, 20, 2);
        f.bitsPerPixel = ReadLE(bytes, 24, 2);
        return f;
    }
    f.width = std::int32_t(ReadLE(bytes, 18, 4));
    f.height = std::int32_t(ReadLE(bytes, 22, 4));
    f.bitsPerPixel = ReadLE(bytes, 28, 2);
    f.compression = ReadLE(bytes, 30, 4);
    f.coloursUsed = ReadLE(bytes, 46, 4);
    return f;
}

// Depth and coding together: each coding allows only some depths.
bool CodingAllowed(const Fields& f, bool core, BmpCoding& coding)
{
    const std::uint32_t bpp = f.bitsPerPixel;
    switch (f.compression) {
    case kBiRgb:
        coding = BmpCoding::kRgb;
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || (!core && (bpp == 16 || bpp == 32));
    case kBiRle8:
        coding = BmpCoding::kRle8;
        return bpp == 8;
    case kBiRle4:
        coding = BmpCoding::kRle4;
        return bpp == 4;
    case kBiBitfields:
    case kBiAlphaBitfields:
        coding = BmpCoding::kRgb;
        return bpp == 16 || bpp == 32;
    default:
        return false;
    }
}

// The masks of a 16- or 32-bit image. Bit-field masks the header has no room for follow it;
// gives the bytes they take there, or none when the file ends first.
std::optional<std::size_t> ReadMasks(std::span<const std::uint8_t> bytes, std::uint32_t headerSize, const Fields& f,
                                     std::array<std::uint32_t, 4>& masks)
{
    if (f.compression == kBiRgb) {
        if (f.bitsPerPixel == 16)
            masks = {0x7C00, 0x03E0, 0x001F, 0};
        else if (f.bitsPerPixel == 32)
            masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        return 0;
    }
    if (f.compression != kBiBitfields && f.compression != kBiAlphaBitfields)
        return 0;
    const std::size_t inHeader = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : 0;
    const std::size_t needed = f.compression == kBiAlphaBitfields ? 4 : 3;
    const std::size_t after = needed > inHeader ? needed - inHeader : 0;
    const std::size_t headerEnd = kFileHeaderSize + headerSize;
    if (headerEnd + 4 * after > bytes.size())
        return std::nullopt;
    for (std::size_t i = 0; i < std::max(inHeader, needed); ++i) {
        const std::size_t at =
            i < inHeader ? kFileHeaderSize + kInfoHeaderSize + 4 * i : headerEnd + 4 * (i - inHeader);
        masks[i] = ReadLE(bytes, at, 4);
    }
    return 4 * after;
}

bool SideAllowed(std::int64_t side)
{
    return side > 0 && side <= std::int64_t(kMaxImageSide);
}

}  // namespace

std::uint64_t MaxRunLengthPixels(std::size_t streamBytes)
{
    constexpr std::uint64_t kAlwaysAllowed = 256 * 256;
    return std::max<std::uint64_t>(kAlwaysAllowed, 255 * std::uint64_t(streamBytes));
}

std::optional<BmpLayout> ReadBmpLayout(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const std::uint32_t headerSize = ReadLE(bytes, 14, 4);
    if (!KnownHeaderSize(headerSize) || kFileHeaderSize + headerSize > bytes.size())
        return std::nullopt;
    const bool core = headerSize == kCoreHeaderSize;
    const Fields f = ReadFields(bytes, headerSize);

    BmpLayout layout;
    layout.topDown = f.height < 0;
    const std::int64_t height = f.height < 0 ? -f.height : f.height;
    if (!SideAllowed(f.width) || !SideAllowed(height) || !CodingAllowed(f, core, layout.coding))
        return std::nullopt;
    // Run-length streams are stored bottom-up only.
    if (layout.topDown && layout.coding != BmpCoding::kRgb)
        return std::nullopt;
    layout.width = std::uint32_t(f.width);
    layout.height = std::uint32_t(height);
    layout.bitsPerPixel = f.bitsPerPixel;
    const std::optional<std::size_t> maskBytes = ReadMasks(bytes, headerSize, f, layout.masks);
    if (!maskBytes)
        return std::nullopt;

    // The pixel data may not start inside the headers; the palette runs from their end up to
    // the pixel data, at most as many entries as the header declares.
    layout.paletteOffset = kFileHeaderSize + headerSize + *maskBytes;
    const std::uint64_t pixelOffset = ReadLE(bytes, 10, 4);
    if (pixelOffset < layout.paletteOffset || pixelOffset > bytes.size())
        return std::nullopt;
    layout.pixelOffset = std::size_t(pixelOffset);
    layout.paletteEntrySize = core ? 3 : 4;
    if (f.bitsPerPixel <= 8) {
        const std::uint32_t full = 1u << f.bitsPerPixel;
        const std::uint32_t declared = f.coloursUsed == 0 || f.coloursUsed > full ? full : f.coloursUsed;
        const std::size_t room = (layout.pixelOffset - layout.paletteOffset) / layout.paletteEntrySize;
        layout.paletteEntries = std::uint32_t(std::min<std::size_t>(declared, room));
    }

    const std::uint64_t available = bytes.size() - layout.pixelOffset;
    if (layout.coding == BmpCoding::kRgb) {
        // Every row but the last with its padding, the last one's pixels: some writers leave
        // out the padding after the last row, which holds no pixel.
        const std::uint64_t rowBytes = (std::uint64_t(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
        const std::uint64_t lastRow = (std::uint64_t(layout.width) * layout.bitsPerPixel + 7) / 8;
        const std::uint64_t needed = layout.height == 0 ? 0 : rowBytes * (layout.height - 1) + lastRow;
        if (needed > available)
            return std::nullopt;
        layout.pixelBytes = std::size_t(needed);
        return layout;
    }
    if (std::uint64_t(layout.width) * layout.height > MaxRunLengthPixels(std::size_t(available)))
        return std::nullopt;
    layout.pixelBytes = std::size_t(available);
    return layout;
}

namespace {

using Palette = std::array<std::uint32_t, 256>;

Palette ReadPalette(std::span<const std::uint8_t> bytes, const BmpLayout& layout)
{
    Palette palette;
    palette.fill(kOpaqueBlack);
    for (std::uint32_t i = 0; i < layout.paletteEntries; ++i) {
        const std::size_t at = layout.paletteOffset + std::size_t(i) * layout.paletteEntrySize;
        palette[i] = kOpaqueBlack | ReadLE(bytes, at, 3);  // blue, green, red
    }
    return palette;
}

// One channel of a 16- or 32-bit word, scaled from its mask's range to 0..255.
struct Channel {
    explicit Channel(std::uint32_t m) : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), range(m >> shift) { }
    std::uint32_t Get(std::uint32_t word, std::uint32_t none) const
    {
        if (range == 0)
            return none;
        return std::uint32_t(((std::uint64_t(word & mask) >> shift) * 255 + range / 2) / range);
    }
    std::uint32_t mask;
    int shift;
    std::uint32_t range;
};

std::uint32_t IndexAt(const std::uint8_t* row, std::uint32_t x, std::uint32_t bpp)
{
    const std::uint64_t bit = std::uint64_t(x) * bpp;
    const std::uint32_t byte = row[bit / 8];
    return (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
}

// Uncompressed rows: indices, blue-green-red triples or masked words.
void DecodeRows(std::span<const std::uint8_t> bytes, const BmpLayout& layout, const Palette& palette, Image& image)
{
    const std::size_t rowBytes = (std::size_t(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
    const std::uint32_t bpp = layout.bitsPerPixel;
    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
    bool anyAlpha = false;
    for (std::uint32_t stored = 0; stored < layout.height; ++stored) {
        const std::uint8_t* row = bytes.data() + layout.pixelOffset + stored * rowBytes;
        const std::uint32_t y = layout.topDown ? stored : layout.height - 1 - stored;
        std::uint32_t* out = image.pixels.data() + std::size_t(y) * layout.width;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            if (bpp <= 8) {
                out[x] = palette[IndexAt(row, x, bpp)];
            } else if (bpp == 24) {
                out[x] = kOpaqueBlack | std::uint32_t(row[3 * x + 2]) << 16 | std::uint32_t(row[3 * x + 1]) << 8 |
                         row[3 * x];
            } else {
                const std::uint32_t word = Word(row + std::size_t(x) * (bpp / 8), bpp / 8);
                anyAlpha = anyAlpha || (word & alpha.mask) != 0;
                out[x] =
                    alpha.Get(word, 255) << 24 | red.Get(word, 0) << 16 | green.Get(word, 0) << 8 | blue.Get(word, 0);
            }
        }
    }
    // Many writers leave the alpha of 32-bit images at 0; such an image is opaque.
    if (alpha.mask != 0 && !anyAlpha) {
        for (std::uint32_t& pixel : image.pixels)
            pixel |= kOpaqueBlack;
    }
}

// A run-length stream, bottom row first: runs of one index (two alternating ones in RLE4),
// absolute runs padded to 16 bits, and the escapes end of line, end of bitmap and delta.
// Pixels past a row's end are dropped; the stream ends at end of bitmap or past the top row.
bool DecodeRunLength(std::span<const std::uint8_t> bytes, const BmpLayout& layout, const Palette& palette, Image& image)
{
    const bool rle4 = layout.coding == BmpCoding::kRle4;
    const std::uint64_t width = layout.width, height = layout.height;
    std::uint64_t x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](std::uint32_t index) {
        if (x < width && y < height)
            image.pixels[std::size_t((height - 1 - y) * width + x)] = palette[index];
        ++x;
    };
    std::size_t at = layout.pixelOffset;
    const std::size_t end = bytes.size();
    while (y < height) {
        if (end - at < 2)
            return y == height - 1 && x >= width;  // cut short, unless the last row is full
        const std::uint32_t count = bytes[at], value = bytes[at + 1];
        at += 2;
        if (count > 0) {
            for (std::uint32_t i = 0; i < count; ++i)
                put(!rle4 ? value : i % 2 == 0 ? value >> 4 : value & 0x0F);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta: right, then up
            if (end - at < 2)
                return false;
            x += bytes[at];
            y += bytes[at + 1];
            at += 2;
        } else {  // absolute run of `value` pixels
            const std::size_t dataBytes = rle4 ? (value + 1) / 2 : value;
            if (end - at < dataBytes)
                return false;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint32_t byte = bytes[at + (rle4 ? i / 2 : i)];
                put(!rle4 ? byte : i % 2 == 0 ? byte >> 4 : byte & 0x0F);
            }
            at += std::min(dataBytes + dataBytes % 2, end - at);
        }
    }
    return true;
}

}  // namespace

std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes)
{
    const std::optional<BmpLayout> layout = ReadBmpLayout(bytes);
    if (!layout)
        return std::nullopt;
    try {
        const Palette palette = ReadPalette(bytes, *layout);
        Image image;
        image.width = layout->width;
        image.height = layout->height;
        image.pixels.assign(std::size_t(layout->width) * layout->height, palette[0]);
        if (layout->coding == BmpCoding::kRgb)
            DecodeRows(bytes, *layout, palette, image);
        else if (!DecodeRunLength(bytes, *layout, palette, image))
            return std::nullopt;
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace gfx::d3dx
