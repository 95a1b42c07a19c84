#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Net {

// Why a connection ended (or never began), as the listener's disconnect event reports it.
enum class DisconnectReason : std::uint8_t {
    ConnectionFailed,
    Timeout,
    HostUnreachable,
    NetworkUnreachable,
    RemoteConnectionClose,
    DisconnectPeerCalled,
    ConnectionRejected,
    InvalidProtocol,
    UnknownHost,
    Reconnect,
    PeerToPeerConnection,
    PeerNotFound,
};

// The member's name ("ConnectionFailed").
std::string_view DisconnectReasonName(DisconnectReason reason);

} // namespace Kestrelmoor::Net
