/*
 * Keeps the current peers in three views, a newest-first list, a map by endpoint and an array
 * indexed by peer id, all changed together under one lock. An id is taken from GetNextPeerId
 * before the peer is built, then Add files the peer, and Remove gives the id back for reuse.
 */
#include "net/NetPeerTable.hpp"

#include <algorithm>
#include <mutex>

#include "core/Log.hpp"
#include "net/NetPeer.hpp"

namespace Kestrelmoor::Net {

int NetPeerTable::GetNextPeerId()
{
    std::unique_lock guard(m_lock);
    if (!m_freeIds.empty()) {
        // Freed ids are reused oldest first, which keeps a just-released id out of use while
        // others wait.
        const int id = m_freeIds.front();
        m_freeIds.pop_front();
        return id;
    }
    return m_nextId++;
}

void NetPeerTable::Add(const std::shared_ptr<NetPeer>& peer)
{
    if (!peer) {
        Core::LogVerbatimLine("Add peer null: ");
        return;
    }
    std::unique_lock guard(m_lock);
    m_list.insert(m_list.begin(), peer);
    m_byEndPoint[peer->EndPoint()] = peer;
    const auto id = static_cast<std::size_t>(peer->PeerId());
    std::size_t size = std::max<std::size_t>(m_byId.size(), 32);
    // Doubles until the id is a valid index: id 32 turns size 32 into 64.
    while (size <= id)
        size *= 2;
    m_byId.resize(size);
    m_byId[id] = peer;
}

void NetPeerTable::Remove(std::span<const std::shared_ptr<NetPeer>> peers)
{
    std::unique_lock guard(m_lock);
    for (const auto& peer : peers) {
        const auto it = m_byEndPoint.find(peer->EndPoint());
        // Skips a peer already removed or replaced at its endpoint, so its id isn't freed twice.
        if (it == m_byEndPoint.end() || it->second != peer)
            continue;
        m_byEndPoint.erase(it);
        m_list.erase(std::find(m_list.begin(), m_list.end(), peer));
        const auto id = static_cast<std::size_t>(peer->PeerId());
        if (id < m_byId.size())
            m_byId[id] = nullptr;
        m_freeIds.push_back(peer->PeerId());
    }
}

std::shared_ptr<NetPeer> NetPeerTable::TryGet(const Platform::IPEndPoint& endPoint) const
{
    std::shared_lock guard(m_lock);
    const auto it = m_byEndPoint.find(endPoint);
    return it == m_byEndPoint.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<NetPeer>> NetPeerTable::Snapshot() const
{
    std::shared_lock guard(m_lock);
    // The copy shares ownership, so callers can iterate without the lock while peers are removed.
    return m_list;
}

void NetPeerTable::Clear()
{
    std::unique_lock guard(m_lock);
    m_list.clear();
    m_byEndPoint.clear();
    m_byId.clear();
    m_freeIds.clear();
    m_nextId = 0;
}

} // namespace Kestrelmoor::Net
