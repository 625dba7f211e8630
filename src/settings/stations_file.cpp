// Reading, checking and rewriting stations.conf. The file is the user's as much as ours: a
// rewrite touches only the lines of its own keys and leaves everything else where it was.
#include "settings/stations_file.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>

#include "platform/os/app_directory.h"
#include "platform/os/raw_file.h"

namespace {

// Counts bytes of the input, not of the output: each escaped byte takes four characters, so a
// quoted text can reach 160 characters plus the dots.
constexpr std::size_t kQuotedMaxBytes = 40;
// Put in only when the old content is empty. Each line starts with '#', so ParseStationsFile skips
// it and a later rewrite copies it unchanged.
constexpr const char* kHeader = "# Kestrane's station settings, written when \"Go\" is pressed in the set-up dialog.\n"
                                "#   station = N, S, E or W       this machine's station\n"
                                "#   network = on or off          network rendering\n"
                                "#   address.N, address.S, address.E, address.W = the stations' IPv4 addresses\n"
                                "# Other lines are kept as they are.\n";

enum class Key {
    None,
    Station,
    Network,
    Address
};

// `value` is a view into the text the line was read from, so that text must outlive the KeyLine.
struct KeyLine {
    Key key = Key::None;
    int station = 0;  // for Key::Address
    std::string_view value;
};

// ASCII only and independent of the locale; bytes of 0x80 and up come back unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Gives a view into `text`, empty when there are only blanks. CR is not a blank here, so
// WithoutEnd has to run first: a CR left on the line would make HasControlBytes reject it.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The cast matters where char is signed: a UTF-8 byte of 0x80 and up would be negative, hence
// below 0x20, and a line with an accented letter would count as holding control bytes.
bool HasControlBytes(std::string_view text)
{
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return true;
    return false;
}

// The line without its end: "\n", or "\r\n" as an editor elsewhere may leave it.
std::string_view WithoutEnd(std::string_view line)
{
    // LF has to go before CR, since "\r\n" ends in LF. A CR at the end of a last line without LF
    // is dropped too.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The lines of `content`, each with its end; the last one may have none.
std::vector<std::string_view> Lines(std::string_view content)
{
    std::vector<std::string_view> lines;
    // "a\nb" gives "a\n" and "b", while "a\n" gives one line and no empty one after it. Joined
    // again, the views are `content` byte for byte, which RewriteStationsFile needs for the lines
    // it keeps.
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::size_t size = end == std::string_view::npos ? content.size() : end + 1;
        lines.push_back(content.substr(0, size));
        content.remove_prefix(size);
    }
    return lines;
}

// Writes `station` only when it returns Key::Address. "ADDRESS.n" has 8 + 1 characters and passes;
// "address." and "address.NE" fail the length test and are keys of others.
Key KeyOf(std::string_view key, int& station)
{
    if (SameWord(key, "station"))
        return Key::Station;
    if (SameWord(key, "network"))
        return Key::Network;
    const std::string_view prefix = "address.";
    if (key.size() == prefix.size() + 1 && SameWord(key.substr(0, prefix.size()), prefix)) {
        if (const std::optional<int> index = StationIndex(key.substr(prefix.size()))) {
            station = *index;
            return Key::Address;
        }
    }
    return Key::None;
}

// A "key = value" line of one of our keys; Key::None for anything else.
KeyLine ReadKeyLine(std::string_view text)
{
    KeyLine line;
    // Splits at the first '=', so a further one belongs to the value.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return line;
    line.key = KeyOf(Trimmed(text.substr(0, equals)), line.station);
    line.value = Trimmed(text.substr(equals + 1));
    return line;
}

// Tests the form of a key, not whether it is known: "volume = 3" passes and is ignored without a
// word, while "my key = 3" is told as a problem because of the space.
bool IsKeyText(std::string_view key)
{
    if (key.empty())
        return false;
    for (const char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// None keeps a value that is neither word apart from a plain "off", so TakeValue can report it and
// leave the setting alone.
std::optional<bool> OnOff(std::string_view value)
{
    if (SameWord(value, "on"))
        return true;
    if (SameWord(value, "off"))
        return false;
    return std::nullopt;
}

// Problems of one file, each told once, at most kStationsProblemsTold of them.
class Problems {
public:
    // Keeps references to both arguments, so the name and the list must outlive the object.
    Problems(const std::string& name, std::vector<std::string>& out) : m_name(name), m_out(out) { }
    // The summary waits for the end of the object because the count is final only then. With five
    // problems over the limit it says "5 more problems not told".
    ~Problems()
    {
        if (m_count > kStationsProblemsTold)
            m_out.push_back("kestrane: " + m_name + ": " + std::to_string(m_count - kStationsProblemsTold) +
                            " more problems not told");
    }
    Problems(const Problems&) = delete;
    Problems& operator=(const Problems&) = delete;

    void Tell(std::size_t line, const std::string& text)
    {
        // Counts on past the limit, as the destructor needs the full number.
        if (++m_count <= kStationsProblemsTold)
            m_out.push_back("kestrane: " + m_name + ":" + std::to_string(line) + ": " + text);
    }

private:
    const std::string& m_name;
    std::vector<std::string>& m_out;
    std::size_t m_count = 0;
};

// Falls back to 0 for an unknown letter, so the result can index the station tables without a
// further check.
int StationNumber(char letter)
{
    return StationIndex(std::string_view(&letter, 1)).value_or(0);
}

// One of our keys into `settings`; what could not be taken keeps the value before it.
void TakeValue(const KeyLine& line, StationSettings& settings, Problems& problems, std::size_t number)
{
    const std::string quoted = "\"" + QuotedForMessage(line.value) + "\"";
    switch (line.key) {
    // Lines are taken in file order, so the last good one wins: "station = S" followed by "station
    // = X" leaves S, and the message names S's station as the one that stays. What is stored is
    // the table's letter, whichever case the file used.
    case Key::Station:
        if (const std::optional<int> index = StationIndex(line.value))
            settings.station = kStationLetters[std::size_t(*index)];
        else
            problems.Tell(number, quoted + " is not a station (N, S, E or W); the station stays " +
                                      kStationNames[std::size_t(StationNumber(settings.station.value_or('N')))]);
        break;
    case Key::Network:
        if (const std::optional<bool> on = OnOff(line.value))
            settings.network = *on;
        else
            problems.Tell(number, quoted + " is not on or off; network rendering stays " +
                                      (settings.network.value_or(false) ? "on" : "off"));
        break;
    case Key::Address: {
        // An address not set yet stays unset after a bad value; the default appears in the message
        // but is not stored in `settings`.
        std::optional<std::string>& address = settings.addresses[std::size_t(line.station)];
        if (IsStationAddress(line.value))
            address = std::string(line.value);
        else
            problems.Tell(number, quoted + " is not an address; " + kStationNames[std::size_t(line.station)] +
                                      " keeps " +
                                      address.value_or(kDefaultStationAddresses[std::size_t(line.station)]));
        break;
    }
    case Key::None:
        break;
    }
}

// The spelling a rewrite gives a key, so "Address.n" in the file becomes "address.N". KeyOf must
// be able to read each of these texts back, or the next rewrite would add the key a second time.
std::string KeyText(Key key, int station)
{
    switch (key) {
    case Key::Station:
        return "station";
    case Key::Network:
        return "network";
    case Key::Address:
        return std::string("address.") + kStationLetters[std::size_t(station)];
    case Key::None:
        break;
    }
    return {};
}

// The value `settings` has for the key, if any.
std::optional<std::string> ValueFor(const StationSettings& settings, Key key, int station)
{
    // None means `settings` has no opinion on the key: RewriteStationsFile then leaves the file's
    // line for it as it is and adds no new one.
    switch (key) {
    case Key::Station:
        if (settings.station)
            return std::string(1, *settings.station);
        break;
    case Key::Network:
        if (settings.network)
            return std::string(*settings.network ? "on" : "off");
        break;
    case Key::Address:
        return settings.addresses[std::size_t(station)];
    case Key::None:
        break;
    }
    return std::nullopt;
}

// The stations.conf to read, whatever its case: the record's place's first when it is kept
// apart, then the data directory's.
std::optional<std::filesystem::path> FindStationsFile(const FilePlaces& places)
{
    std::optional<std::filesystem::path> path;
    if (places.RecordApart())
        path = FindSettingsFile(places.record, kStationsFileName);
    if (!path)
        path = FindSettingsFile(places.data, kStationsFileName);
    return path;
}

}  // namespace

StationSettings Overlay(const StationSettings& base, const StationSettings& over)
{
    StationSettings merged = base;
    if (over.station)
        merged.station = over.station;
    // Tests whether a value is present, not what it is: an "off" in `over` replaces an "on" in
    // `base`. An unset field does not clear one that `base` has.
    if (over.network)
        merged.network = over.network;
    for (std::size_t i = 0; i < merged.addresses.size(); ++i)
        if (over.addresses[i])
            merged.addresses[i] = over.addresses[i];
    return merged;
}

std::optional<int> StationIndex(std::string_view letter)
{
    if (letter.size() != 1)
        return std::nullopt;
    // The index found here also selects the station's name, default address and entry in
    // `addresses`, so those tables must share the order of kStationLetters.
    for (std::size_t i = 0; i < kStationLetters.size(); ++i)
        if (kStationLetters[i] == letter[0] || Lower(kStationLetters[i]) == letter[0])
            return int(i);
    return std::nullopt;
}

bool IsStationAddress(std::string_view text)
{
    // inet_pton reads a C string: a NUL inside would cut it short.
    constexpr std::size_t kLongest = 15;  // "255.255.255.255"
    if (text.empty() || text.size() > kLongest || text.find('\0') != std::string_view::npos)
        return false;
    const std::string copy(text);
    in_addr address {};
    return ::inet_pton(AF_INET, copy.c_str(), &address) == 1;
}

std::string QuotedForMessage(std::string_view text)
{
    std::string quoted;
    for (std::size_t i = 0; i < text.size() && i < kQuotedMaxBytes; ++i) {
        // The unsigned value keeps the shift below within 0..15 for high bytes. Quotes and
        // backslashes are escaped as well, so the text cannot be taken to end early or to hold an
        // escape of its own.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            quoted += char(c);
            continue;
        }
        constexpr const char* kHex = "0123456789abcdef";
        // High half first: byte 0xC3 gives the digits 12 and 3, written as \xc3.
        quoted += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    if (text.size() > kQuotedMaxBytes)
        quoted += "...";
    return quoted;
}

StationSettings ParseStationsFile(std::string_view content, const std::string& name, std::vector<std::string>& problems)
{
    // Starts with everything unset; a key that is absent or has no usable value stays so, which
    // lets the caller tell "not in the file" from a value.
    StationSettings settings;
    if (content.find('\0') != std::string_view::npos) {
        problems.push_back("kestrane: " + name + ": holds NUL bytes, so it is no text; the dialog's defaults are used");
        return settings;
    }
    Problems told(name, problems);
    std::size_t number = 0;
    for (const std::string_view raw : Lines(content)) {
        // Blank and comment lines are counted too, so the numbers in messages match those of an
        // editor.
        ++number;
        const std::string_view line = WithoutEnd(raw);
        if (line.size() > kStationsLineMaxBytes) {
            told.Tell(number, "longer than " + std::to_string(kStationsLineMaxBytes) + " bytes; the line is ignored");
            continue;
        }
        // '#' marks a comment only as the first character after blanks; later in a line it is part
        // of the value, so "network = on # x" is not read as on.
        const std::string_view text = Trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (HasControlBytes(text)) {
            told.Tell(number, "holds control bytes; the line is ignored");
            continue;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || !IsKeyText(Trimmed(text.substr(0, equals)))) {
            told.Tell(number, "not \"key = value\"; the line is ignored");
            continue;
        }
        // Keys of others are theirs: kept on a rewrite, never told.
        TakeValue(ReadKeyLine(text), settings, told, number);
    }
    return settings;
}

std::string RewriteStationsFile(std::string_view content, const StationSettings& settings)
{
    // Old content is copied or replaced line by line, then settings that had no line are added at
    // the end.
    std::string out = content.empty() ? std::string(kHeader) : std::string();
    bool written[2 + kStationCount] = {};  // station, network, the addresses
    // Station takes slot 0, network 1, and the address of station i slot 2 + i, so station 1's
    // address is slot 3.
    auto slot = [](Key key, int station) { return key == Key::Station ? 0 : key == Key::Network ? 1 : 2 + station; };
    for (const std::string_view raw : Lines(content)) {
        const std::string_view line = WithoutEnd(raw);
        // Lines the parser ignores for length or control bytes must not count as key lines here
        // either: they are copied whole, and the setting gets a proper line at the end.
        const KeyLine keyLine = line.size() > kStationsLineMaxBytes || HasControlBytes(Trimmed(line))
                                    ? KeyLine {}
                                    : ReadKeyLine(Trimmed(line));
        const std::optional<std::string> value =
            keyLine.key == Key::None ? std::nullopt : ValueFor(settings, keyLine.key, keyLine.station);
        // A comment never reads as a key line: "# station" is no key of ours.
        if (!value) {
            out += raw;
            continue;
        }
        // A line with an unusable value is replaced too. When a key occurs twice both lines get
        // the new value, so the last one, which wins on reading, agrees.
        out += KeyText(keyLine.key, keyLine.station) + " = " + *value;
        // For "station = N\r\n" the line is 11 bytes and the rest is "\r\n"; for a last line
        // without an end the rest is empty.
        out += raw.substr(line.size());  // the line's own end
        written[slot(keyLine.key, keyLine.station)] = true;
    }
    // Without this, a last line lacking its newline would run into the first added one. The
    // newline goes in only when something is added, so a file that needs no addition keeps its
    // ending.
    bool needsEnd = !out.empty() && out.back() != '\n';
    auto append = [&](Key key, int station) {
        const std::optional<std::string> value = ValueFor(settings, key, station);
        if (!value || written[slot(key, station)])
            return;
        if (needsEnd)
            out += '\n';
        needsEnd = false;
        out += KeyText(key, station) + " = " + *value + "\n";
    };
    append(Key::Station, 0);
    append(Key::Network, 0);
    for (int i = 0; i < kStationCount; ++i)
        append(Key::Address, i);
    return out;
}

StationsFileLoad LoadStationsFile(const FilePlaces& places)
{
    StationsFileLoad load;
    const std::optional<std::filesystem::path> path = FindStationsFile(places);
    // Having no file is not a problem: the result has nothing set and no message.
    if (!path)
        return load;
    load.path = *path;
    int error = 0;
    const std::optional<os::FileStart> start = os::ReadFileStart(*path, kStationsFileMaxBytes, error);
    if (!start) {
        load.problems.push_back("kestrane: " + path->string() + ": cannot be read (" + std::strerror(error) +
                                "); the dialog's defaults are used");
        return load;
    }
    std::string_view content(reinterpret_cast<const char*>(start->bytes.data()), start->bytes.size());
    if (!start->whole) {
        load.problems.push_back("kestrane: " + path->string() + ": longer than " +
                                std::to_string(kStationsFileMaxBytes) + " bytes; only the lines before that are read");
        // The line cut at the cap is not read as if it ended there.
        const std::size_t lastEnd = content.rfind('\n');
        content = content.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    }
    load.settings = ParseStationsFile(content, path->string(), load.problems);
    return load;
}

bool SaveStationsFile(const FilePlaces& places, const StationSettings& settings, std::vector<std::string>& problems)
{
    const std::string kept = "; the station settings are not kept";
    // The directory must exist before the file can be written into it, so a failure here ends the
    // save early.
    if (places.RecordApart() && !os::MakePrivateDirectories(places.record)) {
        problems.push_back("kestrane: could not make " + places.record.string() + kept);
        return false;
    }
    const std::filesystem::path target = SettingsFilePath(places.record, kStationsFileName);
    std::string base;
    // The same search as for loading: the first save into the user's directory starts from the
    // data directory's file, if there is one, and carries its comments and foreign lines over.
    const std::optional<std::filesystem::path> basePath = FindStationsFile(places);
    if (basePath) {
        int error = 0;
        const std::optional<os::FileStart> start = os::ReadFileStart(*basePath, kStationsFileMaxBytes, error);
        // Only an unreadable target stops the save, since writing would replace content that was
        // not seen. An unreadable file in the data directory is not touched by the write, so the
        // save goes on from an empty base.
        if (!start && *basePath == target) {
            problems.push_back("kestrane: " + target.string() + ": cannot be read (" + std::strerror(error) + ")" +
                               kept);
            return false;
        }
        if (start)
            base.assign(start->bytes.begin(), start->bytes.end());
        // What this program cannot read whole it does not rewrite: it would lose the rest.
        std::string unreadable;
        // Applies to a base from either place, as a copy cut at the cap would lack the lines after
        // it.
        if (start && !start->whole)
            unreadable = "longer than " + std::to_string(kStationsFileMaxBytes) + " bytes";
        else if (base.find('\0') != std::string::npos)
            unreadable = "holds NUL bytes";
        if (!unreadable.empty()) {
            problems.push_back("kestrane: " + basePath->string() + ": " + unreadable +
                               ", so it is not rewritten (remove it and Go writes a new one)" + kept);
            return false;
        }
    }
    // When the base came from the data directory but the target lies elsewhere, even identical
    // text has to be written, because the target does not exist yet.
    const std::string content = RewriteStationsFile(base, settings);
    // Nothing changed: a directory that takes no new file still keeps what it has.
    if (basePath && *basePath == target && content == base)
        return true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    if (os::WriteWholeFile(target, {bytes, content.size()}))
        return true;
    problems.push_back("kestrane: could not write " + target.string() + kept);
    return false;
}
