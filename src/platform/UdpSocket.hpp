#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/IPEndPoint.hpp"
#include "platform/IpAddress.hpp"

namespace Kestrelmoor::Platform {

// The socket error cases the transport tells apart, mapped from errno.
enum class SocketError : std::uint8_t {
    None,
    WouldBlock,                // EAGAIN / EWOULDBLOCK, also an expired receive or send timeout
    Interrupted,               // EINTR
    NoBufferSpace,             // ENOBUFS
    MessageTooLong,            // EMSGSIZE
    NetworkUnreachable,        // ENETUNREACH
    HostUnreachable,           // EHOSTUNREACH
    Shutdown,                  // EPIPE, ESHUTDOWN
    NetworkReset,              // ENETRESET
    ConnectionReset,           // ECONNRESET, ECONNREFUSED (an ICMP port-unreachable)
    TimedOut,                  // ETIMEDOUT
    NotConnected,              // ENOTCONN
    NotSocket,                 // ENOTSOCK, EBADF (a closed socket)
    Aborted,                   // ECONNABORTED, ECANCELED
    AddressFamilyNotSupported, // EAFNOSUPPORT
    AddressInUse,              // EADDRINUSE
    Other,
};

SocketError SocketErrorFromErrno(int code);

// Outcome of one socket call: bytes moved (>= 0) or an error with its errno.
struct SocketResult {
    int Bytes = 0;
    SocketError Error = SocketError::None;
    int Code = 0;

    bool Ok() const { return Error == SocketError::None; }
    // The system's text for Code ("Connection refused").
    std::string Message() const;
};

// A blocking UDP socket of one address family. Move-only; closes on destruction. Sending and
// receiving from different threads at once is allowed; closing is not (join the users first).
class UdpSocket {
public:
    UdpSocket() = default;
    // Creates the socket; a failure is reported in `error`, leaving the object closed.
    static UdpSocket Open(AddressFamily family, SocketResult& error);

    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    bool IsOpen() const { return m_fd >= 0; }
    AddressFamily Family() const { return m_family; }

    // Options; each reports the failure of its setsockopt.
    SocketResult SetReceiveTimeout(int milliseconds);
    SocketResult SetSendTimeout(int milliseconds);
    SocketResult SetReceiveBufferSize(int bytes);
    SocketResult SetSendBufferSize(int bytes);
    SocketResult SetReuseAddress(bool on);
    SocketResult SetDontRoute(bool on);
    SocketResult SetTimeToLive(int hops);  // IPv4
    SocketResult SetBroadcast(bool on);    // IPv4
    SocketResult SetDontFragment(bool on); // IPv4: path MTU discovery, DF bit set
    SocketResult SetIPv6Only(bool on);     // IPv6: off accepts IPv4-mapped traffic too
    SocketResult JoinAllNodesMulticast();  // IPv6: ff02::1 on the default interface

    SocketResult Bind(const IPEndPoint& local);
    // The bound local port (0 when unbound or closed).
    std::uint16_t LocalPort() const;

    // One datagram out; an IPv4 destination on an IPv6 socket is sent as an IPv4-mapped address.
    SocketResult SendTo(std::span<const std::uint8_t> bytes, const IPEndPoint& to) const;
    // One datagram in; blocks up to the receive timeout. A datagram longer than the buffer is
    // consumed and reported as MessageTooLong.
    SocketResult ReceiveFrom(std::span<std::uint8_t> buffer, IPEndPoint& from) const;
    // Bytes of the next waiting datagram (0 when none).
    int Available() const;

    // Waits until one of the open sockets is readable or the time runs out. `aReady`/`bReady` tell
    // which; either socket may be closed (ignored). Returns the error of poll when it fails.
    static SocketResult WaitReadable(const UdpSocket* a, const UdpSocket* b, int microseconds, bool& aReady,
                                     bool& bReady);

    void Close() noexcept;

private:
    SocketResult SetIntOption(int level, int name, int value);

    int m_fd = -1;
    AddressFamily m_family = AddressFamily::IPv4;
};

} // namespace Kestrelmoor::Platform
