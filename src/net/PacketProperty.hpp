#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Net {

// Kind of a datagram: the low five bits of its first byte. Values are wire values.
enum class PacketProperty : std::uint8_t {
    Unreliable = 0,
    Channeled = 1,
    ReliableMerged = 2,
    Ack = 3,
    Ping = 4,
    Pong = 5,
    ConnectRequest = 6,
    ConnectAccept = 7,
    Disconnect = 8,
    UnconnectedMessage = 9,
    MtuCheck = 10,
    MtuOk = 11,
    Broadcast = 12,
    Merged = 13,
    ShutdownOk = 14,
    PeerNotFound = 15,
    InvalidProtocol = 16,
    NatMessage = 17,
    Empty = 18,
    Total = 19, // count of kinds; never sent
};

// Bytes before the payload for a kind; 1 for any value past the known kinds.
int HeaderSizeOf(PacketProperty property);

// The kind's name ("Channeled"); the decimal value for unknown ones.
std::string_view PacketPropertyName(PacketProperty property);

} // namespace Kestrelmoor::Net
