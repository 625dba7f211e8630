// Textures made from image files: key, convert, filter each mip level, write through a lock.
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/gfx/d3dx/image_file.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/pixel_convert.h"
#include "platform/gfx/device/resources.h"

namespace gfx::d3dx {

namespace {

// Takes the whole file into memory. An empty file comes back as an empty vector, not as none;
// DecodeImage is what turns it down.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload answers false instead of throwing when the path cannot be examined,
    // and directories are ruled out before a stream is opened on one.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

// The whole word has to match, alpha included: key 0xFFFF00FF clears opaque magenta, while
// 0x00FF00FF finds nothing in an image whose alpha is 255 throughout.
void ApplyColorKey(std::vector<std::uint32_t>& pixels, std::uint32_t colorKey)
{
    if (colorKey == 0)
        return;
    for (std::uint32_t& pixel : pixels) {
        if (pixel == colorKey)
            pixel = 0;
    }
}

bool WriteLevel(Texture& texture, std::uint32_t level, std::span<const std::uint32_t> argb)
{
    LockedRect locked;
    if (!texture.LockRect(level, locked))
        return false;
    const bool written = WritePixels(argb, texture.Width(level), texture.Height(level), texture.Format(),
                                     static_cast<std::uint8_t*>(locked.pBits), std::uint32_t(locked.Pitch));
    // Unlocks whether or not the conversion succeeded, which is why the result waits in a
    // variable.
    texture.UnlockRect(level);
    return written;
}

bool FillLevels(Texture& texture, Image image)
{
    std::vector<std::uint32_t> pixels = std::move(image.pixels);
    std::uint32_t width = image.width, height = image.height;
    for (std::uint32_t level = 0; level < texture.LevelCount(); ++level) {
        if (level > 0) {
            const std::uint32_t newWidth = texture.Width(level), newHeight = texture.Height(level);
            // Filters the ARGB words of the level above, not the stored texels, so rounding to a
            // narrow format does not build up down the chain. Width and height must still describe
            // the source here and change only afterwards.
            pixels = HalveImage(pixels, width, height, newWidth, newHeight);
            width = newWidth;
            height = newHeight;
        }
        if (!WriteLevel(texture, level, pixels))
            return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Texture> CreateTextureFromFileEx(Device& device, const std::filesystem::path& path,
                                                 std::uint32_t levels, std::uint32_t usage, std::int32_t format,
                                                 std::uint32_t pool, std::uint32_t colorKey)
{
    try {
        const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(path);
        if (!bytes)
            return nullptr;
        std::optional<Image> image = DecodeImage(*bytes);
        if (!image)
            return nullptr;
        // Keying comes before filtering: once HalveImage has averaged neighbours, a blended pixel
        // would no longer equal the key.
        ApplyColorKey(image->pixels, colorKey);
        std::unique_ptr<Texture> texture =
            device.CreateTexture(image->width, image->height, levels, usage, format, pool);
        // A texture that was filled only in part is destroyed with its unique_ptr and never
        // reaches the caller.
        if (!texture || !FillLevels(*texture, std::move(*image)))
            return nullptr;
        return texture;
    } catch (...) {
        return nullptr;  // out of memory, or a path the file system refuses
    }
}

}  // namespace gfx::d3dx
