// Where the program lives and where its files are: the directory of the running
// executable, the data directory "3d-city" found from it wherever the program is started
// from (beside it, or in the share/ of an installed copy), and the user's configuration
// directory for what cannot be written there.
#pragma once

#include <filesystem>

namespace os {

// The executable's directory; the current directory when /proc does not say.
std::filesystem::path ApplicationDirectory();

// "3d-city" beside the application directory (its name matched without regard to case),
// else "../share/kestrane/3d-city" from it, as an installed copy keeps it. The one beside
// when neither is a directory.
std::filesystem::path FindDataDirectory(const std::filesystem::path& applicationDirectory);

// $XDG_CONFIG_HOME/kestrane, or ~/.config/kestrane when that is unset, empty or relative.
std::filesystem::path UserConfigDirectory();

// Creates the directory with its missing parents, each with mode 0700. Whether it is a
// directory afterwards.
bool MakePrivateDirectories(const std::filesystem::path& directory);

// Whether this process may write the file, or create files in the directory, now.
bool CanWrite(const std::filesystem::path& path);

}  // namespace os
