#include "platform/IpAddress.hpp"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>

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
    if (::inet_pton(AF_INET, s.c_str(), a.Bytes.data()) == 1) {
        a.Family = AddressFamily::IPv4;
        return a;
    }
    std::uint32_t scope = 0;
    if (const auto percent = s.find('%'); percent != std::string::npos) {
        const std::string zone = s.substr(percent + 1);
        s.resize(percent);
        if (zone.empty())
            return std::nullopt;
        char* end = nullptr;
        const unsigned long n = std::strtoul(zone.c_str(), &end, 10);
        if (*end == '\0')
            scope = static_cast<std::uint32_t>(n);
        else if ((scope = ::if_nametoindex(zone.c_str())) == 0)
            return std::nullopt;
    }
    if (::inet_pton(AF_INET6, s.c_str(), a.Bytes.data()) == 1) {
        a.Family = AddressFamily::IPv6;
        a.ScopeId = scope;
        return a;
    }
    return std::nullopt;
}

std::string IpAddress::ToString() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(Family == AddressFamily::IPv4 ? AF_INET : AF_INET6, Bytes.data(), buffer, sizeof buffer);
    std::string text(buffer);
    if (Family == AddressFamily::IPv6 && ScopeId != 0)
        text += "%" + std::to_string(ScopeId);
    return text;
}

} // namespace Kestrelmoor::Platform
