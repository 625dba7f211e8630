/*
 * Settles for each kind of file whether the data directory or the user's directory holds it, and
 * finds a named file inside the chosen one. FindFilePlaces feeds the real directories to
 * ChooseFilePlaces, whose answer reflects what can be written at the moment of the call.
 * FindSettingsFile says whether a file is there; SettingsFilePath turns "none" into a path to
 * create.
 */
#include "settings/file_places.h"

#include <optional>
#include <system_error>

#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"
#include "settings/settings_record.h"

FilePlaces ChooseFilePlaces(const std::filesystem::path& dataDirectory, const std::filesystem::path& userDirectory)
{
    FilePlaces places {dataDirectory, dataDirectory, dataDirectory};
    std::error_code error;
    if (!std::filesystem::is_directory(dataDirectory, error))
        return places;
    const bool directoryWritable = os::CanWrite(dataDirectory);
    const std::optional<std::filesystem::path> config = os::ResolveDataFile(dataDirectory, kConfigFileName);
    // An existing config.dat is judged by itself, not by its directory, so record and snapshot can
    // end up in different places.
    const bool configWritable = config && os::FileExists(*config) ? os::CanWrite(*config) : directoryWritable;
    if (!configWritable)
        places.record = userDirectory;
    if (!directoryWritable)
        places.snapshot = userDirectory;
    return places;
}

FilePlaces FindFilePlaces(const std::filesystem::path& applicationDirectory)
{
    return ChooseFilePlaces(os::FindDataDirectory(applicationDirectory), os::UserConfigDirectory());
}

std::optional<std::filesystem::path> FindSettingsFile(const std::filesystem::path& directory, const char* name)
{
    std::optional<std::filesystem::path> path = os::ResolveDataFile(directory, name);
    std::error_code error;
    if (path && !os::FileExists(*path) && !std::filesystem::is_directory(*path, error))
        return std::nullopt;
    return path;
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& directory, const char* name)
{
    return FindSettingsFile(directory, name).value_or(directory / name);
}
