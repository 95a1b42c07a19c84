/*
 * Reads the connect accept and writes the address-changed notice in one layout: connect time at
 * offset 1, connection number at 9, flag at 10, peer id at 11.
 */
#include "net/NetConnectAcceptPacket.hpp"

#include "core/LittleEndian.hpp"
#include "net/NetConstants.hpp"

namespace Kestrelmoor::Net {

using namespace Core::LittleEndian;

std::optional<NetConnectAcceptPacket> NetConnectAcceptPacket::FromData(const NetPacket& packet)
{
    // Checked first because the reads below use fixed offsets; the last one covers bytes 11 to 14
    // of 15.
    if (packet.Size != Size)
        return std::nullopt;
    const std::uint8_t* p = packet.RawData.data();
    NetConnectAcceptPacket a;
    a.ConnectionTime = static_cast<std::int64_t>(ReadU64(p + 1));
    a.ConnectionNumber = p[9];
    if (a.ConnectionNumber >= NetConstants::MaxConnectionNumber)
        return std::nullopt;
    if (p[10] > 1)
        return std::nullopt;
    a.PeerNetworkChanged = p[10] == 1;
    a.PeerId = ReadI32(p + 11);
    if (a.PeerId < 0)
        return std::nullopt;
    return a;
}

std::unique_ptr<NetPacket> NetConnectAcceptPacket::MakeNetworkChanged(std::int64_t connectTime,
                                                                      std::uint8_t connectionNumber,
                                                                      std::int32_t remoteId)
{
    // The size passed leaves out the one header byte: 14 here makes the 15 that FromData demands.
    auto packet = std::make_unique<NetPacket>(PacketProperty::PeerNotFound, Size - 1);
    std::uint8_t* p = packet->RawData.data();
    WriteU64(p + 1, static_cast<std::uint64_t>(connectTime));
    p[9] = connectionNumber;
    p[10] = 1;
    WriteI32(p + 11, remoteId);
    return packet;
}

} // namespace Kestrelmoor::Net
