// Raw byte access to the start of a file, as the settings record is kept: read the
// first N bytes, or overwrite the first N bytes and keep whatever follows them; and small
// text files read up to a cap and replaced whole the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace os {

// The first `count` bytes of the file; a shorter file leaves the rest zero.
// None when the file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadRawBytes(const std::filesystem::path& path, size_t count);

// Writes `bytes` at the start of the file, creating it when missing; the bytes of an
// existing file after the written ones stay. The new content goes to a temporary file
// in the same directory that is renamed over the old one, so a crash or a failed write
// leaves the old file whole. False when nothing could be written.
bool WriteRawBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// At most `maxBytes` from the start of the file, as many as it has, and whether that was
// all of it. None when it cannot be opened or read (a directory, a missing permission);
// `error` is then the reason's errno.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    bool whole = true;
};
std::optional<FileStart> ReadFileStart(const std::filesystem::path& path, size_t maxBytes, int& error);

// The file becomes exactly `bytes`, through a temporary file renamed over it as
// WriteRawBytes does. False when nothing could be written; the old file is then whole.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Writes `bytes` over the start of an existing file, in place, and flushes it to the disk:
// for a file that may be written in a directory that may not. A failure part way can
// leave some of the bytes written. False when the file cannot be opened or written.
bool WriteRawBytesInPlace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Removes what a WriteRawBytes of `path` that never finished (a killed process) left
// beside it: files named ".NAME.XXXXXX" that belong to this user, are at least ten seconds
// old and are not locked by a write under way. Nothing else is touched.
void RemoveStaleReplacements(const std::filesystem::path& path);

// All of `bytes` to the descriptor, a write interrupted by a signal taken up again. False
// when the descriptor takes no more.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace os
