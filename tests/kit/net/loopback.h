// Loopback addresses of one test alone. Every address of 127.0.0.0/8 is on lo, so each
// test takes a random 127.<a>.<b>.0/24 and holds it with a claim socket: two runs of the
// suite side by side (or two tests of one run) never bind the same station address.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

// A socket bound to address:port with no address reuse; -1 and errno when refused.
inline int BindUdp(const std::string& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(std::uint16_t(port));
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

class Subnet {
public:
    // The claim sits on .254 of the subnet, on a port below the kernel's ephemeral range so
    // that no socket of the kernel's choosing is mistaken for another test's claim.
    static constexpr int kClaimHost = 254;
    static constexpr int kClaimPort = 29666;

    Subnet()
    {
        std::random_device seed;
        std::mt19937 random(seed());
        // 127.0.x.x is left alone: resolvers and the host name live there.
        std::uniform_int_distribution<int> first(1, 254), second(0, 255);
        for (int attempt = 0; attempt < 100 && m_claim < 0; ++attempt) {
            m_prefix = "127." + std::to_string(first(random)) + "." + std::to_string(second(random)) + ".";
            m_claim = BindUdp(Host(kClaimHost), kClaimPort);
        }
    }
    ~Subnet()
    {
        if (m_claim >= 0)
            ::close(m_claim);
    }
    Subnet(const Subnet&) = delete;
    Subnet& operator=(const Subnet&) = delete;

    bool Claimed() const { return m_claim >= 0; }
    // "127.a.b.<host>".
    std::string Host(int host) const { return m_prefix + std::to_string(host); }

private:
    std::string m_prefix;
    int m_claim = -1;
};

// Why this process cannot bind address:port, or empty when it can. A refusal for want of
// privilege says how to lift it.
inline std::string PortRefusal(const std::string& address, int port)
{
    const int fd = BindUdp(address, port);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    std::string why = "cannot bind " + address + ":" + std::to_string(port) + ": " + std::strerror(error);
    if (error == EACCES) {
        int start = 0;
        std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> start;
        why += " (ports below " + std::to_string(start) + " need root; lower net.ipv4.ip_unprivileged_port_start to " +
               std::to_string(port) + " or run as root)";
    }
    return why;
}

// Not running as root and refused for want of privilege: nothing to test on this machine.
inline bool OnlyPrivilegeMissing(const std::string& refusal)
{
    return ::geteuid() != 0 && refusal.find("need root") != std::string::npos;
}

}  // namespace loopback

// Skips the test where port `port` of `address` needs a privilege this user lacks; fails
// it where the port is refused for any other reason (taken, or refused to root).
#define REQUIRE_PORT(address, port)                                                                                    \
    do {                                                                                                               \
        const std::string refusal_ = loopback::PortRefusal((address), (port));                                         \
        if (!refusal_.empty()) {                                                                                       \
            if (loopback::OnlyPrivilegeMissing(refusal_))                                                              \
                GTEST_SKIP() << refusal_;                                                                              \
            FAIL() << refusal_;                                                                                        \
        }                                                                                                              \
    } while (0)
