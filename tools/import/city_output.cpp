/*
 * Builds a directory of files out of sight and swaps it in with renames. Begin makes a staging
 * directory next to the target, Write adds files to it, and Commit moves an old target aside and
 * gives the staging directory the target's name; they are called in that order. A non-empty
 * m_staging means a directory is still to be removed, which the destructor does after a failure.
 * Recover clears up from another process, finding the directories by the writer's process id in
 * their names.
 */
#include "city_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/raw_file.h"

namespace cityimport {

namespace fs = std::filesystem;

namespace {

// The names of a writer's staging and set-aside directories carry its process id, so that
// a parent can clear up after a writer that died.
std::string WriterPrefix(const char* kind, int writer)
{
    // The closing dot ends the number: the prefix for process 47, ".3d-city.new.47.", does not
    // match a directory of process 471.
    return ".3d-city." + std::string(kind) + "." + std::to_string(writer) + ".";
}

// A new empty directory in `parent` whose name starts with `prefix`.
bool MakeTemporaryDirectory(const fs::path& parent, const std::string& prefix, fs::path& made, std::string& error)
{
    // mkdtemp writes the letters it chose over the six X's in place, so afterwards the pattern is
    // the made path.
    std::string pattern = (parent / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a directory in " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    made = pattern;
    return true;
}

// The files of an old 3d-city/ that a ride wrote, matched as the ride matches names.
std::vector<fs::path> RideWrittenFiles(const fs::path& city)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(city, error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if ((name == "config.dat" || name == "zz.bmp") && entry.is_regular_file(error))
            found.push_back(entry.path());
    }
    return found;
}

}  // namespace

void CityOutput::Recover(const fs::path& directory, int writer)
{
    const std::string staging = WriterPrefix("new", writer), aside = WriterPrefix("old", writer);
    const fs::path target = directory / "3d-city";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.starts_with(staging)) {
            fs::remove_all(entry.path(), ignored);
        } else if (name.starts_with(aside)) {
            // With a target in place, the writer died either after its swap or before it moved the
            // old city, and the set-aside directory is not needed.
            if (fs::exists(target, ignored) || ::rename(entry.path().c_str(), target.c_str()) != 0)
                fs::remove_all(entry.path(), ignored);
        }
    }
}

CityOutput::~CityOutput()
{
    if (!m_staging.empty()) {
        std::error_code error;
        fs::remove_all(m_staging, error);
    }
}

bool CityOutput::Begin(const fs::path& directory, std::string& error)
{
    m_directory = directory;
    std::error_code made;
    fs::create_directories(directory, made);
    if (made) {
        error = "cannot make " + directory.string() + ": " + made.message();
        return false;
    }
    std::error_code status;
    if (fs::exists(Target(), status) && !fs::is_directory(Target(), status)) {
        error = Target().string() + " is there and is not a directory";
        return false;
    }
    if (!MakeTemporaryDirectory(directory, WriterPrefix("new", ::getpid()), m_staging, error))
        return false;
    // mkdtemp makes it private; the city gets a directory's usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(m_staging.c_str(), 0777 & ~mask);
    return true;
}

bool CityOutput::Write(const std::string& name, const void* bytes, std::size_t size, std::string& error)
{
    const fs::path path = m_staging / name;
    // O_EXCL makes a second Write of the same name fail instead of replacing the first file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool written = fd >= 0 && os::WriteAll(fd, {static_cast<const std::uint8_t*>(bytes), size});
    // Saved before close() can change errno.
    const int writeErrno = errno;
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written) {
        error = "cannot write " + path.string() + ": " + std::strerror(writeErrno);
        return false;
    }
    return true;
}

bool CityOutput::Commit(std::string& error)
{
    std::error_code status;
    const bool replacing = fs::is_directory(Target(), status);
    fs::path old;
    if (replacing) {
        // Copied, not moved, so the old city is still whole if a later step fails. A file written
        // to the staging directory under the same name gives way to the ride's.
        for (const fs::path& kept : RideWrittenFiles(Target())) {
            std::error_code copied;
            fs::copy_file(kept, m_staging / kept.filename(), fs::copy_options::overwrite_existing, copied);
            if (copied) {
                error = "cannot keep " + kept.string() + ": " + copied.message();
                return false;
            }
        }
        // rename() puts a directory in the place of an empty one.
        if (!MakeTemporaryDirectory(m_directory, WriterPrefix("old", ::getpid()), old, error))
            return false;
        if (::rename(Target().c_str(), old.c_str()) != 0) {
            error = "cannot move the old " + Target().string() + " aside: " + std::strerror(errno);
            ::rmdir(old.c_str());
            return false;
        }
    }
    // Between the two renames there is no target; a writer that dies here leaves the old city
    // aside for Recover to put back.
    if (::rename(m_staging.c_str(), Target().c_str()) != 0) {
        error = "cannot put " + Target().string() + " in place: " + std::strerror(errno);
        if (replacing)
            ::rename(old.c_str(), Target().c_str());
        return false;
    }
    // The staging directory now has the target's name, and clearing the path leaves the destructor
    // nothing to remove.
    m_staging.clear();
    if (replacing) {
        std::error_code removed;
        fs::remove_all(old, removed);
    }
    return true;
}

}  // namespace cityimport
