/*
 * Converts endpoints to and from native socket addresses, formats them as text and hashes them for
 * unordered containers. The address family selects the structure and the number of bytes copied,
 * and ports change byte order at this boundary. FromNative keeps the family it finds, so an
 * IPv4-mapped IPv6 address stays IPv6 and does not equal its plain IPv4 form.
 */
#include "platform/IpEndPoint.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace Kestrelmoor::Platform {

std::vector<std::uint8_t> IpEndPoint::NativeAddress() const
{
    if (Address.Family == AddressFamily::IPv4) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(Port);
        std::memcpy(&sa.sin_addr, Address.Bytes.data(), 4);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&sa);
        return {p, p + sizeof sa};
    }
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(Port);
    std::memcpy(&sa.sin6_addr, Address.Bytes.data(), 16);
    sa.sin6_scope_id = Address.ScopeId;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&sa);
    return {p, p + sizeof sa};
}

std::optional<IpEndPoint> IpEndPoint::FromNative(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < sizeof(sa_family_t))
        return std::nullopt;
    sa_family_t family = 0;
    std::memcpy(&family, bytes.data(), sizeof family);
    IpEndPoint e;
    // The length is checked before the copy, so a truncated structure yields none. Extra bytes are
    // ignored, which lets a caller pass a larger receive buffer.
    if (family == AF_INET && bytes.size() >= sizeof(sockaddr_in)) {
        sockaddr_in sa{};
        std::memcpy(&sa, bytes.data(), sizeof sa);
        e.Address.Family = AddressFamily::IPv4;
        std::memcpy(e.Address.Bytes.data(), &sa.sin_addr, 4);
        e.Port = ntohs(sa.sin_port);
        return e;
    }
    if (family == AF_INET6 && bytes.size() >= sizeof(sockaddr_in6)) {
        sockaddr_in6 sa{};
        std::memcpy(&sa, bytes.data(), sizeof sa);
        e.Address.Family = AddressFamily::IPv6;
        std::memcpy(e.Address.Bytes.data(), &sa.sin6_addr, 16);
        e.Address.ScopeId = sa.sin6_scope_id;
        e.Port = ntohs(sa.sin6_port);
        return e;
    }
    return std::nullopt;
}

std::string IpEndPoint::ToString() const
{
    if (Address.Family == AddressFamily::IPv6)
        return "[" + Address.ToString() + "]:" + std::to_string(Port);
    return Address.ToString() + ":" + std::to_string(Port);
}

std::size_t IpEndPointHash::operator()(const IpEndPoint& e) const noexcept
{
    // FNV-1a over the fields that make up equality.
    std::uint64_t h = 1469598103934665603ull;
    // The XOR comes before the multiplication, and the unsigned product wraps modulo 2^64, so the
    // result depends on the order of the bytes.
    auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    mix(static_cast<std::uint8_t>(e.Address.Family));
    // Only the bytes in use are mixed, 4 for IPv4. Equality compares the whole array, so equal
    // endpoints still hash alike.
    for (std::size_t i = 0; i < e.Address.Length(); ++i)
        mix(e.Address.Bytes[i]);
    for (int i = 0; i < 4; ++i)
        mix(static_cast<std::uint8_t>(e.Address.ScopeId >> (8 * i)));
    // The port goes in low byte first: 9050 is 0x235A, so 0x5A is mixed and then 0x23. Without the
    // second step, ports 256 apart would collide for the same address.
    mix(static_cast<std::uint8_t>(e.Port));
    mix(static_cast<std::uint8_t>(e.Port >> 8));
    return static_cast<std::size_t>(h);
}

} // namespace Kestrelmoor::Platform
