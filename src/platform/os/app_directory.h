// Where the program lives: the directory of the running executable. The data
// directory "3d-city" is looked up under it, wherever the program is started from.
#pragma once

#include <filesystem>

namespace os {

// The executable's directory; the current directory when /proc does not say.
std::filesystem::path ApplicationDirectory();

}  // namespace os
