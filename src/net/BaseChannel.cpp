/*
 * Keeps a channel in its peer's send queue at most once: m_queued goes from 0 to 1 on entry and
 * back to 0 on leaving.
 */
#include "net/BaseChannel.hpp"

#include "net/NetPeer.hpp"

namespace Kestrelmoor::Net {

void BaseChannel::AddToQueue(std::unique_ptr<NetPacket> packet)
{
    {
        std::lock_guard guard(m_queueLock);
        m_outgoing.push_back(std::move(packet));
    }
    AddToPeerChannelSendQueue();
}

void BaseChannel::AddToPeerChannelSendQueue()
{
    int expected = 0;
    if (m_queued.compare_exchange_strong(expected, 1))
        m_peer.AddToChannelSendQueue(*this);
}

void BaseChannel::LeaveSendQueue()
{
    // Cleared before the check, so a packet appended in between registers the channel again
    // instead of being left unsent.
    m_queued = 0;
    if (!QueueEmpty())
        AddToPeerChannelSendQueue();
}

bool BaseChannel::QueueEmpty()
{
    std::lock_guard guard(m_queueLock);
    return m_outgoing.empty();
}

} // namespace Kestrelmoor::Net
