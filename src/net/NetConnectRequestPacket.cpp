/*
 * Writes and reads the connect request at the same offsets: fixed fields, target address, then
 * connection data. FromData takes the connection number from the packet itself, not from these
 * fields, and does not compare the protocol id, which GetProtocolId hands out separately.
 */
#include "net/NetConnectRequestPacket.hpp"

#include <algorithm>

#include "core/LittleEndian.hpp"
#include "net/NetConstants.hpp"

namespace Kestrelmoor::Net {

using namespace Core::LittleEndian;

std::int32_t NetConnectRequestPacket::GetProtocolId(const NetPacket& packet)
{
    return ReadI32(packet.RawData.data() + 1);
}

std::optional<NetConnectRequestPacket> NetConnectRequestPacket::FromData(const NetPacket& packet)
{
    if (packet.Size < HeaderSize)
        return std::nullopt;
    const std::uint8_t* p = packet.RawData.data();
    NetConnectRequestPacket r;
    r.ConnectionTime = static_cast<std::int64_t>(ReadU64(p + 5));
    r.PeerId = ReadI32(p + 13);
    const int addressSize = p[17];
    if (addressSize != 16 && addressSize != 28)
        return std::nullopt;
    // The first check covers only the fixed header. With a 16-byte address the packet needs at
    // least 34 bytes.
    if (packet.Size < HeaderSize + addressSize)
        return std::nullopt;
    r.TargetAddress.assign(p + HeaderSize, p + HeaderSize + addressSize);
    // What remains is connection data: a 40-byte packet with a 16-byte address leaves 6 bytes, one
    // of 34 leaves Data empty.
    if (HeaderSize + addressSize < packet.Size)
        r.Data.assign(p + HeaderSize + addressSize, p + packet.Size);
    r.ConnectionNumber = packet.ConnectionNumber();
    return r;
}

std::unique_ptr<NetPacket> NetConnectRequestPacket::Make(std::span<const std::uint8_t> connectData,
                                                         std::span<const std::uint8_t> targetAddress,
                                                         std::int64_t connectTime, std::int32_t localPeerId)
{
    // The size passed leaves out the 18 header bytes, though the copies below start after them.
    auto packet = std::make_unique<NetPacket>(PacketProperty::ConnectRequest,
                                              static_cast<int>(targetAddress.size() + connectData.size()));
    std::uint8_t* p = packet->RawData.data();
    WriteI32(p + 1, NetConstants::ProtocolId);
    WriteU64(p + 5, static_cast<std::uint64_t>(connectTime));
    WriteI32(p + 13, localPeerId);
    // Must come out as 16 or 28, or FromData refuses the request.
    p[17] = static_cast<std::uint8_t>(targetAddress.size());
    std::copy(targetAddress.begin(), targetAddress.end(), p + HeaderSize);
    std::copy(connectData.begin(), connectData.end(), p + HeaderSize + targetAddress.size());
    return packet;
}

} // namespace Kestrelmoor::Net
