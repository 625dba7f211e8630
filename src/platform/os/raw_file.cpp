#include "platform/os/raw_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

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

bool WriteAll(int fd, const std::vector<std::uint8_t>& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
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

    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, ModeForReplacement(path)) == 0 && WriteAll(fd, *content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

}  // namespace os
