#include "platform/os/raw_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace os {

namespace {

// A replacement left by a save that was killed: older than any save takes, and not locked
// by one still under way in another process.
constexpr time_t kStaleSeconds = 10;
constexpr std::size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX

// ".NAME.XXXXXX" beside the file: where its replacement is written before the rename.
std::string TemporaryPattern(const std::filesystem::path& path)
{
    return (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
}

// Whether `name` is one that mkstemp made from the pattern for `fileName`.
bool IsTemporaryName(const std::string& name, const std::string& fileName)
{
    const std::string prefix = "." + fileName + ".";
    if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool IsStale(const struct stat& info)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && now.tv_sec - info.st_mtim.tv_sec >= kStaleSeconds;
}

// Removes the file when it is a stale replacement; never while a save holds its lock.
void RemoveIfStale(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && IsStale(info) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(fd);
}

// Reads until `count` bytes or the end of the file; the number read, or -1 on an error.
ssize_t ReadUpTo(int fd, std::uint8_t* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, into + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// Reads the whole file; none on any error. An absent file is an empty one.
std::optional<std::vector<std::uint8_t>> ReadExisting(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> content;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional(content) : std::nullopt;
    std::uint8_t chunk[4096];
    ssize_t n;
    while ((n = ReadUpTo(fd, chunk, sizeof chunk)) > 0)
        content.insert(content.end(), chunk, chunk + n);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return content;
}

// The mode the replaced file had, or the usual mode of a new file under the umask.
mode_t ModeForReplacement(const std::filesystem::path& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0)
        return info.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadRawBytes(const std::filesystem::path& path, size_t count)
{
    std::vector<std::uint8_t> bytes(count, 0);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ssize_t n = ReadUpTo(fd, bytes.data(), count);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return bytes;
}

bool WriteRawBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // A file we could not have written in place is not replaced behind its back.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    std::optional<std::vector<std::uint8_t>> content = ReadExisting(path);
    if (!content)
        return false;
    if (content->size() < bytes.size())
        content->resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), content->begin());
    return WriteWholeFile(path, *content);
}

std::optional<FileStart> ReadFileStart(const std::filesystem::path& path, size_t maxBytes, int& error)
{
    // Non-blocking: a FIFO of that name reads as empty instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    FileStart start;
    // One byte more than wanted tells whether the file goes on.
    start.bytes.resize(maxBytes + 1);
    const ssize_t n = ReadUpTo(fd, start.bytes.data(), start.bytes.size());
    error = n < 0 ? errno : 0;
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    start.whole = size_t(n) <= maxBytes;
    start.bytes.resize(std::min(size_t(n), maxBytes));
    return start;
}

bool WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> content)
{
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    std::string temp = TemporaryPattern(path);
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // Held until the file is renamed or removed: the start-up clean-up of another
    // instance leaves a locked temporary file alone.
    bool ok = ::flock(fd, LOCK_EX) == 0 && ::fchmod(fd, ModeForReplacement(path)) == 0 && WriteAll(fd, content) &&
              ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool WriteRawBytesInPlace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

void RemoveStaleReplacements(const std::filesystem::path& path)
{
    const std::string fileName = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator it(path.parent_path(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (IsTemporaryName(it->path().filename().string(), fileName))
            RemoveIfStale(it->path());
    }
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace os
