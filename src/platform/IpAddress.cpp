/*
 * Builds the wildcard and loopback addresses and converts addresses to and from numeric text,
 * without any name lookup.
 */
#include "platform/IpAddress.hpp"

#include <arpa/inet.h>

namespace Kestrelmoor::Platform {

IpAddress IpAddress::Any(AddressFamily family)
{
    IpAddress a;
    a.Family = family;
    return a;
}

IpAddress IpAddress::Loopback(AddressFamily family)
{
    IpAddress a;
    a.Family = family;
    if (family == AddressFamily::IPv4) {
        a.Bytes[0] = 127;
        a.Bytes[3] = 1;
    } else {
        a.Bytes[15] = 1;
    }
    return a;
}

std::optional<IpAddress> IpAddress::TryParse(std::string_view text)
{
    if (text.empty() || text.size() > 96)
        return std::nullopt;
    std::string s(text);
    IpAddress a;
    // The order of the two attempts cannot change the result: IPv6 literals need colons, which
    // dotted IPv4 text cannot contain.
    if (::inet_pton(AF_INET, s.c_str(), a.Bytes.data()) == 1) {
        a.Family = AddressFamily::IPv4;
        return a;
    }
    if (::inet_pton(AF_INET6, s.c_str(), a.Bytes.data()) == 1) {
        a.Family = AddressFamily::IPv6;
        return a;
    }
    return std::nullopt;
}

std::string IpAddress::ToString() const
{
    // INET6_ADDRSTRLEN covers the longest IPv6 text and its terminator, so IPv4 text fits too.
    char buffer[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(Family == AddressFamily::IPv4 ? AF_INET : AF_INET6, Bytes.data(), buffer, sizeof buffer);
    return buffer;
}

} // namespace Kestrelmoor::Platform
