// The one line a station writes to standard error when the station port is refused for lack
// of permission. The dialog itself stays silent about binds; without this line a user would
// never learn why the station receives nothing.
#pragma once

#include <filesystem>
#include <string>

namespace stations {

// The line, newline included: what was refused and the two ways to allow it, the setcap
// one naming `program` (or a placeholder when it is not known).
std::string PortRefusedLine(int port, const std::string& address, const std::filesystem::path& program);

}  // namespace stations
