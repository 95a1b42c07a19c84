#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Platform {

enum class AddressFamily : std::uint8_t { IPv4, IPv6 };

// An IPv4 or IPv6 address in network byte order. An IPv4 address uses the first 4 bytes.
struct IpAddress {
    AddressFamily Family = AddressFamily::IPv4;
    std::array<std::uint8_t, 16> Bytes{};

    static IpAddress Any(AddressFamily family);
    static IpAddress Loopback(AddressFamily family);
    // Parses a numeric IPv4 ("127.0.0.1") or IPv6 ("::1") literal; none otherwise.
    static std::optional<IpAddress> TryParse(std::string_view text);

    std::size_t Length() const { return Family == AddressFamily::IPv4 ? 4 : 16; }
    std::string ToString() const;

    bool operator==(const IpAddress& other) const = default;
};

} // namespace Kestrelmoor::Platform
