/*
 * Reads the target of the /proc/self/exe link, turning a failed read into an empty path.
 */
#include "platform/os/executable_path.h"

#include <system_error>

namespace os {

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe;
}

}  // namespace os
