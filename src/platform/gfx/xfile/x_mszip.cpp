// MSZIP inflation for compressed .X files. After the header comes a 32-bit total size, then
// per block DirectX writes [16-bit plain size][16-bit length]["CK"][raw deflate], its length
// counting the "CK"; compact writers give the plain size once, before the first block, and
// a length without the "CK". Read as [length]["CK"] after skipping one size word, both
// work: in DirectX's layout the two bytes read too many are the next block's size word,
// which the deflate stream, ending on its own, leaves unread.
#include "platform/gfx/xfile/x_mszip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace gfx::xfile {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kSkippedSize = 6;      // total size, first block's size
constexpr std::size_t kMaxBlockOut = 32786;  // a block holds 32 KiB, with room for writers that overshoot

std::uint32_t ReadLe(const std::uint8_t* p, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | p[i];
    }
    return value;
}

class Inflater {
public:
    Inflater() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // One block into out (which has room for kMaxBlockOut); the output size, or none when
    // the block's deflate stream does not end within its bytes and that room.
    std::optional<std::size_t> Block(std::span<const std::uint8_t> in, std::uint8_t* out)
    {
        if (!m_ready) {
            return std::nullopt;
        }
        m_stream.next_in = const_cast<Bytef*>(in.data());
        m_stream.avail_in = uInt(in.size());
        m_stream.next_out = out;
        m_stream.avail_out = uInt(kMaxBlockOut);
        if (inflate(&m_stream, Z_SYNC_FLUSH) != Z_STREAM_END) {
            return std::nullopt;
        }
        const std::size_t produced = kMaxBlockOut - m_stream.avail_out;
        if (inflateReset(&m_stream) != Z_OK || inflateSetDictionary(&m_stream, out, uInt(produced)) != Z_OK) {
            return std::nullopt;
        }
        return produced;
    }

private:
    z_stream m_stream {};
    bool m_ready = false;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> InflateMszip(std::span<const std::uint8_t> file, std::size_t limit)
{
    if (file.size() < kHeaderSize + kSkippedSize) {
        return std::nullopt;
    }
    const std::size_t declared = ReadLe(file.data() + kHeaderSize, 4);
    limit = std::min(limit, declared);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> block(kMaxBlockOut);
    Inflater inflater;
    std::size_t at = kHeaderSize + kSkippedSize;
    // Up to three trailing bytes are padding, no block.
    while (file.size() - at > 3) {
        const std::size_t length = ReadLe(file.data() + at, 2);
        if (length >= kMaxBlockOut || std::memcmp(file.data() + at + 2, "CK", 2) != 0) {
            return std::nullopt;
        }
        at += 4;
        if (length > file.size() - at + 2) {
            return std::nullopt;
        }
        const std::size_t available = std::min(length, file.size() - at);
        const auto produced = inflater.Block(file.subspan(at, available), block.data());
        if (!produced || *produced > limit - out.size()) {
            return std::nullopt;
        }
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(*produced));
        at += available;
    }
    return out;
}

}  // namespace gfx::xfile
