/*
 * Covers address parsing, the native socket address layout, host lookup, UDP sockets and the errno
 * mapping. The socket tests send real datagrams over loopback: BoundSocket gives each a port
 * chosen by the system, the sender addresses the other socket's LocalPort, and the receiver
 * reports bytes and origin. Socket calls return a SocketResult instead of throwing, so each step
 * checks Ok or the expected Error. A receive has a long timeout that matters only when a datagram
 * never comes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/HangGuard.hpp"
#include "platform/HostResolver.hpp"
#include "platform/IpAddress.hpp"
#include "platform/IPEndPoint.hpp"
#include "platform/UdpSocket.hpp"

namespace Kestrelmoor::Platform {
namespace {

TEST(IpAddressTest, ParsesLiteralsOnly)
{
    struct Case {
        const char* Text;
        bool Ok;
        // Family and Back are compared only when Ok is true; in the rejected rows they are
        // fillers.
        AddressFamily Family;
        const char* Back;
    };
    const Case cases[] = {
        {"127.0.0.1", true, AddressFamily::IPv4, "127.0.0.1"},
        {"::1", true, AddressFamily::IPv6, "::1"},
        {"2001:db8::a:b", true, AddressFamily::IPv6, "2001:db8::a:b"},
        {"256.0.0.1", false, AddressFamily::IPv4, ""},
        {"localhost", false, AddressFamily::IPv4, ""},
        {"", false, AddressFamily::IPv4, ""},
        {"1.2.3", false, AddressFamily::IPv4, ""},
    };
    for (const auto& c : cases) {
        const auto a = IpAddress::TryParse(c.Text);
        // An assertion, not an expectation, because the lines below dereference the optional.
        ASSERT_EQ(a.has_value(), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(a->Family, c.Family) << c.Text;
            EXPECT_EQ(a->ToString(), c.Back);
        }
    }
}

TEST(IPEndPointTest, NativeAddressIsTheSystemStructure)
{
    const auto v4 = IPEndPoint::FromAddress(*IpAddress::TryParse("10.1.2.3"), 9050);
    const auto n4 = v4.NativeAddress();
    // The size of sockaddr_in. The checks below follow its layout: family in bytes 0 and 1, port
    // in 2 and 3, address in 4 to 7, zero padding in 8 to 15.
    ASSERT_EQ(n4.size(), 16u);
    sa_family_t family = 0;
    // Copied out because the byte buffer holds no sa_family_t object that could be read through a
    // pointer.
    std::memcpy(&family, n4.data(), sizeof family);
    EXPECT_EQ(family, AF_INET);
    // 9050 is 35 * 256 + 90, so the high byte 35 comes first and 90 second.
    EXPECT_EQ(n4[2], 9050 >> 8); // port in network order
    EXPECT_EQ(n4[3], 9050 & 0xFF);
    EXPECT_EQ(std::vector<std::uint8_t>(n4.begin() + 4, n4.begin() + 8), (std::vector<std::uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(std::vector<std::uint8_t>(n4.begin() + 8, n4.end()), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(IPEndPoint::FromNative(n4), v4);

    const auto v6 = IPEndPoint::FromAddress(*IpAddress::TryParse("::1"), 7);
    const auto n6 = v6.NativeAddress();
    // The size of sockaddr_in6, whose address starts at byte 8 after family, port and flow
    // information.
    ASSERT_EQ(n6.size(), 28u);
    EXPECT_EQ(n6[23], 1); // last address byte at offset 8 + 15
    EXPECT_EQ(IPEndPoint::FromNative(n6), v6);
    EXPECT_EQ(v6.ToString(), "[::1]:7");
    // Three bytes are too short for either structure, so the result is empty.
    EXPECT_FALSE(IPEndPoint::FromNative(std::vector<std::uint8_t>(3, 0)).has_value());

    // An IPv4-mapped IPv6 address reads back as the IPv4 endpoint.
    auto mapped = IPEndPoint::FromAddress(*IpAddress::TryParse("::ffff:10.1.2.3"), 9050);
    // FromAddress keeps the mapped address as IPv6; the change to IPv4 happens only on the way
    // back through FromNative.
    ASSERT_TRUE(mapped.IsIPv6);
    EXPECT_EQ(IPEndPoint::FromNative(mapped.NativeAddress()), v4);
}

TEST(HostResolverTest, ResolvesLocalhostAndRejectsNonsense)
{
    const auto addresses = HostResolver::Resolve("localhost");
    ASSERT_FALSE(addresses.empty());
    // Either loopback will do, since a machine may map localhost to only one family.
    EXPECT_TRUE(
        std::find(addresses.begin(), addresses.end(), IpAddress::Loopback(AddressFamily::IPv4)) != addresses.end() ||
        std::find(addresses.begin(), addresses.end(), IpAddress::Loopback(AddressFamily::IPv6)) != addresses.end());
    // The .invalid top-level domain is reserved and never resolves. A failed lookup gives an empty
    // list.
    EXPECT_TRUE(HostResolver::Resolve("no-such-host.invalid").empty());
}

// Only a hang waits this long for a datagram: what a test receives was sent before.
constexpr int ReceiveGuardMs = static_cast<int>(std::chrono::milliseconds(TestFixtures::HangGuard).count());

// Opens a socket bound to the family's loopback address. Port 0 lets the system pick a free port,
// so tests running side by side do not collide. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value.
UdpSocket BoundSocket(AddressFamily family, std::uint16_t port = 0)
{
    SocketResult error;
    auto s = UdpSocket::Open(family, error);
    EXPECT_TRUE(error.Ok()) << error.Message();
    EXPECT_TRUE(s.SetReceiveTimeout(ReceiveGuardMs).Ok());
    EXPECT_TRUE(s.Bind(IPEndPoint::FromAddress(IpAddress::Loopback(family), port)).Ok());
    return s;
}

TEST(UdpSocketTest, LoopbackDatagramRoundTrip)
{
    auto a = BoundSocket(AddressFamily::IPv4);
    auto b = BoundSocket(AddressFamily::IPv4);
    ASSERT_NE(a.LocalPort(), 0);
    const std::vector<std::uint8_t> sent{1, 2, 3, 250};
    const auto r = a.SendTo(sent, IPEndPoint::V4(127, 0, 0, 1, b.LocalPort()));
    ASSERT_TRUE(r.Ok()) << r.Message();
    EXPECT_EQ(r.Bytes, 4);

    bool aReady = false, bReady = false;
    // Only b has been sent anything, so the wait must end with b marked and a left false.
    ASSERT_TRUE(UdpSocket::WaitReadable(&a, &b, 2'000'000, aReady, bReady).Ok());
    EXPECT_FALSE(aReady);
    EXPECT_TRUE(bReady);
    EXPECT_EQ(b.Available(), 4);

    std::vector<std::uint8_t> buffer(16);
    IPEndPoint from;
    const auto got = b.ReceiveFrom(buffer, from);
    ASSERT_TRUE(got.Ok());
    ASSERT_EQ(got.Bytes, 4);
    // Cuts the 16-byte buffer to the four bytes received, since the comparison below includes the
    // length.
    buffer.resize(4);
    EXPECT_EQ(buffer, sent);
    EXPECT_EQ(from, IPEndPoint::V4(127, 0, 0, 1, a.LocalPort()));
}

TEST(UdpSocketTest, DatagramLongerThanTheBufferIsMessageTooLong)
{
    auto a = BoundSocket(AddressFamily::IPv4);
    auto b = BoundSocket(AddressFamily::IPv4);
    const auto to = IPEndPoint::V4(127, 0, 0, 1, b.LocalPort());
    // One byte more than the 16-byte buffer below, followed by a datagram that fits it exactly.
    // The order matters: the second shows that the first was removed whole and left no remainder.
    ASSERT_TRUE(a.SendTo(std::vector<std::uint8_t>(17, 1), to).Ok());
    ASSERT_TRUE(a.SendTo(std::vector<std::uint8_t>(16, 2), to).Ok());
    std::vector<std::uint8_t> buffer(16);
    IPEndPoint from;
    const auto tooLong = b.ReceiveFrom(buffer, from);
    EXPECT_EQ(tooLong.Error, SocketError::MessageTooLong);
    EXPECT_EQ(tooLong.Code, EMSGSIZE);
    // The long datagram is gone; one that fills the buffer exactly still arrives whole.
    const auto exact = b.ReceiveFrom(buffer, from);
    ASSERT_TRUE(exact.Ok());
    EXPECT_EQ(exact.Bytes, 16);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 2));
}

TEST(UdpSocketTest, ReceiveTimesOutAsWouldBlock)
{
    auto a = BoundSocket(AddressFamily::IPv4);
    // Replaces the long guard timeout with 20 ms, because here the timeout is the expected
    // outcome.
    ASSERT_TRUE(a.SetReceiveTimeout(20).Ok());
    std::vector<std::uint8_t> buffer(16);
    IPEndPoint from;
    const auto r = a.ReceiveFrom(buffer, from);
    EXPECT_EQ(r.Error, SocketError::WouldBlock);
}

TEST(UdpSocketTest, SecondBindOfAPortIsAddressInUse)
{
    auto a = BoundSocket(AddressFamily::IPv4);
    SocketResult error;
    auto b = UdpSocket::Open(AddressFamily::IPv4, error);
    // The first socket is still open and holds the port, and neither socket has asked for address
    // reuse.
    const auto r = b.Bind(IPEndPoint::V4(127, 0, 0, 1, a.LocalPort()));
    EXPECT_EQ(r.Error, SocketError::AddressInUse);
    EXPECT_EQ(r.Code, EADDRINUSE);
    EXPECT_FALSE(r.Message().empty());
    // A bind to an address of the other family is refused, not attempted.
    EXPECT_EQ(b.Bind(IPEndPoint::FromAddress(IpAddress::Loopback(AddressFamily::IPv6), 0)).Error,
              SocketError::AddressFamilyNotSupported);
}

TEST(UdpSocketTest, OptionsOfTheTransportApply)
{
    SocketResult error;
    auto s = UdpSocket::Open(AddressFamily::IPv4, error);
    ASSERT_TRUE(error.Ok());
    // These lines check that the system accepts each option, not which value it then keeps; Linux,
    // for one, may adjust buffer sizes.
    EXPECT_TRUE(s.SetSendTimeout(500).Ok());
    EXPECT_TRUE(s.SetReceiveBufferSize(1 << 20).Ok());
    EXPECT_TRUE(s.SetSendBufferSize(1 << 20).Ok());
    EXPECT_TRUE(s.SetReuseAddress(false).Ok());
    EXPECT_TRUE(s.SetDontRoute(false).Ok());
    EXPECT_TRUE(s.SetTimeToLive(255).Ok());
    EXPECT_TRUE(s.SetBroadcast(true).Ok());
    EXPECT_TRUE(s.SetDontFragment(true).Ok());
    // An IPv6-only option on an IPv4 socket fails with the system's error.
    EXPECT_FALSE(s.SetIPv6Only(true).Ok());
}

TEST(UdpSocketTest, DualModeIPv6SocketReportsIPv4SendersAsIPv4)
{
    if (!HostResolver::SupportsIPv6())
        GTEST_SKIP() << "no IPv6 on this machine";
    SocketResult error;
    auto six = UdpSocket::Open(AddressFamily::IPv6, error);
    // Has to come before Bind, because Linux refuses to change this option on a bound IPv6 socket.
    ASSERT_TRUE(six.SetIPv6Only(false).Ok());
    ASSERT_TRUE(six.SetReceiveTimeout(ReceiveGuardMs).Ok());
    // Bound to the wildcard address, as a socket on ::1 would not get datagrams sent to 127.0.0.1.
    ASSERT_TRUE(six.Bind(IPEndPoint::FromAddress(IpAddress::Any(AddressFamily::IPv6), 0)).Ok());
    auto four = BoundSocket(AddressFamily::IPv4);
    const std::vector<std::uint8_t> bytes{9};
    ASSERT_TRUE(four.SendTo(bytes, IPEndPoint::V4(127, 0, 0, 1, six.LocalPort())).Ok());
    std::vector<std::uint8_t> buffer(4);
    IPEndPoint from;
    ASSERT_EQ(six.ReceiveFrom(buffer, from).Bytes, 1);
    // The sender equals a plain IPv4 endpoint, so callers need not handle the ::ffff: form.
    EXPECT_EQ(from, IPEndPoint::V4(127, 0, 0, 1, four.LocalPort()));
    // And an IPv4 destination from the IPv6 socket goes out mapped.
    ASSERT_TRUE(six.SendTo(bytes, from).Ok());
    ASSERT_EQ(four.ReceiveFrom(buffer, from).Bytes, 1);
}

TEST(SocketErrorTest, ErrnoMapping)
{
    // Several rows are not one-to-one by name: ECONNREFUSED counts as ConnectionReset, EPIPE as
    // Shutdown and EBADF as NotSocket. EACCES stands for codes that end up as Other.
    const std::pair<int, SocketError> cases[] = {
        {EAGAIN, SocketError::WouldBlock},
        {EINTR, SocketError::Interrupted},
        {ENOBUFS, SocketError::NoBufferSpace},
        {EMSGSIZE, SocketError::MessageTooLong},
        {ENETUNREACH, SocketError::NetworkUnreachable},
        {EHOSTUNREACH, SocketError::HostUnreachable},
        {EPIPE, SocketError::Shutdown},
        {ECONNREFUSED, SocketError::ConnectionReset},
        {ENOTCONN, SocketError::NotConnected},
        {EBADF, SocketError::NotSocket},
        {EADDRINUSE, SocketError::AddressInUse},
        {EAFNOSUPPORT, SocketError::AddressFamilyNotSupported},
        {ETIMEDOUT, SocketError::TimedOut},
        {EACCES, SocketError::Other},
    };
    for (const auto& [code, error] : cases)
        EXPECT_EQ(SocketErrorFromErrno(code), error) << code;
}

} // namespace
} // namespace Kestrelmoor::Platform
