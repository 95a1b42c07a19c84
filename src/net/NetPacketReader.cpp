/*
 * Points the byte reader at the payload of an event's packet and returns the finished event
 * through the manager.
 */
#include "net/NetPacketReader.hpp"

#include "net/NetManagerBase.hpp"
#include "net/NetPacket.hpp"

namespace Kestrelmoor::Net {

void NetPacketReader::Bind(const NetPacket& packet, int headerSize)
{
    // A header longer than the packet leaves an empty range at its end.
    const int start = headerSize < packet.Size ? headerSize : packet.Size;
    SetSource(packet.RawData, start, packet.Size);
}

void NetPacketReader::Recycle()
{
    m_manager.RecycleHeldEvent(m_event);
}

} // namespace Kestrelmoor::Net
