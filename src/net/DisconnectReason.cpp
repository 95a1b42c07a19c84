/*
 * Turns a disconnect reason into its text by using the enum's value as a table index.
 */
#include "net/DisconnectReason.hpp"

#include <array>

namespace Kestrelmoor::Net {

std::string_view DisconnectReasonName(DisconnectReason reason)
{
    // The order must follow the enumerators, which count from 0: Timeout is 1 and finds the second
    // entry. A new reason needs its name at the same position.
    static constexpr std::array<std::string_view, 12> Names{"ConnectionFailed",      "Timeout",
                                                            "HostUnreachable",       "NetworkUnreachable",
                                                            "RemoteConnectionClose", "DisconnectPeerCalled",
                                                            "ConnectionRejected",    "InvalidProtocol",
                                                            "UnknownHost",           "Reconnect",
                                                            "PeerToPeerConnection",  "PeerNotFound"};
    const auto i = static_cast<std::size_t>(reason);
    // A value of 12 or more gives "?" instead of reading past the table.
    return i < Names.size() ? Names[i] : std::string_view("?");
}

} // namespace Kestrelmoor::Net
