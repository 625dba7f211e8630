// UdpSocket: the set-up dialog's UDP socket control (Winsock1) on POSIX sockets. Sends are
// one datagram each and never block; arrivals are read by Poll, which the event pump runs
// for every open socket through PollOpenSockets. One thread: sockets, their handlers and the
// pump all live on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Why the last Bind failed: the port is privileged and this process may not bind it, or
// anything else (an address of another machine, a port taken, text that is no address).
enum class BindFailure {
    None,
    NoPermission,
    Other
};

class UdpSocket {
public:
    // A flood must not hold up the frame: one Poll reads at most this many datagrams and
    // leaves the rest queued for the next pump.
    static constexpr int kMaxDatagramsPerPoll = 1000;
    static constexpr int kReceiveBufferBytes = 65536;

    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    void Close();
    // Closes any open socket, then binds a new one. Only dotted IPv4 text is taken; a
    // failure leaves the socket closed (it receives nothing) and returns false.
    bool Bind(int localPort, const std::string& localAddress);
    BindFailure LastBindFailure() const { return m_bindFailure; }
    // The port a later send binds to when the socket is not open yet. If that bind fails
    // the send still goes, from a port the kernel picks.
    void LocalPort(int localPort) { m_localPort = localPort; }
    void RemoteHost(std::string remoteHost) { m_remoteHost = std::move(remoteHost); }
    void RemotePort(int remotePort) { m_remotePort = remotePort; }
    // One datagram to RemoteHost:RemotePort; opens the socket first when it is closed.
    // False when it did not leave: a remote host that is not dotted IPv4 text (names are
    // never resolved, that would block the pump), a bad port, a full or refused send.
    bool SendData(std::string_view text);
    // The last datagram Poll read and the dotted address it came from.
    void GetData(std::string& text, std::string& sourceAddress) const;

    // Reads the pending datagrams without blocking, at most the per-poll limit; for each,
    // keeps its text and source and runs OnDataArrival. The number read.
    int Poll();
    void MaxDatagramsPerPoll(int count) { m_maxPerPoll = count; }

    bool IsOpen() const { return m_fd >= 0; }
    // Where the open socket is bound: "" and 0 when closed.
    std::string BoundAddress() const;
    int BoundPort() const;

    std::function<void()> OnDataArrival;

private:
    bool Open();

    int m_fd = -1;
    int m_localPort = 0;
    std::string m_remoteHost;
    int m_remotePort = 0;
    int m_maxPerPoll = kMaxDatagramsPerPoll;
    BindFailure m_bindFailure = BindFailure::None;
    std::string m_text;
    std::string m_sourceAddress;
    std::vector<char> m_buffer;
};

// Polls every open socket once: the arrivals part of the platform's event queue. A handler
// may close or destroy other sockets on the way. The number of datagrams read.
int PollOpenSockets();

}  // namespace net
