// Image files (BMP of every depth including RLE, PNG, JPEG, TGA) decoded to ARGB words,
// and textures made from them: colour key, format conversion and mip chain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

namespace gfx::d3dx {

inline constexpr std::uint32_t kMaxImageSide = 16384;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // ARGB, top row first; alpha 255 for images without alpha
};

// None for an empty, truncated or unknown image, or one larger than kMaxImageSide on a side.
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes);

// A texture of the image in `path`: pixels equal to `colorKey` (full ARGB; 0 = no key)
// become transparent black, then the image is stored in `format` with `levels` levels
// (0 = the full chain), each smaller level a 2 × 2 box filter of the one above.
// None on any failure.
std::unique_ptr<Texture> CreateTextureFromFileEx(Device& device, const std::filesystem::path& path,
                                                 std::uint32_t levels, std::uint32_t usage, std::int32_t format,
                                                 std::uint32_t pool, std::uint32_t colorKey);

}  // namespace gfx::d3dx
