// Small textures for the pixel tests: a square of given texels made through the device, as
// the drawables make theirs. Free of GoogleTest: none when the device refuses one.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace gfx::gltest {

// A texture of one level whose texels are `words` row by row, in the format's own size.
inline std::unique_ptr<Texture> MakeTexture(Device& device, std::int32_t format, std::uint32_t size,
                                            const std::vector<std::uint32_t>& words)
{
    std::unique_ptr<Texture> texture = device.CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED);
    if (!texture) {
        return nullptr;
    }
    const std::uint32_t bytes = Texture::BytesPerPixel(format);
    LockedRect locked;
    if (!texture->LockRect(0, locked)) {
        return nullptr;
    }
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            auto* row = static_cast<std::uint8_t*>(locked.pBits) + std::size_t(y) * std::size_t(locked.Pitch);
            std::memcpy(row + x * bytes, &words[y * size + x], bytes);  // little-endian: the low bytes
        }
    }
    texture->UnlockRect(0);
    return texture;
}

}  // namespace gfx::gltest
