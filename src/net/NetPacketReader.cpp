#include "net/NetPacketReader.hpp"

#include "net/NetManagerBase.hpp"
#include "net/NetPacket.hpp"

namespace Kestrelmoor::Net {

void NetPacketReader::Bind(const NetPacket& packet, int headerSize)
{
    const int start = headerSize < packet.Size ? headerSize : packet.Size;
    m_bytes = {packet.RawData.data() + start, static_cast<std::size_t>(packet.Size - start)};
}

void NetPacketReader::Recycle()
{
    m_manager.RecycleHeldEvent(m_event);
}

} // namespace Kestrelmoor::Net
