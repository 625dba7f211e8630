#include "platform/os/bmp_file.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/raw_file.h"

namespace os {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER
// BITMAPV4HEADER: the same 40 bytes, the four channel masks, the colour space and 48 bytes
// of colour end points and gamma that it leaves unused.
constexpr std::uint32_t kV4HeaderBytes = 108;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kLcsCalibratedRgb = 0;
// Beyond this the 32-bit sizes of the header would not hold the file.
constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;

// Writes the low count bytes, lowest first, and moves the caller's pointer past them: 54 in four
// bytes is 36 00 00 00 in hex.
void Put(std::uint8_t*& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        *out++ = std::uint8_t(value >> (8 * i));
}

// The file header and the 40 bytes every info header starts with; returns where the rest
// of a longer info header goes.
std::uint8_t* FillHeader(std::uint8_t* header, int w, int h, std::uint32_t infoBytes, std::uint32_t bits,
                         std::uint32_t compression, std::uint32_t dataBytes)
{
    std::uint8_t* out = header;
    *out++ = 'B';
    *out++ = 'M';
    Put(out, kFileHeaderBytes + infoBytes + dataBytes, 4);
    Put(out, 0, 4);
    Put(out, kFileHeaderBytes + infoBytes, 4);
    Put(out, infoBytes, 4);
    Put(out, std::uint32_t(w), 4);
    Put(out, std::uint32_t(h), 4);  // positive: bottom row first
    Put(out, 1, 2);
    Put(out, bits, 2);
    Put(out, compression, 4);
    Put(out, dataBytes, 4);
    Put(out, 2835, 4);  // 72 dots per inch
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    return out;
}

// Makes `file` hold the header and the data. False when the header's 32-bit sizes could not
// say how long that is, or the memory cannot be had.
bool SizeFile(std::vector<std::uint8_t>& file, std::uint32_t headerBytes, std::uint64_t dataBytes)
{
    if (dataBytes + headerBytes > kMaxFileBytes)
        return false;
    try {
        file.resize(headerBytes + std::size_t(dataBytes));
    } catch (...) {
        return false;
    }
    return true;
}

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// Four pixels into twelve bytes with word stores: the writer thread's share of a snapshot
// at every frame, so it stays a fraction of a frame. Bytes in memory: blue, green, red.
inline std::uint32_t Bgr(const std::uint8_t* pixel, bool redFirst)
{
    std::uint32_t word;
    std::memcpy(&word, pixel, 4);
    // Swaps the outer colours: bytes 11 22 33 44 load as 0x44332211 and become 0x112233, stored as
    // 33 22 11.
    if (redFirst)
        word = (word & 0x0000FF00u) | (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
    // The fourth byte has to be zero, or it would spill into the neighbouring pixel when the words
    // are packed.
    return word & 0x00FFFFFFu;
}

// The channel order is a template argument, so it is settled once per row and not tested for each
// pixel.
template <bool RedFirst>
void FillRow(std::uint8_t* row, const std::uint8_t* source, int w)
{
    int x = 0;
    for (; x + 4 <= w; x += 4, source += 16, row += 12) {
        const std::uint32_t p0 = Bgr(source, RedFirst);
        const std::uint32_t p1 = Bgr(source + 4, RedFirst);
        const std::uint32_t p2 = Bgr(source + 8, RedFirst);
        const std::uint32_t p3 = Bgr(source + 12, RedFirst);
        // With pixels 0x030201, 0x060504, 0x090807 and 0x0C0B0A the words are 0x04030201,
        // 0x08070605 and 0x0C0B0A09, which lie in memory as bytes 01 to 0C.
        const std::uint32_t words[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
        std::memcpy(row, words, sizeof words);
    }
    // The last one to three pixels go byte by byte, since a twelve-byte store could run past the
    // row.
    for (; x < w; ++x, source += 4, row += 3) {
        const std::uint32_t p = Bgr(source, RedFirst);
        row[0] = std::uint8_t(p);
        row[1] = std::uint8_t(p >> 8);
        row[2] = std::uint8_t(p >> 16);
    }
}

void FillRows(std::uint8_t* out, const PixelRows& rows, std::size_t stride)
{
    const std::size_t rowBytes = std::size_t(rows.width) * 3;
    for (int i = 0; i < rows.height; ++i) {
        // The file's rows run bottom up.
        const int y = rows.bottomUp ? i : rows.height - 1 - i;
        const std::uint8_t* source = rows.bytes + std::size_t(y) * rows.stride;
        if (rows.redFirst)
            FillRow<true>(out, source, rows.width);
        else
            FillRow<false>(out, source, rows.width);
        // The padding is cleared because the caller's buffer may be reused and hold old bytes.
        std::memset(out + rowBytes, 0, stride - rowBytes);
        out += stride;
    }
}

}  // namespace

PixelRows ArgbRows(const std::uint32_t* argbTopRowFirst, int w, int h)
{
    PixelRows rows;
    rows.bytes = reinterpret_cast<const std::uint8_t*>(argbTopRowFirst);
    rows.width = w;
    rows.height = h;
    // A negative width must not turn into a huge stride; EncodeBmp24 rejects such a width anyway.
    rows.stride = w > 0 ? std::size_t(w) * 4 : 0;
    return rows;
}

bool EncodeBmp24(const PixelRows& rows, std::vector<std::uint8_t>& file)
{
    const int w = rows.width;
    const int h = rows.height;
    if (w <= 0 || h <= 0 || !rows.bytes || rows.stride < std::size_t(w) * 4)
        return false;
    const std::uint64_t stride = (std::uint64_t(w) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t dataBytes = stride * std::uint64_t(h);
    if (!SizeFile(file, kFileHeaderBytes + kInfoHeaderBytes, dataBytes))
        return false;
    std::uint8_t* const data = FillHeader(file.data(), w, h, kInfoHeaderBytes, 24, kBiRgb, std::uint32_t(dataBytes));
    FillRows(data, rows, std::size_t(stride));
    return true;
}

bool EncodeBmp24(const std::uint32_t* argbTopRowFirst, int w, int h, std::vector<std::uint8_t>& file)
{
    return EncodeBmp24(ArgbRows(argbTopRowFirst, w, h), file);
}

bool EncodeBmp32WithAlpha(const std::uint32_t* argbTopRowFirst, int w, int h, std::vector<std::uint8_t>& file)
{
    if (w <= 0 || h <= 0 || !argbTopRowFirst)
        return false;
    const std::size_t rowBytes = std::size_t(w) * 4;
    const std::uint64_t dataBytes = std::uint64_t(rowBytes) * std::uint64_t(h);
    if (!SizeFile(file, kFileHeaderBytes + kV4HeaderBytes, dataBytes))
        return false;
    std::uint8_t* out = FillHeader(file.data(), w, h, kV4HeaderBytes, 32, kBiBitfields, std::uint32_t(dataBytes));
    Put(out, 0x00FF0000, 4);  // red
    Put(out, 0x0000FF00, 4);  // green
    Put(out, 0x000000FF, 4);  // blue
    Put(out, 0xFF000000, 4);  // alpha
    Put(out, kLcsCalibratedRgb, 4);
    std::memset(out, 0, 48);
    out += 48;
    // The file's rows run bottom up; its pixels are the little-endian words themselves.
    for (int y = h - 1; y >= 0; --y, out += rowBytes)
        std::memcpy(out, argbTopRowFirst + std::size_t(y) * std::size_t(w), rowBytes);
    return true;
}

bool ReplaceFile(const std::filesystem::path& path, const std::filesystem::path& temporary, const std::uint8_t* bytes,
                 std::size_t size)
{
    // O_TRUNC empties a leftover file of the same name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, {bytes, size});
    // The close stands first so that it runs even after a failed write; its own error also counts
    // as failure.
    ok = ::close(fd) == 0 && ok;
    // The target is replaced only by a fully written file, and a failure before this leaves it as
    // it was.
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& path)
{
    // Staying in the target's directory lets rename work, as it cannot cross file systems. The
    // process id keeps two processes apart, but not two threads writing the same path.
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
