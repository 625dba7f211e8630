// UdpSocket on a non-blocking IPv4 datagram socket, and the list of open sockets that the
// event pump polls.
#include "platform/net/udp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

// The sockets that are open now, in the order they opened. Only the user-interface
// thread touches it.
std::vector<UdpSocket*>& OpenSockets()
{
    static std::vector<UdpSocket*> sockets;
    return sockets;
}

void Register(UdpSocket* socket)
{
    std::vector<UdpSocket*>& sockets = OpenSockets();
    if (std::find(sockets.begin(), sockets.end(), socket) == sockets.end())
        sockets.push_back(socket);
}

void Unregister(UdpSocket* socket)
{
    std::vector<UdpSocket*>& sockets = OpenSockets();
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
}

bool IsRegistered(UdpSocket* socket)
{
    const std::vector<UdpSocket*>& sockets = OpenSockets();
    return std::find(sockets.begin(), sockets.end(), socket) != sockets.end();
}

// Dotted IPv4 text and a port into a socket address; false for anything else.
bool MakeAddress(const std::string& address, int port, sockaddr_in& out)
{
    if (port < 0 || port > 65535)
        return false;
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

bool BindTo(int fd, const sockaddr_in& address)
{
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket()
{
    Close();
}

void UdpSocket::Close()
{
    Unregister(this);
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

bool UdpSocket::Open()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    Register(this);
    return true;
}

bool UdpSocket::Bind(int localPort, const std::string& localAddress)
{
    Close();
    m_bindFailure = BindFailure::Other;
    sockaddr_in address;
    if (!MakeAddress(localAddress, localPort, address))
        return false;
    if (!Open())
        return false;
    if (!BindTo(m_fd, address)) {
        if (errno == EACCES || errno == EPERM)
            m_bindFailure = BindFailure::NoPermission;
        Close();
        return false;
    }
    m_bindFailure = BindFailure::None;
    m_localPort = localPort;
    return true;
}

bool UdpSocket::SendData(std::string_view text)
{
    sockaddr_in target;
    if (m_remotePort <= 0 || !MakeAddress(m_remoteHost, m_remotePort, target))
        return false;
    if (m_fd < 0) {
        if (!Open())
            return false;
        sockaddr_in local;
        // A taken or privileged local port is no reason to drop the datagram: sendto
        // binds an ephemeral port instead.
        if (m_localPort > 0 && MakeAddress("0.0.0.0", m_localPort, local))
            BindTo(m_fd, local);
    }
    const ssize_t sent = ::sendto(m_fd, text.data(), text.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent >= 0 && static_cast<std::size_t>(sent) == text.size();
}

void UdpSocket::GetData(std::string& text, std::string& sourceAddress) const
{
    text = m_text;
    sourceAddress = m_sourceAddress;
}

int UdpSocket::Poll()
{
    if (m_buffer.size() != kReceiveBufferBytes)
        m_buffer.resize(kReceiveBufferBytes);
    int count = 0;
    // The handler may close this socket, or close and bind it anew: m_fd is read each time.
    while (m_fd >= 0 && count < m_maxPerPoll) {
        sockaddr_in source {};
        socklen_t sourceLength = sizeof source;
        const ssize_t received =
            ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (received < 0)
            break;
        ++count;
        m_text.assign(m_buffer.data(), static_cast<std::size_t>(received));
        char dotted[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &source.sin_addr, dotted, sizeof dotted);
        m_sourceAddress = dotted;
        // A failing handler drops its own datagram, never the pump.
        try {
            if (OnDataArrival)
                OnDataArrival();
        } catch (...) { }
    }
    return count;
}

std::string UdpSocket::BoundAddress() const
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return {};
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, dotted, sizeof dotted);
    return dotted;
}

int UdpSocket::BoundPort() const
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int PollOpenSockets()
{
    // A snapshot, because handlers may open, close or destroy sockets while it runs.
    const std::vector<UdpSocket*> sockets = OpenSockets();
    int count = 0;
    for (UdpSocket* socket : sockets) {
        if (IsRegistered(socket))
            count += socket->Poll();
    }
    return count;
}

}  // namespace net
