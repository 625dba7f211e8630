/*
 * Copies the settings record between memory and disk as raw bytes. Loading and saving both follow
 * the chosen file places, so a record saved in the user's directory is the one found first at the
 * next load.
 */
#include "settings/settings_record.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"
#include "platform/os/raw_file.h"

namespace {

// config.dat is looked up like every data file, without regard to case.
std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& dataDirectory, const char* name)
{
    std::optional<std::filesystem::path> path = os::ResolveDataFile(dataDirectory, name);
    // A name that resolves to neither a file nor a directory counts as absent, so loading goes on
    // to the next candidate.
    if (path && !os::FileExists(*path) && !std::filesystem::is_directory(*path))
        return std::nullopt;
    return path;
}

// The config.dat of a directory, whatever its case, or the name it is created under.
std::filesystem::path ConfigPath(const std::filesystem::path& directory)
{
    return FindDataFile(directory, kConfigFileName).value_or(directory / kConfigFileName);
}

}  // namespace

SettingsLoad LoadSettingsRecord(const FilePlaces& places, SettingsRecord& record)
{
    SettingsLoad source = SettingsLoad::FromConfig;
    std::optional<std::filesystem::path> path;
    if (places.RecordApart())
        path = FindDataFile(places.record, kConfigFileName);
    // Until a first save has made a config.dat in the user's directory, the one beside the data
    // still applies.
    if (!path)
        path = FindDataFile(places.data, kConfigFileName);
    if (!path) {
        source = SettingsLoad::FromDefault;
        path = FindDataFile(places.data, kDefaultFileName);
    }
    if (!path)
        return SettingsLoad::NoFile;

    std::optional<std::vector<std::uint8_t>> bytes = os::ReadRawBytes(*path, sizeof(SettingsRecord));
    // Leaving before the copy keeps the caller's values intact.
    if (!bytes)
        return SettingsLoad::ReadFailed;
    std::memcpy(&record, bytes->data(), sizeof(SettingsRecord));
    return source;
}

bool SaveSettingsRecord(const FilePlaces& places, const SettingsRecord& record)
{
    std::uint8_t bytes[sizeof(SettingsRecord)];
    std::memcpy(bytes, &record, sizeof bytes);
    if (places.RecordApart() && !os::MakePrivateDirectories(places.record))
        return false;
    // Resolved after the directory is made, and to the existing spelling if there is one, so a
    // save does not add a second config.dat differing only in case.
    const std::filesystem::path path = ConfigPath(places.record);
    if (os::WriteRawBytes(path, bytes))
        return true;
    // A directory that takes no new file may still let its config.dat be written.
    return os::FileExists(path) && os::WriteRawBytesInPlace(path, bytes);
}

void RemoveStaleSaves(const FilePlaces& places)
{
    // Cleaned even when the record is kept apart, since earlier saves may have gone here while the
    // directory was writable.
    os::RemoveStaleReplacements(ConfigPath(places.data));
    if (places.RecordApart())
        os::RemoveStaleReplacements(ConfigPath(places.record));
}
