/*
 * Finds the program's directories by trying one source after another, and creates or tests
 * directories on request. The lookups return a path even when nothing exists there, so a caller
 * has to check the result. Nothing is cached: each call asks the environment and the file system
 * afresh.
 */
#include "platform/os/app_directory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/os/data_files.h"

namespace os {

namespace {

constexpr const char* kDataDirectoryName = "3d-city";
constexpr const char* kInstalledDataDirectory = "../share/kestrane/3d-city";
constexpr const char* kUserDirectoryName = "kestrane";

bool IsDirectory(const std::filesystem::path& path)
{
    // With an error code, a missing or unreadable path gives false instead of an exception.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// $HOME, or the password database's home when the environment has none.
std::filesystem::path HomeDirectory()
{
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is passed over, since it would depend on the current directory.
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "/";
}

}  // namespace

std::filesystem::path ApplicationDirectory()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && exe.has_parent_path())
        return exe.parent_path();
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : current;
}

std::filesystem::path FindDataDirectory(const std::filesystem::path& applicationDirectory)
{
    const std::filesystem::path beside =
        ResolveDataFile(applicationDirectory, kDataDirectoryName).value_or(applicationDirectory / kDataDirectoryName);
    if (IsDirectory(beside))
        return beside;
    // The ".." is folded as text: /opt/bin gives /opt/share/kestrane/3d-city.
    const std::filesystem::path installed = (applicationDirectory / kInstalledDataDirectory).lexically_normal();
    if (IsDirectory(installed))
        return installed;
    return beside;
}

std::filesystem::path UserConfigDirectory()
{
    // XDG counts a relative value as invalid: it is ignored.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/')
        return std::filesystem::path(configHome) / kUserDirectoryName;
    return HomeDirectory() / ".config" / kUserDirectoryName;
}

bool MakePrivateDirectories(const std::filesystem::path& directory)
{
    if (IsDirectory(directory))
        return true;
    // Parents come first, as mkdir makes one level only. The root is its own parent, so the
    // comparison ends the recursion there.
    if (directory.has_parent_path() && directory.parent_path() != directory &&
        !MakePrivateDirectories(directory.parent_path()))
        return false;
    // EEXIST may mean a directory made meanwhile or a plain file; the last check tells them apart.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsDirectory(directory);
}

bool CanWrite(const std::filesystem::path& path)
{
    // Creating an entry in a directory takes search permission as well as write permission.
    const int mode = IsDirectory(path) ? W_OK | X_OK : W_OK;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace os
