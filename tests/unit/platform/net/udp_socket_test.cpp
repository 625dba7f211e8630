// The dialog's UDP socket control on loopback: binding, sends bound and unbound, names and
// garbage refused without a lookup, the bounded poll and the list of open sockets that the
// event pump polls. Ports are left to the kernel, so nothing here needs privileges.
#include "platform/net/udp_socket.h"

#include <gtest/gtest.h>

#include "kit/net/loopback.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using net::UdpSocket;

// Sockets bound to port 0 get a port of the kernel's choosing, which no other process
// holds: these two addresses can be shared with tests running side by side.
constexpr const char* kReceiverAddress = "127.0.10.1";
constexpr const char* kSenderAddress = "127.0.10.2";

struct Arrival {
    std::string text;
    std::string source;
};

// A socket on kReceiverAddress that keeps every datagram it is handed.
class Receiver {
public:
    Receiver()
    {
        m_socket.OnDataArrival = [this] {
            Arrival arrival;
            m_socket.GetData(arrival.text, arrival.source);
            arrivals.push_back(arrival);
        };
        bound = m_socket.Bind(0, kReceiverAddress);
    }
    int Port() const { return m_socket.BoundPort(); }
    UdpSocket& Socket() { return m_socket; }

    bool bound = false;
    std::vector<Arrival> arrivals;

private:
    UdpSocket m_socket;
};

void Aim(UdpSocket& sender, const std::string& host, int port)
{
    sender.RemoteHost(host);
    sender.RemotePort(port);
}

// ---- Bind ------------------------------------------------------------------------------

TEST(UdpSocket, BindTakesDottedIpv4TextOnlyAndAFailureLeavesItClosed)
{
    struct Case {
        const char* address;
        int port;
        bool bound;
    };
    const Case cases[] = {
        {kReceiverAddress, 0, true},
        // Not an address of this machine (a documentation network).
        {"192.0.2.1", 0, false},
        // Names are never looked up; partial, padded or empty texts are no address.
        {"localhost", 0, false},
        {"127.0.10", 0, false},
        {" 127.0.10.1", 0, false},
        {"127.0.10.1 ", 0, false},
        {"", 0, false},
        {"::1", 0, false},
        // Ports beyond 16 bits.
        {kReceiverAddress, -1, false},
        {kReceiverAddress, 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.address + "' port " + std::to_string(c.port));
        UdpSocket socket;
        EXPECT_EQ(socket.Bind(c.port, c.address), c.bound);
        EXPECT_EQ(socket.IsOpen(), c.bound);
        EXPECT_EQ(socket.BoundAddress(), c.bound ? c.address : "");
    }
}

TEST(UdpSocket, RebindingMovesTheSocketAndFreesTheOldPlace)
{
    // It takes a freed port back: on a subnet of its own, no other test binds that place.
    const loopback::Subnet subnet;
    ASSERT_TRUE(subnet.Claimed());
    const std::string first = subnet.Host(1), second = subnet.Host(2);
    UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0, first));
    const int firstPort = socket.BoundPort();

    // A second socket cannot take the same place while it is held.
    UdpSocket rival;
    EXPECT_FALSE(rival.Bind(firstPort, first));

    ASSERT_TRUE(socket.Bind(0, second));
    EXPECT_EQ(socket.BoundAddress(), second);
    EXPECT_TRUE(rival.Bind(firstPort, first));

    // A failed bind closes the socket too: its old place is free again.
    const int secondPort = socket.BoundPort();
    EXPECT_FALSE(socket.Bind(0, "garbage"));
    EXPECT_FALSE(socket.IsOpen());
    UdpSocket third;
    EXPECT_TRUE(third.Bind(secondPort, second));
}

// ---- SendData --------------------------------------------------------------------------

TEST(UdpSocket, SendFromABoundSocketCarriesItsAddressAndOneDatagramPerCall)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    UdpSocket sender;
    ASSERT_TRUE(sender.Bind(0, kSenderAddress));
    Aim(sender, kReceiverAddress, receiver.Port());

    for (const char* text : {"OK", "", "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0"})
        EXPECT_TRUE(sender.SendData(text));
    EXPECT_EQ(receiver.Socket().Poll(), 3);
    ASSERT_EQ(receiver.arrivals.size(), 3u);
    EXPECT_EQ(receiver.arrivals[0].text, "OK");
    EXPECT_EQ(receiver.arrivals[1].text, "");
    EXPECT_EQ(receiver.arrivals[2].text, "VV10_PX1118_PY0_PZ10_VX0_VY1_VZ0");
    for (const Arrival& arrival : receiver.arrivals)
        EXPECT_EQ(arrival.source, kSenderAddress);

    // GetData keeps the last one after the poll.
    std::string text, source;
    receiver.Socket().GetData(text, source);
    EXPECT_EQ(text, receiver.arrivals.back().text);
}

TEST(UdpSocket, SendFromAnUnboundSocketOpensItOnAPortThatHearsReplies)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    UdpSocket sender;
    std::vector<std::string> replies;
    sender.OnDataArrival = [&] {
        std::string text, source;
        sender.GetData(text, source);
        replies.push_back(text);
    };
    Aim(sender, kReceiverAddress, receiver.Port());
    ASSERT_TRUE(sender.SendData("hello"));
    ASSERT_TRUE(sender.IsOpen());
    EXPECT_NE(sender.BoundPort(), 0);

    // The pump reaches both: the datagram, then the reply to the kernel's port.
    EXPECT_EQ(net::PollOpenSockets(), 1);
    ASSERT_EQ(receiver.arrivals.size(), 1u);
    Aim(receiver.Socket(), receiver.arrivals[0].source, sender.BoundPort());
    ASSERT_TRUE(receiver.Socket().SendData("reply"));
    EXPECT_EQ(net::PollOpenSockets(), 1);
    EXPECT_EQ(replies, std::vector<std::string> {"reply"});
}

TEST(UdpSocket, LocalPortIsTakenByTheFirstSendAndATakenOneStillSends)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);

    // A free port: find one, let it go, ask for it.
    int freePort = 0;
    {
        UdpSocket probe;
        ASSERT_TRUE(probe.Bind(0, "127.0.0.1"));
        freePort = probe.BoundPort();
    }
    UdpSocket sender;
    sender.LocalPort(freePort);
    Aim(sender, kReceiverAddress, receiver.Port());
    ASSERT_TRUE(sender.SendData("first"));
    EXPECT_EQ(sender.BoundPort(), freePort);

    // Already open: a new local port does not move it.
    sender.LocalPort(freePort == 65535 ? 65534 : freePort + 1);
    ASSERT_TRUE(sender.SendData("second"));
    EXPECT_EQ(sender.BoundPort(), freePort);

    // The port is taken by `sender` now: a second socket asking for it sends from another.
    UdpSocket late;
    late.LocalPort(freePort);
    Aim(late, kReceiverAddress, receiver.Port());
    ASSERT_TRUE(late.SendData("third"));
    EXPECT_NE(late.BoundPort(), freePort);

    EXPECT_EQ(receiver.Socket().Poll(), 3);
}

TEST(UdpSocket, SendToATextThatIsNoAddressFailsAtOnceWithoutOpening)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    struct Case {
        const char* host;
        int port;
    };
    const Case cases[] = {
        // Host names would need a lookup that can block the pump: refused, not resolved.
        {"localhost", receiver.Port()},
        {"kestrane-station.invalid", receiver.Port()},
        {"garbage", receiver.Port()},
        {"", receiver.Port()},
        {"127.0.10.1 ", receiver.Port()},
        {"127.0.10", receiver.Port()},
        {"300.0.0.1", receiver.Port()},
        // A proper address with a port that is none.
        {kReceiverAddress, 0},
        {kReceiverAddress, -5},
        {kReceiverAddress, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.host + "' port " + std::to_string(c.port));
        UdpSocket sender;
        Aim(sender, c.host, c.port);
        EXPECT_FALSE(sender.SendData("OK"));
        EXPECT_FALSE(sender.IsOpen());
    }
    EXPECT_EQ(receiver.Socket().Poll(), 0);
}

TEST(UdpSocket, TheLargestDatagramGoesWholeAndALargerOneFails)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    UdpSocket sender;
    Aim(sender, kReceiverAddress, receiver.Port());
    std::string largest(65507, '\0');
    for (std::size_t i = 0; i < largest.size(); ++i)
        largest[i] = char(i * 7 + 3);
    EXPECT_TRUE(sender.SendData(largest));
    EXPECT_FALSE(sender.SendData(std::string(65508, 'x')));
    EXPECT_EQ(receiver.Socket().Poll(), 1);
    ASSERT_EQ(receiver.arrivals.size(), 1u);
    EXPECT_EQ(receiver.arrivals[0].text, largest);
}

// ---- Poll ------------------------------------------------------------------------------

TEST(UdpSocket, PollReadsAtMostItsLimitAndLeavesTheRestForTheNextOne)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    receiver.Socket().MaxDatagramsPerPoll(10);
    UdpSocket sender;
    Aim(sender, kReceiverAddress, receiver.Port());
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(sender.SendData(std::to_string(i)));

    EXPECT_EQ(receiver.Socket().Poll(), 10);
    EXPECT_EQ(receiver.Socket().Poll(), 10);
    EXPECT_EQ(receiver.Socket().Poll(), 5);
    EXPECT_EQ(receiver.Socket().Poll(), 0);
    ASSERT_EQ(receiver.arrivals.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(receiver.arrivals[std::size_t(i)].text, std::to_string(i));
}

TEST(UdpSocket, AHandlerThatClosesItsSocketEndsThePoll)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    int calls = 0;
    receiver.Socket().OnDataArrival = [&] {
        ++calls;
        receiver.Socket().Close();
    };
    UdpSocket sender;
    Aim(sender, kReceiverAddress, receiver.Port());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(sender.SendData("x"));
    EXPECT_EQ(receiver.Socket().Poll(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(receiver.Socket().Poll(), 0);
    EXPECT_EQ(net::PollOpenSockets(), 0);
}

TEST(UdpSocket, AThrowingHandlerCostsOnlyItsOwnDatagram)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.bound);
    int calls = 0;
    receiver.Socket().OnDataArrival = [&] {
        ++calls;
        throw std::runtime_error("handler failed");
    };
    UdpSocket sender;
    Aim(sender, kReceiverAddress, receiver.Port());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sender.SendData("x"));
    EXPECT_EQ(net::PollOpenSockets(), 3);
    EXPECT_EQ(calls, 3);
}

// ---- The open-socket list --------------------------------------------------------------

TEST(UdpSocket, ThePumpReachesOpenSocketsOnlyAndSurvivesAHandlerThatDestroysAnother)
{
    auto first = std::make_unique<Receiver>();
    auto second = std::make_unique<UdpSocket>();
    ASSERT_TRUE(first->bound);
    ASSERT_TRUE(second->Bind(0, kSenderAddress));
    int secondCalls = 0;
    second->OnDataArrival = [&] { ++secondCalls; };

    UdpSocket sender;
    Aim(sender, kReceiverAddress, first->Port());
    ASSERT_TRUE(sender.SendData("to first"));
    Aim(sender, kSenderAddress, second->BoundPort());
    ASSERT_TRUE(sender.SendData("to second"));

    // The first socket's handler destroys the second one before the pump gets to it.
    first->Socket().OnDataArrival = [&] { second.reset(); };
    EXPECT_EQ(net::PollOpenSockets(), 1);
    EXPECT_EQ(secondCalls, 0);

    // A closed socket is off the list: its queue is gone with it.
    int firstCalls = 0;
    first->Socket().OnDataArrival = [&] { ++firstCalls; };
    const int port = first->Port();
    first->Socket().Close();
    Aim(sender, kReceiverAddress, port);
    sender.SendData("after close");
    EXPECT_EQ(net::PollOpenSockets(), 0);
    EXPECT_EQ(firstCalls, 0);
}

}  // namespace
