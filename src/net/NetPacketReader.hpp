#pragma once

#include "protocol/NetDataReader.hpp"

namespace Kestrelmoor::Net {

class NetEvent;
class NetManagerBase;
class NetPacket;

// The byte reader over an event's packet: from the end of its header to its size. It belongs to
// its event for life.
class NetPacketReader : public Protocol::NetDataReader {
public:
    NetPacketReader(NetManagerBase& manager, NetEvent& owner) : m_manager(manager), m_event(owner) {}
    NetPacketReader(const NetPacketReader&) = delete;
    NetPacketReader& operator=(const NetPacketReader&) = delete;

    // Hands the packet and the event back to the manager's pools. With RecycleAfterDelivery off
    // the application calls this once it is done with the data; otherwise the manager does.
    void Recycle();

private:
    friend class NetManagerBase;
    void Bind(const NetPacket& packet, int headerSize);

    NetManagerBase& m_manager;
    NetEvent& m_event;
};

} // namespace Kestrelmoor::Net
