// Where the program's files are: the data directory it reads the city and default.dat
// from, and the places it writes config.dat and the snapshot zz.bmp to. A copy that can
// write its data directory keeps everything there, as a portable copy always did; an
// installed copy, which cannot, writes to the user's configuration directory instead.
#pragma once

#include <filesystem>
#include <optional>

struct FilePlaces {
    std::filesystem::path data;      // the city and default.dat, only ever read
    std::filesystem::path record;    // config.dat is written here and read here first
    std::filesystem::path snapshot;  // zz.bmp is written here

    // Whether config.dat is kept apart from the data, in the user's directory.
    bool RecordApart() const { return record != data; }
};

// The places for a data directory, with `userDirectory` for what cannot be written there.
// config.dat stays in the data directory while it can be written there: it exists and
// may be written (by a rename where the directory allows, else in place), or it does not
// and the directory takes new files. zz.bmp stays there while the directory takes new
// files. A data directory that does not exist keeps everything, so that start-up reports
// the missing data.
FilePlaces ChooseFilePlaces(const std::filesystem::path& dataDirectory, const std::filesystem::path& userDirectory);

// The program's places: the data directory found from the application directory, and
// the user's configuration directory ($XDG_CONFIG_HOME/kestrane, ~/.config/kestrane).
FilePlaces FindFilePlaces(const std::filesystem::path& applicationDirectory);

// A file of the program's (config.dat, default.dat, stations.conf) in one of its places,
// found without regard to case as data files are; a directory of that name counts, so that
// reading it fails instead of passing over it. None when there is none.
std::optional<std::filesystem::path> FindSettingsFile(const std::filesystem::path& directory, const char* name);
// That file, or the name it is created under.
std::filesystem::path SettingsFilePath(const std::filesystem::path& directory, const char* name);
