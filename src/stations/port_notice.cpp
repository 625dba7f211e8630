/*
 * Builds the notice from its arguments and leaves writing it to the caller; the port goes in
 * twice, so 666 also becomes the sysctl's lowest unprivileged port.
 */
#include "stations/port_notice.h"

namespace stations {

std::string PortRefusedLine(int port, const std::string& address, const std::filesystem::path& program)
{
    const std::string number = std::to_string(port);
    const std::string target = program.empty() ? std::string("path/to/kestrane") : program.string();
    return "kestrane: may not bind UDP port " + number + " on " + address +
           " (a privileged port); allow it with 'sudo sysctl -w net.ipv4.ip_unprivileged_port_start=" + number +
           "' or 'sudo setcap cap_net_bind_service=+ep " + target + "'\n";
}

}  // namespace stations
