#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/IpAddress.hpp"

namespace Kestrelmoor::Platform {

// An IPv4 or IPv6 address with a port: one side of a UDP conversation. Address bytes are in
// network order; an IPv4 address uses the first 4 of them and leaves the rest 0.
struct IPEndPoint {
    bool IsIPv6 = false;
    std::array<std::uint8_t, 16> Address{};
    std::uint16_t Port = 0;

    static IPEndPoint V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port)
    {
        IPEndPoint e;
        e.Address[0] = a;
        e.Address[1] = b;
        e.Address[2] = c;
        e.Address[3] = d;
        e.Port = port;
        return e;
    }

    static IPEndPoint FromAddress(const IpAddress& address, std::uint16_t port);
    IpAddress Ip() const;

    // The endpoint as the operating system's socket address structure: 16 bytes for IPv4
    // (sockaddr_in), 28 for IPv6 (sockaddr_in6), port and address in network byte order.
    std::vector<std::uint8_t> NativeAddress() const;
    // Reads a socket address structure of the IPv4 or IPv6 family; none for anything else. An
    // IPv4-mapped IPv6 address (a dual-mode socket's view of an IPv4 sender) comes back as IPv4.
    static std::optional<IPEndPoint> FromNative(std::span<const std::uint8_t> bytes);

    // Number of address bytes in use: 4 or 16.
    std::size_t AddressLength() const { return IsIPv6 ? 16 : 4; }

    // "1.2.3.4:port" or "[v6]:port".
    std::string ToString() const;

    friend bool operator==(const IPEndPoint&, const IPEndPoint&) = default;
};

} // namespace Kestrelmoor::Platform

template <>
struct std::hash<Kestrelmoor::Platform::IPEndPoint> {
    std::size_t operator()(const Kestrelmoor::Platform::IPEndPoint& e) const noexcept
    {
        std::uint64_t h = 0xCBF29CE484222325ull ^ (e.IsIPv6 ? 1u : 0u);
        for (std::uint8_t b : e.Address)
            h = (h ^ b) * 0x100000001B3ull;
        h = (h ^ e.Port) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }
};
