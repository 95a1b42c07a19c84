#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "net/NetPacket.hpp"

namespace Kestrelmoor::Net {

// The connect request: 18 header bytes (protocol id, connect time, local peer id, target address
// size), the target's socket address structure, then the application's connection data.
struct NetConnectRequestPacket {
    static constexpr int HeaderSize = 18;

    std::int64_t ConnectionTime = 0;
    std::uint8_t ConnectionNumber = 0;
    std::int32_t PeerId = 0;
    std::vector<std::uint8_t> TargetAddress; // 16 (IPv4) or 28 (IPv6) bytes
    std::vector<std::uint8_t> Data;

    // The protocol id at offset 1 of a datagram of at least the header size.
    static std::int32_t GetProtocolId(const NetPacket& packet);
    // Parses a verified request; none when its address size is not 16 or 28 or the address runs
    // past the datagram.
    static std::optional<NetConnectRequestPacket> FromData(const NetPacket& packet);
    static std::unique_ptr<NetPacket> Make(std::span<const std::uint8_t> connectData,
                                           std::span<const std::uint8_t> targetAddress, std::int64_t connectTime,
                                           std::int32_t localPeerId);
};

} // namespace Kestrelmoor::Net
