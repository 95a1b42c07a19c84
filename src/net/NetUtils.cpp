/*
 * Turns a host string into one address, asking the resolver only when the text does not settle it.
 */
#include "net/NetUtils.hpp"

#include <algorithm>
#include <string>

#include "core/Errors.hpp"
#include "platform/HostResolver.hpp"

namespace Kestrelmoor::Net::NetUtils {

using Platform::AddressFamily;
using Platform::IpAddress;

IpAddress ResolveAddress(std::string_view host)
{
    if (host == "localhost")
        return IpAddress::Loopback(AddressFamily::IPv4);
    if (auto literal = IpAddress::TryParse(host))
        return *literal;
    const auto addresses = Platform::HostResolver::Resolve(host);
    // Searches in the resolver's order; end() means no answer of that family.
    auto first = [&addresses](AddressFamily family) {
        return std::find_if(addresses.begin(), addresses.end(),
                            [family](const IpAddress& a) { return a.Family == family; });
    };
    // Without IPv6 support, a host that has only IPv6 answers falls through to the throw.
    if (Platform::HostResolver::SupportsIPv6())
        if (auto it = first(AddressFamily::IPv6); it != addresses.end())
            return *it;
    if (auto it = first(AddressFamily::IPv4); it != addresses.end())
        return *it;
    throw Core::ArgumentError("Invalid address: " + std::string(host), "host");
}

} // namespace Kestrelmoor::Net::NetUtils
