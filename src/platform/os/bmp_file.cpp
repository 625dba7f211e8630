#include "platform/os/bmp_file.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <unistd.h>

namespace os {

namespace {

constexpr std::uint32_t kHeaderBytes = 14 + 40;
// Beyond this the 32-bit sizes of the header would not hold the file.
constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;

void Put(std::uint8_t*& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        *out++ = std::uint8_t(value >> (8 * i));
}

void FillHeader(std::uint8_t (&header)[kHeaderBytes], int w, int h, std::uint32_t dataBytes)
{
    std::uint8_t* out = header;
    *out++ = 'B';
    *out++ = 'M';
    Put(out, kHeaderBytes + dataBytes, 4);
    Put(out, 0, 4);
    Put(out, kHeaderBytes, 4);
    Put(out, 40, 4);
    Put(out, std::uint32_t(w), 4);
    Put(out, std::uint32_t(h), 4);  // positive: bottom row first
    Put(out, 1, 2);
    Put(out, 24, 2);
    Put(out, 0, 4);  // no compression
    Put(out, dataBytes, 4);
    Put(out, 2835, 4);  // 72 dots per inch
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
}

bool WriteRows(std::FILE* file, const std::vector<std::uint32_t>& pixels, int w, int h, std::size_t stride)
{
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = h - 1; y >= 0; --y) {
        const std::uint32_t* source = pixels.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            row[std::size_t(x) * 3 + 0] = std::uint8_t(source[x]);        // blue
            row[std::size_t(x) * 3 + 1] = std::uint8_t(source[x] >> 8);   // green
            row[std::size_t(x) * 3 + 2] = std::uint8_t(source[x] >> 16);  // red
        }
        if (std::fwrite(row.data(), 1, stride, file) != stride)
            return false;
    }
    return true;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint32_t>& pixels, int w, int h)
{
    const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    const std::uint64_t dataBytes = std::uint64_t(stride) * std::uint64_t(h);
    std::uint8_t header[kHeaderBytes];
    FillHeader(header, w, h, std::uint32_t(dataBytes));

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(header, 1, kHeaderBytes, file) == kHeaderBytes && WriteRows(file, pixels, w, h, stride);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

bool WriteBmp24(const std::filesystem::path& path, const std::vector<std::uint32_t>& argbTopRowFirst, int w, int h)
{
    if (w <= 0 || h <= 0 || argbTopRowFirst.size() != std::size_t(w) * std::size_t(h))
        return false;
    const std::uint64_t stride = (std::uint64_t(w) * 3 + 3) & ~std::uint64_t(3);
    if (stride * std::uint64_t(h) + kHeaderBytes > kMaxFileBytes)
        return false;
    try {
        std::filesystem::path temporary = path;
        temporary += ".tmp" + std::to_string(::getpid());
        if (!WriteFile(temporary, argbTopRowFirst, w, h)) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
        std::error_code renamed;
        std::filesystem::rename(temporary, path, renamed);
        if (renamed) {
            std::filesystem::remove(temporary, renamed);
            return false;
        }
        return true;
    } catch (...) {
        return false;  // a path the file system refuses
    }
}

}  // namespace os
