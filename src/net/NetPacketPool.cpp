/*
 * Lends packets out and takes them back under one lock, creating a new one when the free list is
 * empty. Ownership moves with the unique_ptr, so a packet is either in the list or with its
 * holder.
 */
#include "net/NetPacketPool.hpp"

#include "net/NetConstants.hpp"

namespace Kestrelmoor::Net {

std::unique_ptr<NetPacket> NetPacketPool::Get(int size)
{
    // Oversized packets bypass the list in both directions: Recycle would refuse them by the same
    // bound.
    if (size > NetConstants::MaxPacketSize)
        return std::make_unique<NetPacket>(size);
    std::unique_ptr<NetPacket> packet;
    {
        std::lock_guard guard(m_lock);
        if (!m_free.empty()) {
            packet = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!packet)
        return std::make_unique<NetPacket>(size);
    packet->Size = size;
    // A buffer that is too short is replaced by zeroes; a longer one keeps its length and old
    // bytes.
    if (packet->RawData.size() < static_cast<std::size_t>(size))
        packet->RawData.assign(static_cast<std::size_t>(size), 0);
    return packet;
}

std::unique_ptr<NetPacket> NetPacketPool::GetWithProperty(PacketProperty property, int extra)
{
    auto packet = Get(HeaderSizeOf(property) + extra);
    packet->SetProperty(property);
    return packet;
}

void NetPacketPool::Recycle(std::unique_ptr<NetPacket> packet)
{
    if (!packet || packet->RawData.size() > static_cast<std::size_t>(NetConstants::MaxPacketSize))
        return;
    // Clears the flag bits as well as the kind, since SetProperty keeps the upper three bits.
    // Dropping the tags releases the application's objects now instead of at the next reuse.
    packet->RawData[0] = 0;
    packet->Tag.reset();
    packet->MergedTags.clear();
    std::lock_guard guard(m_lock);
    if (static_cast<int>(m_free.size()) >= m_limit)
        return;
    m_free.push_back(std::move(packet));
}

void NetPacketPool::SetLimit(int limit)
{
    std::lock_guard guard(m_lock);
    m_limit = limit;
}

int NetPacketPool::Count() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_free.size());
}

void NetPacketPool::Clear()
{
    std::lock_guard guard(m_lock);
    m_free.clear();
}

} // namespace Kestrelmoor::Net
