// Image files (BMP of every depth including RLE, PNG, JPEG, TGA) decoded to ARGB words,
// and textures made from them: colour key, format conversion and mip chain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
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

// Why an image file gave no texture.
enum class ImageLoadError {
    None,
    NoFile,
    NotAFile,  // a directory or a device
    NoPermission,
    ReadError,
    Empty,
    BrokenBitmap,  // starts as a BMP, but is cut short, too large or not one we decode
    NotAnImage,    // no format we decode, or an image cut short or too large
    NoTexture,     // the device made no texture of it, or could not fill one
    OutOfMemory,
};

// A short reason for a line of text, such as "cannot be read: no such file"; empty for None.
std::string_view ImageLoadErrorText(ImageLoadError error);

// A texture of the image in `path`: pixels equal to `colorKey` (full ARGB; 0 = no key)
// become transparent black, then the image is stored in `format` with `levels` levels
// (0 = the full chain), each smaller level a 2 × 2 box filter of the one above.
// None on any failure; `error`, when given, says which (None on a texture).
std::unique_ptr<Texture> CreateTextureFromFileEx(Device& device, const std::filesystem::path& path,
                                                 std::uint32_t levels, std::uint32_t usage, std::int32_t format,
                                                 std::uint32_t pool, std::uint32_t colorKey,
                                                 ImageLoadError* error = nullptr);

}  // namespace gfx::d3dx
