/*
 * Turns the tile list's text into file names and a list of problems, one line at a time: a line is
 * trimmed, skipped when blank or a comment, held against the limit, then against the refusal
 * rules. The file reader only fetches the bytes and hands them to the text parser, which touches
 * no disk. Whether a named file exists is not looked at here.
 */
#include "ride/city_tiles.h"

#include <fstream>
#include <iterator>

#include "platform/os/data_files.h"

namespace ride {

namespace {

std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    // Lines are cut at LF alone, so the CR of a CR LF pair is still at the end here.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// A name the resolver would take out of the data directory, or one no file can have.
const char* WhyRefused(std::string_view name)
{
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "a path, not a plain file name";
    if (name.find("..") != std::string_view::npos)
        return "holds \"..\"";
    if (name.find('\0') != std::string_view::npos)
        return "holds a NUL byte";
    return nullptr;
}

}  // namespace

TileList ReadTileList(std::string_view text)
{
    TileList list;
    std::size_t at = 0;
    int lineNumber = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view name = Trimmed(text.substr(at, end - at));
        // After a last line without LF this is size + 1, which ends the loop too; "a\n" counts as
        // one line, not two.
        at = end + 1;
        ++lineNumber;
        if (name.empty() || name.front() == '#')
            continue;
        // Tested only when a further name turns up, so 256 names followed by blank lines or
        // comments report no problem. Refused names take no place in the count.
        if (list.names.size() == kMostTiles) {
            list.problems.push_back(std::string(kTileListName) + ": more than " + std::to_string(kMostTiles) +
                                    " tiles; line " + std::to_string(lineNumber) + " and those after it are ignored");
            break;
        }
        if (const char* why = WhyRefused(name)) {
            list.problems.push_back(std::string(kTileListName) + " line " + std::to_string(lineNumber) + ": '" +
                                    std::string(name) + "' is refused: " + why);
            continue;
        }
        list.names.emplace_back(name);
    }
    return list;
}

TileList ReadTileListFile(const std::filesystem::path& dataDirectory)
{
    const std::optional<std::filesystem::path> file = os::ResolveDataFile(dataDirectory, kTileListName);
    // A directory of that name reads as an error, not as an empty list.
    if (!file || !os::FileExists(*file))
        return {};
    std::string text;
    try {
        std::ifstream in(*file, std::ios::binary);
        if (!in)
            return {};
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return ReadTileList(text);
}

}  // namespace ride
