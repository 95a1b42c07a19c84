/*
 * Wraps one UDP descriptor, where -1 means closed, and turns the outcome of each system call into
 * a SocketResult. Failures go through Failed, which reads errno and maps it to the smaller
 * SocketError set while keeping the raw code for Message. Addresses pass through ToSockaddr on the
 * way out and IPEndPoint::FromNative on the way in. The family chosen in Open decides how
 * destinations are encoded and which local addresses Bind accepts.
 */
#include "platform/UdpSocket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Kestrelmoor::Platform {

SocketError SocketErrorFromErrno(int code)
{
    switch (code) {
    case 0: return SocketError::None;
    // Where both names have the same value, as on Linux, a second case label would not compile.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return SocketError::WouldBlock;
    case EINTR: return SocketError::Interrupted;
    case ENOBUFS: return SocketError::NoBufferSpace;
    case EMSGSIZE: return SocketError::MessageTooLong;
    case ENETUNREACH: return SocketError::NetworkUnreachable;
    case EHOSTUNREACH: return SocketError::HostUnreachable;
    case EPIPE:
    case ESHUTDOWN: return SocketError::Shutdown;
    case ENETRESET: return SocketError::NetworkReset;
    case ECONNRESET:
    case ECONNREFUSED: return SocketError::ConnectionReset;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ENOTCONN: return SocketError::NotConnected;
    case ENOTSOCK:
    case EBADF: return SocketError::NotSocket;
    case ECONNABORTED:
    case ECANCELED: return SocketError::Aborted;
    case EAFNOSUPPORT: return SocketError::AddressFamilyNotSupported;
    case EADDRINUSE: return SocketError::AddressInUse;
    default: return SocketError::Other;
    }
}

std::string SocketResult::Message() const
{
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may not be the buffer.
    return ::strerror_r(Code, buffer, sizeof buffer);
}

namespace {

// Must run directly after the failing call, since any library call in between may overwrite errno.
SocketResult Failed()
{
    const int code = errno;
    return {-1, SocketErrorFromErrno(code), code};
}

// The destination as a socket address for a socket of `family`.
socklen_t ToSockaddr(const IPEndPoint& to, AddressFamily family, sockaddr_storage& out)
{
    std::memset(&out, 0, sizeof out);
    // Builds the IPv4-mapped form ::ffff:a.b.c.d: ten zero bytes left by the memset, two 0xFF
    // bytes, then the four IPv4 bytes. Only SendTo gets here, because Bind refuses mixed families
    // beforehand.
    if (family == AddressFamily::IPv6 && !to.IsIPv6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&out);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(to.Port);
        sa->sin6_addr.s6_addr[10] = 0xFF;
        sa->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&sa->sin6_addr.s6_addr[12], to.Address.data(), 4);
        return sizeof(sockaddr_in6);
    }
    const auto native = to.NativeAddress();
    std::memcpy(&out, native.data(), native.size());
    return static_cast<socklen_t>(native.size());
}

} // namespace

UdpSocket UdpSocket::Open(AddressFamily family, SocketResult& error)
{
    UdpSocket s;
    s.m_family = family;
    s.m_fd = ::socket(family == AddressFamily::IPv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    // Written on success too, so an error left from an earlier call does not linger.
    error = s.m_fd < 0 ? Failed() : SocketResult{};
    return s;
}

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_family(other.m_family) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    // Without this check a self-move would close the socket it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_family = other.m_family;
    }
    return *this;
}

UdpSocket::~UdpSocket()
{
    Close();
}

void UdpSocket::Close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a repeated Close, such as the destructor's after an explicit one, do nothing.
    m_fd = -1;
}

SocketResult UdpSocket::SetIntOption(int level, int name, int value)
{
    // On a closed socket the descriptor is -1, so the call fails with EBADF and is reported as
    // NotSocket.
    if (::setsockopt(m_fd, level, name, &value, sizeof value) != 0)
        return Failed();
    return {};
}

namespace {

// Splits into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Zero gives an
// all-zero timeval, which the socket timeout options take as no timeout, so calls block
// indefinitely.
timeval ToTimeval(int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return tv;
}

} // namespace

SocketResult UdpSocket::SetReceiveTimeout(int milliseconds)
{
    const timeval tv = ToTimeval(milliseconds);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return Failed();
    return {};
}

SocketResult UdpSocket::SetSendTimeout(int milliseconds)
{
    const timeval tv = ToTimeval(milliseconds);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return Failed();
    return {};
}

SocketResult UdpSocket::SetReceiveBufferSize(int bytes)
{
    return SetIntOption(SOL_SOCKET, SO_RCVBUF, bytes);
}
SocketResult UdpSocket::SetSendBufferSize(int bytes)
{
    return SetIntOption(SOL_SOCKET, SO_SNDBUF, bytes);
}
SocketResult UdpSocket::SetReuseAddress(bool on)
{
    return SetIntOption(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}
SocketResult UdpSocket::SetDontRoute(bool on)
{
    return SetIntOption(SOL_SOCKET, SO_DONTROUTE, on ? 1 : 0);
}
SocketResult UdpSocket::SetTimeToLive(int hops)
{
    return SetIntOption(IPPROTO_IP, IP_TTL, hops);
}
SocketResult UdpSocket::SetBroadcast(bool on)
{
    return SetIntOption(SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

SocketResult UdpSocket::SetDontFragment(bool on)
{
    // With IP_PMTUDISC_DO the kernel refuses datagrams above the known path MTU with EMSGSIZE, so
    // SendTo then reports MessageTooLong instead of the packet being fragmented.
    return SetIntOption(IPPROTO_IP, IP_MTU_DISCOVER, on ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT);
}

SocketResult UdpSocket::SetIPv6Only(bool on)
{
    return SetIntOption(IPPROTO_IPV6, IPV6_V6ONLY, on ? 1 : 0);
}

SocketResult UdpSocket::JoinAllNodesMulticast()
{
    ipv6_mreq request{};
    ::inet_pton(AF_INET6, "ff02::1", &request.ipv6mr_multiaddr);
    request.ipv6mr_interface = 0;
    if (::setsockopt(m_fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) != 0)
        return Failed();
    return {};
}

SocketResult UdpSocket::Bind(const IPEndPoint& local)
{
    // Unlike SendTo, an IPv4 address is not mapped for an IPv6 socket here. The result is built by
    // hand because no system call has set errno.
    if (local.IsIPv6 != (m_family == AddressFamily::IPv6))
        return {-1, SocketError::AddressFamilyNotSupported, EAFNOSUPPORT};
    sockaddr_storage sa{};
    const socklen_t length = ToSockaddr(local, m_family, sa);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), length) != 0)
        return Failed();
    return {};
}

std::uint16_t UdpSocket::LocalPort() const
{
    sockaddr_storage sa{};
    socklen_t length = sizeof sa;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    // The port sits in a different structure for each family and is stored in network byte order,
    // hence the cast and ntohs.
    if (sa.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&sa)->sin_port);
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_port);
    return 0;
}

SocketResult UdpSocket::SendTo(std::span<const std::uint8_t> bytes, const IPEndPoint& to) const
{
    sockaddr_storage sa{};
    const socklen_t length = ToSockaddr(to, m_family, sa);
    // MSG_NOSIGNAL turns a would-be SIGPIPE, which ends the process by default, into an EPIPE
    // error reported as Shutdown.
    const ssize_t sent =
        ::sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), length);
    if (sent < 0)
        return Failed();
    return {static_cast<int>(sent), SocketError::None, 0};
}

SocketResult UdpSocket::ReceiveFrom(std::span<std::uint8_t> buffer, IPEndPoint& from) const
{
    sockaddr_storage sa{};
    socklen_t length = sizeof sa;
    // MSG_TRUNC reports the datagram's real length, so one longer than the buffer is told apart
    // from one that fits exactly.
    const ssize_t received =
        ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
    // An expired receive timeout also lands here, as EAGAIN, and comes out as WouldBlock.
    if (received < 0)
        return Failed();
    // With a 1200-byte buffer and a 1500-byte datagram, received is 1500 and the call fails,
    // leaving `from` untouched. An empty datagram is a success with Bytes 0, so zero does not mean
    // that nothing arrived.
    if (static_cast<std::size_t>(received) > buffer.size())
        return {-1, SocketError::MessageTooLong, EMSGSIZE};
    const auto* p = reinterpret_cast<const std::uint8_t*>(&sa);
    // If the address cannot be converted, `from` keeps its old value while the datagram is still
    // returned.
    if (auto e = IPEndPoint::FromNative({p, static_cast<std::size_t>(length)}))
        from = *e;
    return {static_cast<int>(received), SocketError::None, 0};
}

int UdpSocket::Available() const
{
    int bytes = 0;
    // An empty datagram waiting in the queue also gives 0, so 0 does not prove the queue is empty.
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &bytes) != 0)
        return 0;
    return bytes;
}

SocketResult UdpSocket::WaitReadable(const UdpSocket* a, const UdpSocket* b, int microseconds, bool& aReady,
                                     bool& bReady)
{
    aReady = bReady = false;
    pollfd fds[2] = {};
    int count = 0;
    // An index of -1 marks a socket that is not polled. If only b is open it takes slot 0, so the
    // slots cannot be assumed to match the parameters. With neither open, poll just waits out the
    // time.
    int aIndex = -1;
    int bIndex = -1;
    if (a != nullptr && a->IsOpen()) {
        fds[count] = {a->m_fd, POLLIN, 0};
        aIndex = count++;
    }
    if (b != nullptr && b->IsOpen()) {
        fds[count] = {b->m_fd, POLLIN, 0};
        bIndex = count++;
    }
    // Rounds up to poll's milliseconds: 1500 us waits 2 ms and 1 us waits 1 ms. Rounding down
    // would turn waits under a millisecond into 0, making a caller's loop spin. Zero stays zero
    // and returns at once.
    const int timeoutMs = (microseconds + 999) / 1000;
    if (::poll(fds, static_cast<nfds_t>(count), timeoutMs) < 0)
        return Failed();
    // POLLERR counts as ready so that the caller goes on to receive and collects the pending
    // error, for example a refused port. After a timeout revents is 0, so both flags stay false
    // and the result is still Ok.
    aReady = aIndex >= 0 && (fds[aIndex].revents & (POLLIN | POLLERR)) != 0;
    bReady = bIndex >= 0 && (fds[bIndex].revents & (POLLIN | POLLERR)) != 0;
    return {};
}

} // namespace Kestrelmoor::Platform
