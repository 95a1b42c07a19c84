#pragma once

#include <string_view>

#include "platform/IpAddress.hpp"

namespace Kestrelmoor::Net::NetUtils {

// "localhost" is the IPv4 loopback; an IP literal is itself; any other name goes to the resolver,
// whose first IPv6 answer is taken where IPv6 works, else its first IPv4 one. Throws
// ArgumentError "Invalid address: " + host when nothing is found.
Platform::IpAddress ResolveAddress(std::string_view host);

} // namespace Kestrelmoor::Net::NetUtils
