/*
 * Resolves a texture reference in two passes over one or two spellings of it: the reference with
 * forward slashes and, if it contains a percent sign, its decoded form. The first pass follows the
 * whole path, exactly and then ignoring case; the second keeps only the file name and looks beside
 * the model and in the usual folders. Every step returns at its first hit, so the order of the
 * steps is the order of preference. The functions keep no state and read the disk afresh on each
 * call.
 */
#include "texture_lookup.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace cityimport {

namespace fs = std::filesystem;

namespace {

// Folders beside the model that exporters and asset packs keep textures in.
constexpr const char* kTextureFolders[] = {"textures", "texture", "tex", "maps", "images", "img", "materials"};

std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Decodes once, left to right: "my%20wall.png" becomes "my wall.png", while "100%.png" stays as it
// is because two hex digits must follow the sign.
std::string DecodePercent(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool IsFile(const fs::path& path)
{
    // With an error code, a missing or unreadable path gives false instead of an exception.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The entry of `directory` named `name` without regard to case; the exact name first.
std::optional<fs::path> EntryIgnoringCase(const fs::path& directory, const std::string& name, bool wantDirectory)
{
    std::error_code error;
    const fs::path exact = directory / name;
    if (wantDirectory ? fs::is_directory(exact, error) : fs::is_regular_file(exact, error))
        return exact;
    const std::string wanted = Lower(name);
    // A directory that cannot be opened gives an empty loop, and so no result.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        if (Lower(entry.path().filename().string()) != wanted)
            continue;
        // An entry of the wrong kind does not end the search, as another with different case may
        // still fit.
        std::error_code kind;
        if (wantDirectory ? entry.is_directory(kind) : entry.is_regular_file(kind))
            return entry.path();
    }
    return std::nullopt;
}

// A relative path followed folder by folder without regard to case.
std::optional<fs::path> RelativeIgnoringCase(fs::path directory, const std::string& relative)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= relative.size();) {
        // Without a further slash this is the end of the text, so the last part is taken and start
        // then passes the size, ending the loop.
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    if (parts.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            directory = directory / "..";
            continue;
        }
        // All parts but the last must be folders: "Maps/Wall.png" needs a folder, then a file.
        const std::optional<fs::path> next = EntryIgnoringCase(directory, parts[i], i + 1 < parts.size());
        if (!next)
            return std::nullopt;
        directory = *next;
    }
    return directory;
}

}  // namespace

std::optional<fs::path> FindTextureFile(const fs::path& modelDirectory, const std::string& reference)
{
    std::string slashed = reference;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    // The undecoded spelling goes first, so a file whose real name contains "%20" is still found.
    std::vector<std::string> candidates = {slashed};
    if (slashed.find('%') != std::string::npos)
        candidates.push_back(DecodePercent(slashed));
    // An empty path cannot be listed, so the current directory stands in for it.
    const fs::path directory = modelDirectory.empty() ? fs::path(".") : modelDirectory;

    for (const std::string& candidate : candidates) {
        // As named: absolute, or relative to the model.
        const fs::path path = fs::path(candidate).is_absolute() ? fs::path(candidate) : directory / candidate;
        if (IsFile(path))
            return path;
        // "C:/..." is not absolute here; a drive letter never names a folder beside the model.
        const bool drive = candidate.size() >= 2 && candidate[1] == ':';
        if (!drive && !fs::path(candidate).is_absolute())
            if (std::optional<fs::path> found = RelativeIgnoringCase(directory, candidate))
                return found;
    }
    // Starts only after every spelling has failed as a path, since a bare name may match an
    // unrelated file.
    for (const std::string& candidate : candidates) {
        // "D:/work/Wall.png" leaves "Wall.png"; a reference ending in a slash leaves nothing and
        // is skipped.
        const std::size_t slash = candidate.find_last_of('/');
        const std::string name = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            continue;
        if (std::optional<fs::path> found = EntryIgnoringCase(directory, name, false))
            return found;
        for (const char* folder : kTextureFolders)
            if (const std::optional<fs::path> sub = EntryIgnoringCase(directory, folder, true))
                if (std::optional<fs::path> found = EntryIgnoringCase(*sub, name, false))
                    return found;
    }
    return std::nullopt;
}

}  // namespace cityimport
