#pragma once

#include <cstdint>
#include <span>

namespace Kestrelmoor::Net {

class NetEvent;
class NetManagerBase;
class NetPacket;

// Reads the payload of an event's packet: from the end of its header to its size.
class NetPacketReader {
public:
    NetPacketReader(NetManagerBase& manager, NetEvent& owner) : m_manager(manager), m_event(owner) {}
    NetPacketReader(const NetPacketReader&) = delete;
    NetPacketReader& operator=(const NetPacketReader&) = delete;

    std::span<const std::uint8_t> RawBytes() const { return m_bytes; }
    int AvailableBytes() const { return static_cast<int>(m_bytes.size()); }

    // Hands the packet and the event back to the manager's pools. For a manager with
    // RecycleAfterDelivery off, the application calls this once it is done with the data.
    void Recycle();

private:
    friend class NetManagerBase;
    void Bind(const NetPacket& packet, int headerSize);
    void Clear() { m_bytes = {}; }

    NetManagerBase& m_manager;
    NetEvent& m_event;
    std::span<const std::uint8_t> m_bytes;
};

} // namespace Kestrelmoor::Net
