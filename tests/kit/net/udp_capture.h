// A test's own receiving socket, independent of the socket control under test: it keeps
// each datagram with its source and the kernel's arrival time, so that the order of sends
// to different addresses can be told apart.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Binds a non-blocking UDP socket and collects what has queued on it when asked. Kernel timestamps
// are requested before the bind, so they are on before a datagram can arrive. Bound tells whether
// the address was obtained and should be checked before relying on Drain, which empties the queue
// without waiting: a datagram still on its way needs a later call.
class Capture {
public:
    struct Datagram {
        // Wall-clock time since the Unix epoch, comparable between captures on one machine; stays
        // 0 when no timestamp came along.
        std::int64_t nanoseconds;
        std::string text;
        std::string source;
        int sourcePort;
    };

    Capture(const std::string& address, int port) : m_address(address)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(std::uint16_t(port));
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~Capture() { ::close(m_fd); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool Bound() const { return m_bound; }
    const std::string& Where() const { return m_address; }

    std::vector<Datagram> Drain()
    {
        std::vector<Datagram> datagrams;
        for (;;) {
            // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut
            // short.
            char buffer[65536];
            char control[256];
            sockaddr_in source {};
            iovec io {buffer, sizeof buffer};
            msghdr message {};
            message.msg_name = &source;
            message.msg_namelen = sizeof source;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t received = ::recvmsg(m_fd, &message, 0);
            // An empty queue gives -1 and ends the loop; a zero-length datagram gives 0 and is
            // kept with empty text.
            if (received < 0)
                return datagrams;
            Datagram datagram {0, std::string(buffer, std::size_t(received)), "", ntohs(source.sin_port)};
            char dotted[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &source.sin_addr, dotted, sizeof dotted);
            datagram.source = dotted;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp;
                    // Copied out because control data need not be aligned for a timespec. 2 s and
                    // 5 ns become 2000000005.
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    datagram.nanoseconds = std::int64_t(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
                }
            }
            datagrams.push_back(datagram);
        }
    }

private:
    std::string m_address;
    int m_fd = -1;
    bool m_bound = false;
};
