/*
 * Turns host names into lists of distinct addresses through getaddrinfo, and probes whether IPv6
 * sockets can be created. Resolution failures are not told apart: they yield an empty list.
 */
#include "platform/HostResolver.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace Kestrelmoor::Platform {

std::vector<IpAddress> HostResolver::Resolve(std::string_view host)
{
    std::vector<IpAddress> result;
    if (host.empty())
        return result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type stops getaddrinfo from repeating each address for stream, datagram
    // and raw sockets.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &list) != 0)
        return result;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        IpAddress a;
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            a.Family = AddressFamily::IPv4;
            std::memcpy(a.Bytes.data(), &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
        } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6)) {
            const auto* sa = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            a.Family = AddressFamily::IPv6;
            std::memcpy(a.Bytes.data(), &sa->sin6_addr, 16);
        } else {
            continue;
        }
        // Keeps the first occurrence, so the resolver's order of preference survives.
        if (std::find(result.begin(), result.end(), a) == result.end())
            result.push_back(a);
    }
    ::freeaddrinfo(list);
    return result;
}

bool HostResolver::SupportsIPv6()
{
    // The probe runs on the first call only, and its answer holds for the rest of the process.
    // Initialization of a function-local static is thread-safe, so concurrent first callers wait
    // for one result.
    static const bool supported = [] {
        const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }();
    return supported;
}

} // namespace Kestrelmoor::Platform
