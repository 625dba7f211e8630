/*
 * Resolves a wanted name one component at a time, each path found becoming the directory searched
 * for the next. An exact entry is tried before the directory is scanned, and the first component
 * without a match ends the walk with none. File system errors go into error codes, so an
 * unreadable directory counts as no match.
 */
#include "platform/os/data_files.h"

#include <string>
#include <system_error>
#include <vector>

namespace os {

namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

std::vector<std::string> SplitComponents(std::string_view name)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            // Empty components are dropped, so "/maps//a.bmp" gives "maps" and "a.bmp", and a
            // leading separator never makes the name absolute.
            if (!current.empty())
                parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before reuse.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

std::optional<std::filesystem::path> ResolveComponent(const std::filesystem::path& directory,
                                                      const std::string& component)
{
    std::error_code error;
    std::filesystem::path exact = directory / component;
    if (component == "." || component == ".." || std::filesystem::exists(exact, error))
        return exact;

    std::optional<std::string> best;
    std::filesystem::directory_iterator it(directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string candidate = it->path().filename().string();
        // For "PLUM0.BMP" with Plum0.bmp and plum0.bmp on disk, 'P' (80) sorts below 'p' (112), so
        // Plum0.bmp wins.
        if (EqualIgnoringAsciiCase(candidate, component) && (!best || candidate < *best))
            best = candidate;
    }
    if (!best)
        return std::nullopt;
    return directory / *best;
}

}  // namespace

std::optional<std::filesystem::path> ResolveDataFile(const std::filesystem::path& directory, std::string_view name)
{
    std::vector<std::string> parts = SplitComponents(name);
    // A NUL inside the name would end the path early in the system calls.
    if (parts.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path resolved = directory;
    for (const std::string& part : parts) {
        std::optional<std::filesystem::path> next = ResolveComponent(resolved, part);
        if (!next)
            return std::nullopt;
        resolved = *next;
    }
    return resolved;
}

bool FileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace os
