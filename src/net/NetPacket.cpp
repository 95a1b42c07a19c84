/*
 * Builds packets on zeroed buffers and checks a received one's kind and size, so that the in-place
 * accessors read only bytes that arrived.
 */
#include "net/NetPacket.hpp"

#include "net/NetConstants.hpp"

namespace Kestrelmoor::Net {

// The buffer gets at least one byte even for a size of zero, because the kind and flags live in
// RawData[0].
NetPacket::NetPacket(int size) : RawData(static_cast<std::size_t>(size > 0 ? size : 1)), Size(size) {}

NetPacket::NetPacket(PacketProperty property, int payloadLength) : NetPacket(HeaderSizeOf(property) + payloadLength)
{
    SetProperty(property);
}

bool NetPacket::Verify() const
{
    if (Size < 1 || static_cast<std::size_t>(Size) > RawData.size())
        return false;
    const auto property = RawData[0] & 0x1F;
    if (property >= static_cast<int>(PacketProperty::Total))
        return false;
    const int headerSize = HeaderSizeOf(static_cast<PacketProperty>(property));
    const bool fragmented = (RawData[0] & 0x80) != 0;
    return Size >= headerSize && (!fragmented || Size >= headerSize + NetConstants::FragmentHeaderSize);
}

} // namespace Kestrelmoor::Net
