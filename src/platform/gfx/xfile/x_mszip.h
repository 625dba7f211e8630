// MSZIP, the compression of "tzip"/"bzip" .X files: blocks of raw deflate, each inflated
// with the block before it as its dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gfx::xfile {

// The inflated body of a compressed .X file (what follows its 16-byte header), or none when
// a block is malformed, truncated, or the output would pass `limit` or the size the file
// declares.
std::optional<std::vector<std::uint8_t>> InflateMszip(std::span<const std::uint8_t> file, std::size_t limit);

}  // namespace gfx::xfile
