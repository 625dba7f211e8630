// Writing a picture as a Windows BMP file: 24 bits per pixel, rows bottom-up, padded to
// four bytes. The file is written beside its final name and renamed over it, so a reader
// never sees half a picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace os {

// argbTopRowFirst holds w * h pixels, alpha ignored. False when the sizes do not fit or
// the file cannot be written; an existing file of that name is then left as it was.
bool WriteBmp24(const std::filesystem::path& path, const std::vector<std::uint32_t>& argbTopRowFirst, int w, int h);

}  // namespace os
