/*
 * Converts an address and port between the program's own form, the system's socket address
 * structures and text. NativeAddress produces the bytes to pass to socket calls, and FromNative
 * reads such bytes back. The round trip is not exact for IPv4-mapped IPv6 addresses, which come
 * back as plain IPv4.
 */
#include "platform/IPEndPoint.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace Kestrelmoor::Platform {

std::string IPEndPoint::ToString() const
{
    const std::string address = Ip().ToString();
    const std::string port = std::to_string(Port);
    // IPv6 text contains colons itself, so the brackets mark where the address ends and the port
    // begins.
    return IsIPv6 ? "[" + address + "]:" + port : address + ":" + port;
}

IPEndPoint IPEndPoint::FromAddress(const IpAddress& address, std::uint16_t port)
{
    IPEndPoint e;
    e.IsIPv6 = address.Family == AddressFamily::IPv6;
    e.Address = address.Bytes;
    e.Port = port;
    return e;
}

IpAddress IPEndPoint::Ip() const
{
    IpAddress a;
    a.Family = IsIPv6 ? AddressFamily::IPv6 : AddressFamily::IPv4;
    a.Bytes = Address;
    return a;
}

std::vector<std::uint8_t> IPEndPoint::NativeAddress() const
{
    if (!IsIPv6) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(Port);
        std::memcpy(&sa.sin_addr, Address.data(), 4);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&sa);
        return {p, p + sizeof sa};
    }
    // Value initialization leaves the flow information and scope id at 0, as this type has no
    // fields for them.
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(Port);
    std::memcpy(&sa.sin6_addr, Address.data(), 16);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&sa);
    return {p, p + sizeof sa};
}

std::optional<IPEndPoint> IPEndPoint::FromNative(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < sizeof(sa_family_t))
        return std::nullopt;
    sa_family_t family = 0;
    // Copying instead of casting the pointer avoids alignment trouble, since a byte span may start
    // at an odd address.
    std::memcpy(&family, bytes.data(), sizeof family);
    IPEndPoint e;
    if (family == AF_INET && bytes.size() >= sizeof(sockaddr_in)) {
        sockaddr_in sa{};
        std::memcpy(&sa, bytes.data(), sizeof sa);
        std::memcpy(e.Address.data(), &sa.sin_addr, 4);
        e.Port = ntohs(sa.sin_port);
        return e;
    }
    if (family == AF_INET6 && bytes.size() >= sizeof(sockaddr_in6)) {
        sockaddr_in6 sa{};
        std::memcpy(&sa, bytes.data(), sizeof sa);
        e.Port = ntohs(sa.sin6_port);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&sa.sin6_addr);
        const bool mapped =
            std::all_of(b, b + 10, [](std::uint8_t x) { return x == 0; }) && b[10] == 0xFF && b[11] == 0xFF;
        if (mapped) {
            std::memcpy(e.Address.data(), b + 12, 4);
        } else {
            e.IsIPv6 = true;
            std::memcpy(e.Address.data(), b, 16);
        }
        return e;
    }
    return std::nullopt;
}

} // namespace Kestrelmoor::Platform
