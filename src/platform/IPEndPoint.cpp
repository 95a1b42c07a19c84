#include "platform/IPEndPoint.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace Kestrelmoor::Platform {

std::string IPEndPoint::ToString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(IsIPv6 ? AF_INET6 : AF_INET, Address.data(), text, sizeof text);
    const std::string port = std::to_string(Port);
    return IsIPv6 ? "[" + std::string(text) + "]:" + port : std::string(text) + ":" + port;
}

} // namespace Kestrelmoor::Platform
