#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "net/NetPacket.hpp"

namespace Kestrelmoor::Net {

// The 15-byte connect accept, and the address-changed notice that shares its layout.
struct NetConnectAcceptPacket {
    static constexpr int Size = 15;

    std::int64_t ConnectionTime = 0;
    std::uint8_t ConnectionNumber = 0;
    std::int32_t PeerId = 0;
    bool PeerNetworkChanged = false;

    // Parses exactly 15 bytes with a connection number below 4, a flag of 0 or 1 and a
    // non-negative id; none otherwise.
    static std::optional<NetConnectAcceptPacket> FromData(const NetPacket& packet);
    // The 15-byte PeerNotFound telling the remote that our address changed: connect time,
    // connection number, flag 1 and the id the remote gave this connection.
    static std::unique_ptr<NetPacket> MakeNetworkChanged(std::int64_t connectTime, std::uint8_t connectionNumber,
                                                         std::int32_t remoteId);
};

} // namespace Kestrelmoor::Net
