// config.dat and default.dat read as raw bytes, config.dat saved through a temporary file,
// and the clean-up of what killed saves left beside the program's files.
#include "settings/settings_record.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"
#include "platform/os/raw_file.h"
#include "settings/stations_file.h"

SettingsLoad LoadSettingsRecord(const FilePlaces& places, SettingsRecord& record, std::filesystem::path* source)
{
    SettingsLoad kind = SettingsLoad::FromConfig;
    std::optional<std::filesystem::path> path;
    if (places.RecordApart())
        path = FindSettingsFile(places.record, kConfigFileName);
    if (!path)
        path = FindSettingsFile(places.data, kConfigFileName);
    if (!path) {
        kind = SettingsLoad::FromDefault;
        path = FindSettingsFile(places.data, kDefaultFileName);
    }
    if (!path)
        return SettingsLoad::NoFile;
    if (source != nullptr)
        *source = *path;

    std::optional<std::vector<std::uint8_t>> bytes = os::ReadRawBytes(*path, sizeof(SettingsRecord));
    if (!bytes)
        return SettingsLoad::ReadFailed;
    std::memcpy(&record, bytes->data(), sizeof(SettingsRecord));
    return kind;
}

bool SaveSettingsRecord(const FilePlaces& places, const SettingsRecord& record)
{
    std::uint8_t bytes[sizeof(SettingsRecord)];
    std::memcpy(bytes, &record, sizeof bytes);
    if (places.RecordApart() && !os::MakePrivateDirectories(places.record))
        return false;
    const std::filesystem::path path = SettingsFilePath(places.record, kConfigFileName);
    if (os::WriteRawBytes(path, bytes))
        return true;
    // A directory that takes no new file may still let its config.dat be written.
    return os::FileExists(path) && os::WriteRawBytesInPlace(path, bytes);
}

void RemoveStaleSaves(const FilePlaces& places)
{
    for (const char* name : {kConfigFileName, kStationsFileName}) {
        os::RemoveStaleReplacements(SettingsFilePath(places.data, name));
        if (places.RecordApart())
            os::RemoveStaleReplacements(SettingsFilePath(places.record, name));
    }
}
