#include "settings/settings_record.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/data_files.h"
#include "platform/os/raw_file.h"

namespace {

// config.dat is looked up like every data file, without regard to case.
std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& dataDirectory, const char* name)
{
    std::optional<std::filesystem::path> path = os::ResolveDataFile(dataDirectory, name);
    if (path && !os::FileExists(*path) && !std::filesystem::is_directory(*path))
        return std::nullopt;
    return path;
}

}  // namespace

SettingsLoad LoadSettingsRecord(const std::filesystem::path& dataDirectory, SettingsRecord& record)
{
    SettingsLoad source = SettingsLoad::FromConfig;
    std::optional<std::filesystem::path> path = FindDataFile(dataDirectory, kConfigFileName);
    if (!path) {
        source = SettingsLoad::FromDefault;
        path = FindDataFile(dataDirectory, kDefaultFileName);
    }
    if (!path)
        return SettingsLoad::NoFile;

    std::optional<std::vector<std::uint8_t>> bytes = os::ReadRawBytes(*path, sizeof(SettingsRecord));
    if (!bytes)
        return SettingsLoad::ReadFailed;
    std::memcpy(&record, bytes->data(), sizeof(SettingsRecord));
    return source;
}

bool SaveSettingsRecord(const std::filesystem::path& dataDirectory, const SettingsRecord& record)
{
    std::filesystem::path path = FindDataFile(dataDirectory, kConfigFileName).value_or(dataDirectory / kConfigFileName);
    std::uint8_t bytes[sizeof(SettingsRecord)];
    std::memcpy(bytes, &record, sizeof bytes);
    return os::WriteRawBytes(path, bytes);
}
