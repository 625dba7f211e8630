// Textures made from image files: key, convert, filter each mip level, write through a lock.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>

#include "platform/gfx/d3dx/image_file.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/device/pixel_convert.h"
#include "platform/gfx/device/resources.h"

namespace gfx::d3dx {

namespace {

// The kind of thing at `path` when it is no regular file.
ImageLoadError NotRegular(const std::filesystem::path& path)
{
    // Called after is_regular_file has said no, this asks for the status again to learn why. The
    // error_code overload reports failures through `error` instead of throwing.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before `error`, because a missing path can set the error code as well; the other way
    // round it would come out as ReadError.
    if (status.type() == std::filesystem::file_type::not_found)
        return ImageLoadError::NoFile;
    if (error)
        return error == std::errc::permission_denied ? ImageLoadError::NoPermission : ImageLoadError::ReadError;
    // The path exists and its status could be read, so what is left is something other than a
    // regular file.
    return ImageLoadError::NotAFile;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, ImageLoadError& why)
{
    // On failure the result is empty and `why` is set; on success `why` is left as it was. A file
    // of no bytes counts as success here and is told apart later by UndecodedImage.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        why = NotRegular(path);
        return std::nullopt;
    }
    // Library calls that succeed do not clear errno, so an old EACCES could otherwise be taken for
    // the reason this open failed. If the open leaves errno at 0, the answer is ReadError.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = errno == EACCES || errno == EPERM ? ImageLoadError::NoPermission : ImageLoadError::ReadError;
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Stream buffer iterators take the bytes raw, without skipping white space.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        why = ImageLoadError::ReadError;
        return std::nullopt;
    }
    return bytes;
}

// Why bytes read whole did not decode.
ImageLoadError UndecodedImage(std::span<const std::uint8_t> bytes)
{
    // DecodeImage gives no reason when it fails, so one is worked out from the bytes alone.
    if (bytes.empty())
        return ImageLoadError::Empty;
    // The same test by which DecodeImage picks its BMP reader. The size check must come first: a
    // file of the single byte 'B' ends up as NotAnImage.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return ImageLoadError::BrokenBitmap;
    return ImageLoadError::NotAnImage;
}

std::unique_ptr<Texture> Failed(ImageLoadError why, ImageLoadError* error)
{
    // Sets the optional out value and returns null, so that a failing path in
    // CreateTextureFromFileEx is a single return statement.
    if (error != nullptr)
        *error = why;
    return nullptr;
}

void ApplyColorKey(std::vector<std::uint32_t>& pixels, std::uint32_t colorKey)
{
    // The whole word is compared, alpha included. Images without alpha carry 255, so keying out
    // their magenta takes 0xFFFF00FF; 0x00FF00FF would match none of their pixels.
    if (colorKey == 0)
        return;
    for (std::uint32_t& pixel : pixels) {
        if (pixel == colorKey)
            pixel = 0;
    }
}

bool WriteLevel(Texture& texture, std::uint32_t level, std::span<const std::uint32_t> argb)
{
    // `argb` must hold exactly the pixels of this level, as the size passed on is the texture's
    // own.
    LockedRect locked;
    if (!texture.LockRect(level, locked))
        return false;
    const bool written = WritePixels(argb, texture.Width(level), texture.Height(level), texture.Format(),
                                     static_cast<std::uint8_t*>(locked.pBits), std::uint32_t(locked.Pitch));
    // The result is kept in `written` so that the level is unlocked even when the conversion
    // failed.
    texture.UnlockRect(level);
    return written;
}

bool FillLevels(Texture& texture, Image image)
{
    // The image is taken by value and its pixels moved out, since each pass replaces them with a
    // smaller picture.
    std::vector<std::uint32_t> pixels = std::move(image.pixels);
    std::uint32_t width = image.width, height = image.height;
    // The count comes from the texture, not from the caller's `levels`, where 0 stands for the
    // full chain.
    for (std::uint32_t level = 0; level < texture.LevelCount(); ++level) {
        if (level > 0) {
            // Each level is filtered from the one before it: 256 × 64 gives 128 × 32, then 64 ×
            // 16. `width` and `height` describe the source, so they change only after HalveImage
            // has used them.
            const std::uint32_t newWidth = texture.Width(level), newHeight = texture.Height(level);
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

std::string_view ImageLoadErrorText(ImageLoadError error)
{
    // Every text is a string literal, so the returned view stays valid for the whole run.
    switch (error) {
    case ImageLoadError::None:
        return "";
    case ImageLoadError::NoFile:
        return "cannot be read: no such file";
    case ImageLoadError::NotAFile:
        return "cannot be read: not a regular file";
    case ImageLoadError::NoPermission:
        return "cannot be read: permission denied";
    case ImageLoadError::ReadError:
        return "cannot be read: read error";
    case ImageLoadError::Empty:
        return "empty file";
    case ImageLoadError::BrokenBitmap:
        return "a BMP that cannot be decoded (cut short, damaged or too large)";
    case ImageLoadError::NotAnImage:
        return "not an image file that can be decoded";
    case ImageLoadError::NoTexture:
        return "no texture could be made of it";
    case ImageLoadError::OutOfMemory:
        return "out of memory";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new one lacks its text.
    return "unknown error";
}

std::unique_ptr<Texture> CreateTextureFromFileEx(Device& device, const std::filesystem::path& path,
                                                 std::uint32_t levels, std::uint32_t usage, std::int32_t format,
                                                 std::uint32_t pool, std::uint32_t colorKey, ImageLoadError* error)
{
    try {
        ImageLoadError why = ImageLoadError::None;
        const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(path, why);
        if (!bytes)
            return Failed(why, error);
        std::optional<Image> image = DecodeImage(*bytes);
        if (!image)
            return Failed(UndecodedImage(*bytes), error);
        // The key is applied to the full ARGB words, before conversion to `format` can change them
        // and before filtering blends key-coloured pixels into their neighbours.
        ApplyColorKey(image->pixels, colorKey);
        std::unique_ptr<Texture> texture =
            device.CreateTexture(image->width, image->height, levels, usage, format, pool);
        // If filling fails, the partly written texture is destroyed on return. The image has been
        // moved from by then and must not be read again.
        if (!texture || !FillLevels(*texture, std::move(*image)))
            return Failed(ImageLoadError::NoTexture, error);
        // Written on success too, so that a value left from an earlier call is not mistaken for a
        // failure.
        if (error != nullptr)
            *error = ImageLoadError::None;
        return texture;
    } catch (const std::bad_alloc&) {
        // Reached when memory runs out outside DecodeImage, for instance while reading the file or
        // halving a level.
        return Failed(ImageLoadError::OutOfMemory, error);
    } catch (...) {
        return Failed(ImageLoadError::ReadError, error);  // a path the file system refuses
    }
}

}  // namespace gfx::d3dx
