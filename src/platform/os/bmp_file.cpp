#include "platform/os/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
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

void FillHeader(std::uint8_t* header, int w, int h, std::uint32_t dataBytes)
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

void FillRows(std::uint8_t* out, const std::uint32_t* pixels, int w, int h, std::size_t stride)
{
    for (int y = h - 1; y >= 0; --y) {
        const std::uint32_t* source = pixels + std::size_t(y) * std::size_t(w);
        std::uint8_t* row = out;
        for (int x = 0; x < w; ++x) {
            row[0] = std::uint8_t(source[x]);        // blue
            row[1] = std::uint8_t(source[x] >> 8);   // green
            row[2] = std::uint8_t(source[x] >> 16);  // red
            row += 3;
        }
        for (std::uint8_t* pad = row; pad < out + stride; ++pad)
            *pad = 0;
        out += stride;
    }
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

}  // namespace

bool EncodeBmp24(const std::uint32_t* argbTopRowFirst, int w, int h, std::vector<std::uint8_t>& file)
{
    if (w <= 0 || h <= 0 || !argbTopRowFirst)
        return false;
    const std::uint64_t stride = (std::uint64_t(w) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t dataBytes = stride * std::uint64_t(h);
    if (dataBytes + kHeaderBytes > kMaxFileBytes)
        return false;
    try {
        file.resize(kHeaderBytes + std::size_t(dataBytes));
    } catch (...) {
        return false;
    }
    FillHeader(file.data(), w, h, std::uint32_t(dataBytes));
    FillRows(file.data() + kHeaderBytes, argbTopRowFirst, w, h, std::size_t(stride));
    return true;
}

bool ReplaceFile(const std::filesystem::path& path, const std::filesystem::path& temporary, const std::uint8_t* bytes,
                 std::size_t size)
{
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes, size);
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& path)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid());
    return temporary;
}

bool WriteBmp24(const std::filesystem::path& path, const std::vector<std::uint32_t>& argbTopRowFirst, int w, int h)
{
    if (w <= 0 || h <= 0 || argbTopRowFirst.size() != std::size_t(w) * std::size_t(h))
        return false;
    try {
        std::vector<std::uint8_t> file;
        if (!EncodeBmp24(argbTopRowFirst.data(), w, h, file))
            return false;
        return ReplaceFile(path, TemporaryBeside(path), file.data(), file.size());
    } catch (...) {
        return false;  // a path the file system refuses
    }
}

}  // namespace os
