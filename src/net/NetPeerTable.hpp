#pragma once

#include <deque>
#include <memory>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/IPEndPoint.hpp"

namespace Kestrelmoor::Net {

class NetPeer;

// The manager's peers: a list (newest first), a set by remote endpoint and an array by peer id,
// with the free ids handed out again oldest first; all under one reader-writer lock.
class NetPeerTable {
public:
    // The oldest freed id, else the next new one (0, 1, 2, ...).
    int GetNextPeerId();
    // Links the peer at the head and files it by endpoint and id; a null peer is logged and ignored.
    void Add(const std::shared_ptr<NetPeer>& peer);
    // Unlinks the peers that are still in the table and frees their ids, under one write lock.
    void Remove(std::span<const std::shared_ptr<NetPeer>> peers);
    void Remove(const std::shared_ptr<NetPeer>& peer) { Remove({&peer, 1}); }

    std::shared_ptr<NetPeer> TryGet(const Platform::IPEndPoint& endPoint) const;
    // The peers as they stand, newest first, so callers can walk them while the table changes.
    std::vector<std::shared_ptr<NetPeer>> Snapshot() const;
    // Forgets every peer and every id.
    void Clear();

private:
    mutable std::shared_mutex m_lock;
    std::vector<std::shared_ptr<NetPeer>> m_list;
    std::unordered_map<Platform::IPEndPoint, std::shared_ptr<NetPeer>> m_byEndPoint;
    std::vector<std::shared_ptr<NetPeer>> m_byId;
    std::deque<int> m_freeIds;
    int m_nextId = 0;
};

} // namespace Kestrelmoor::Net
