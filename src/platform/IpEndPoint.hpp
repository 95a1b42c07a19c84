#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/IpAddress.hpp"

namespace Kestrelmoor::Platform {

// An address and a UDP port: one side of a datagram exchange.
struct IpEndPoint {
    IpAddress Address;
    std::uint16_t Port = 0;

    // The endpoint as the operating system's socket address structure: 16 bytes for IPv4
    // (sockaddr_in), 28 for IPv6 (sockaddr_in6), port and address in network byte order.
    std::vector<std::uint8_t> NativeAddress() const;
    // Reads a socket address structure of the IPv4 or IPv6 family; none for anything else.
    static std::optional<IpEndPoint> FromNative(std::span<const std::uint8_t> bytes);

    // "127.0.0.1:9050", "[::1]:9050".
    std::string ToString() const;

    bool operator==(const IpEndPoint& other) const = default;
};

struct IpEndPointHash {
    std::size_t operator()(const IpEndPoint& e) const noexcept;
};

} // namespace Kestrelmoor::Platform
