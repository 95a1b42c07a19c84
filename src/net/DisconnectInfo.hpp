#pragma once

#include "net/DisconnectReason.hpp"
#include "net/NetPacketReader.hpp"

namespace Kestrelmoor::Net {

// What the disconnect event tells: the reason, the socket error behind it (0 for none) and a
// reader over the data the remote sent with its disconnect (empty otherwise).
struct DisconnectInfo {
    DisconnectReason Reason;
    int SocketError;
    NetPacketReader& Payload;
};

} // namespace Kestrelmoor::Net
