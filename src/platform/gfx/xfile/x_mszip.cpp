// MSZIP inflation for compressed .X files. After the header comes a 32-bit total size and a
// 16-bit word assimp skips (the first block's uncompressed size), then blocks of
// [16-bit length]["CK"][raw deflate], each inflated with the previous block's output as its
// dictionary. assimp reads `length` bytes after "CK", where DirectX counts the "CK" in it:
// the two bytes too many are the next block's size word, so either writer's files read alike.
#include "platform/gfx/xfile/x_mszip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace gfx::xfile {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kSkippedSize = 6;      // total size, first block's size
constexpr std::size_t kMaxBlockOut = 32786;  // assimp's output room per block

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
    // As assimp: up to three trailing bytes are no block.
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
