// Feeds arbitrary bytes to the bitmap reader: it must refuse or decode, never crash, never
// accept a layout that reaches past the file, and never give an image larger than the file
// can justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/d3dx/bmp_decode.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using gfx::d3dx::BmpCoding;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto layout = gfx::d3dx::ReadBmpLayout(bytes);
    const auto image = gfx::d3dx::DecodeBmp(bytes);
    Check(layout.has_value() || !image.has_value());
    if (!layout)
        return 0;
    const std::size_t paletteBytes = std::size_t(layout->paletteEntries) * layout->paletteEntrySize;
    Check(layout->paletteOffset + paletteBytes <= layout->pixelOffset);
    Check(layout->pixelOffset + layout->pixelBytes <= size);
    const std::uint64_t pixels = std::uint64_t(layout->width) * layout->height;
    if (layout->coding == BmpCoding::kRgb) {
        Check(pixels <= std::uint64_t(layout->pixelBytes) * 8 / layout->bitsPerPixel);
        Check(image.has_value());  // rows that fit the file always decode
    } else {
        Check(pixels <= gfx::d3dx::MaxRunLengthPixels(layout->pixelBytes));
    }
    if (image)
        Check(image->width == layout->width && image->height == layout->height && image->pixels.size() == pixels);
    return 0;
}
