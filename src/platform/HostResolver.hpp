#pragma once

#include <string_view>
#include <vector>

#include "platform/IpAddress.hpp"

namespace Kestrelmoor::Platform {

// Name resolution through the system resolver.
class HostResolver {
public:
    // Every address the resolver gives for the name, in its order (duplicates removed). Empty when
    // the name does not resolve.
    static std::vector<IpAddress> Resolve(std::string_view host);

    // True when an IPv6 UDP socket can be created on this machine.
    static bool SupportsIPv6();
};

} // namespace Kestrelmoor::Platform
