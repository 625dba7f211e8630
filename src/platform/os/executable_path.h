// The path of the running executable, for messages that tell the user a command to run on it.
#pragma once

#include <filesystem>

namespace os {

// Empty when /proc does not say.
std::filesystem::path ExecutablePath();

}  // namespace os
