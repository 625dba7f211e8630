// Feeds arbitrary bytes to the image decoder: it must refuse or decode, never crash,
// and any image it gives back must be as large as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/d3dx/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = gfx::d3dx::DecodeImage(std::span<const std::uint8_t>(data, size));
    if (image && image->pixels.size() != std::size_t(image->width) * image->height)
        std::abort();
    return 0;
}
