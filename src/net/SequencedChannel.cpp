/*
 * Sends each queued payload with the next sequence number and passes on an arrival only if it is
 * newer than the last. SendNextPackets empties the queue; the reliable form keeps the final packet
 * in m_unackedPacket and resends it on a timer while the queue is empty. ProcessPacket drops that
 * packet on a matching acknowledgement and, for data, sets m_ackDue so that a later
 * SendNextPackets answers.
 */
#include "net/SequencedChannel.hpp"

#include "net/NetConstants.hpp"
#include "net/NetPacketPool.hpp"
#include "net/NetPeer.hpp"

namespace Kestrelmoor::Net {

using NetConstants::MaxSequence;
using NetConstants::RelativeSequenceNumber;

namespace {

constexpr int SequencedChanneledHeader = 4;

} // namespace

SequencedChannel::SequencedChannel(NetPeer& peer, bool reliable, std::uint8_t channelId)
    : BaseChannel(peer),
      m_channelId(channelId),
      m_reliable(reliable),
      m_ackDatagram(PacketProperty::Ack, 0)
{
    m_ackDatagram.SetChannelId(channelId);
}

bool SequencedChannel::SendNextPackets()
{
    const std::int64_t now = m_peer.NowTicks();
    if (!m_reliable || !QueueEmpty()) {
        std::lock_guard guard(m_queueLock);
        while (!m_outgoing.empty()) {
            auto packet = std::move(m_outgoing.front());
            m_outgoing.pop_front();
            // Stepped before use, so the first packet carries 1; the receiver starts at 0 and
            // takes only newer numbers.
            m_lastSentSequence = (m_lastSentSequence + 1) % MaxSequence;
            packet->SetSequence(static_cast<std::uint16_t>(m_lastSentSequence));
            packet->SetChannelId(m_channelId);
            m_peer.SendUserData(*packet);
            // Only the packet that empties the queue is kept: of 1, 2 and 3 queued together, 3
            // replaces the one waiting before.
            if (m_reliable && m_outgoing.empty()) {
                std::lock_guard unackedGuard(m_unackedLock);
                m_peer.Pool().Recycle(std::move(m_unackedPacket));
                m_unackedPacket = std::move(packet);
                m_unackedSentAtTicks = now;
            } else {
                m_peer.Pool().Recycle(std::move(packet));
            }
        }
    } else {
        std::lock_guard guard(m_unackedLock);
        if (m_unackedPacket && now - m_unackedSentAtTicks >= m_peer.ResendDelayTicks()) {
            m_unackedSentAtTicks = now;
            m_peer.SendUserData(*m_unackedPacket);
        }
    }
    // ProcessPacket stores the number before it sets the flag, so clearing the flag first means
    // the number read is at least as new as the one announced.
    if (m_reliable && m_ackDue.exchange(false)) {
        m_ackDatagram.SetSequence(m_ackSequence.load());
        m_peer.SendUserData(m_ackDatagram);
    }
    std::lock_guard guard(m_unackedLock);
    return m_unackedPacket != nullptr;
}

void SequencedChannel::ProcessPacket(std::unique_ptr<NetPacket> packet)
{
    if (packet->IsFragmented()) {
        m_peer.Pool().Recycle(std::move(packet));
        return;
    }
    if (packet->Property() == PacketProperty::Ack) {
        if (m_reliable) {
            std::lock_guard guard(m_unackedLock);
            // An acknowledgement of an already replaced packet does not match, and the newer one
            // goes on waiting.
            if (m_unackedPacket && m_unackedPacket->Sequence() == packet->Sequence())
                m_peer.Pool().Recycle(std::move(m_unackedPacket));
        }
        m_peer.Pool().Recycle(std::move(packet));
        return;
    }
    const int seq = packet->Sequence();
    const int rel = RelativeSequenceNumber(seq, m_lastReceivedSequence);
    if (seq < MaxSequence && rel > 0) {
        // Skipped numbers count as lost: 7 after 4 gives rel 3 and a loss of 2.
        m_peer.CountLoss(rel - 1);
        m_lastReceivedSequence = static_cast<std::uint16_t>(seq);
        m_ackSequence = m_lastReceivedSequence;
        m_peer.RaiseReceive(std::move(packet),
                            m_reliable ? Protocol::DeliveryMethod::ReliableSequenced
                                       : Protocol::DeliveryMethod::Sequenced,
                            static_cast<std::uint8_t>(m_channelId / 4), SequencedChanneledHeader);
    } else {
        m_peer.Pool().Recycle(std::move(packet));
    }
    // Old and repeated data is acknowledged too, since the earlier acknowledgement may have been
    // lost and the sender would keep resending.
    if (m_reliable) {
        m_ackDue = true;
        AddToPeerChannelSendQueue();
    }
}

} // namespace Kestrelmoor::Net
