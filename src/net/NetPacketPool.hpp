#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "net/NetPacket.hpp"

namespace Kestrelmoor::Net {

// Reusable packets, so the steady state of sending and receiving allocates nothing. Packets of up
// to the largest datagram size come back here; larger ones and those past the limit are let go.
class NetPacketPool {
public:
    explicit NetPacketPool(int limit = 1000) : m_limit(limit) {}

    // The most packets kept; a smaller limit lets the surplus go as packets come back.
    void SetLimit(int limit);

    // A packet whose Size is `size`; its buffer is at least that long. Bytes past byte 0 may be
    // stale from earlier use.
    std::unique_ptr<NetPacket> Get(int size);
    // Get(header size of the kind + extra) with the kind set.
    std::unique_ptr<NetPacket> GetWithProperty(PacketProperty property, int extra = 0);
    void Recycle(std::unique_ptr<NetPacket> packet);

    int Count() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    int m_limit;
    std::vector<std::unique_ptr<NetPacket>> m_free; // the back is the head
};

} // namespace Kestrelmoor::Net
