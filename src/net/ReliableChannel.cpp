/*
 * Sends queued payloads through a sliding window and delivers each arrival once. SendNextPackets
 * numbers packets into a ring indexed by sequence % WindowSize and sends the slots that are new or
 * overdue; ProcessAck empties slots and moves the window on. ProcessPacket marks arrivals in the
 * bits of m_ackDatagram, which a later SendNextPackets sends back, and passes packets to Deliver.
 * The ring needs MaxSequence to be a multiple of WindowSize, or two numbers of one window could
 * share a slot at the wrap.
 */
#include "net/ReliableChannel.hpp"

#include <algorithm>
#include <vector>

#include "core/LittleEndian.hpp"
#include "net/NetPacketPool.hpp"
#include "net/NetPeer.hpp"

namespace Kestrelmoor::Net {

using NetConstants::MaxSequence;
using NetConstants::RelativeSequenceNumber;

namespace {

// Slots 0..63 use the first 8 bytes of bits, but ProcessAck accepts exactly this size, so both
// ends must agree on it.
constexpr int AckDatagramSize = 13; // header, window start, channel, 9 bytes of bits
constexpr int ChanneledHeader = 4;
constexpr int MergeSpareBytes = 20; // a payload after the first leaves this much room

int NextSequence(int s)
{
    return (s + 1) % MaxSequence;
}

} // namespace

ReliableChannel::ReliableChannel(NetPeer& peer, bool ordered, std::uint8_t channelId)
    : BaseChannel(peer),
      m_channelId(channelId),
      m_ordered(ordered),
      m_method(ordered ? Protocol::DeliveryMethod::ReliableOrdered : Protocol::DeliveryMethod::ReliableUnordered),
      m_ackDatagram(PacketProperty::Ack, AckDatagramSize - ChanneledHeader)
{
    m_ackDatagram.SetChannelId(channelId);
}

bool ReliableChannel::SendNextPackets()
{
    // Cleared before sending, so an arrival from here on sets it again and is acknowledged by a
    // later pass.
    if (m_ackDue.exchange(false)) {
        std::lock_guard guard(m_ackLock);
        m_peer.SendUserData(m_ackDatagram);
    }
    const std::int64_t now = m_peer.NowTicks();
    const std::int64_t resendDelay = m_peer.ResendDelayTicks();
    bool pending = false;
    {
        std::lock_guard windowGuard(m_windowLock);
        {
            std::lock_guard queueGuard(m_queueLock);
            // The distance also holds across the wrap. With the window starting at 10, numbers
            // 10..73 may go out and 74 waits for an acknowledgement.
            while (!m_outgoing.empty() && RelativeSequenceNumber(m_nextSendSequence, m_sendWindowStart) < WindowSize) {
                auto packet = GetNextOutgoingPacket();
                packet->SetSequence(static_cast<std::uint16_t>(m_nextSendSequence));
                packet->SetChannelId(m_channelId);
                // The slot is free, because the number that used it last lies before the window
                // start. Sent = false makes the loop below send the packet in this same pass.
                m_sendWindow[static_cast<std::size_t>(m_nextSendSequence % WindowSize)] = {std::move(packet), 0, false};
                m_nextSendSequence = NextSequence(m_nextSendSequence);
            }
        }
        for (int s = m_sendWindowStart; s != m_nextSendSequence; s = NextSequence(s)) {
            PendingPacket& slot = m_sendWindow[static_cast<std::size_t>(s % WindowSize)];
            // Acknowledged out of order: the slot stays empty until the window start passes it.
            if (!slot.Packet)
                continue;
            pending = true;
            // Sent is tested first because a new slot's time of 0 says nothing. With a delay of
            // 500 and a last send at 1000, 1499 is too early and 1500 resends.
            if (slot.Sent && resendDelay > now - slot.SentAtTicks)
                continue;
            slot.SentAtTicks = now;
            slot.Sent = true;
            m_peer.SendUserData(*slot.Packet);
        }
    }
    return pending || m_ackDue.load() || !QueueEmpty();
}

std::unique_ptr<NetPacket> ReliableChannel::GetNextOutgoingPacket()
{
    const int mtu = m_peer.Mtu();
    const int limit = mtu - ChanneledHeader;
    int used = 0;
    std::unique_ptr<NetPacket> merged;
    std::vector<DeliveryTag> tags;
    while (!m_outgoing.empty()) {
        NetPacket& head = *m_outgoing.front();
        if (head.IsFragmented())
            break;
        const int length = head.Size - ChanneledHeader;
        const int usedAfter = used + length + 2;
        // An entry costs its payload plus a two-byte length. With a limit of 1000 and 502 bytes
        // used, a payload of 476 still fits (502 + 478 + 20 = 1000) and one of 477 does not.
        if (usedAfter > limit || (used > 0 && usedAfter + MergeSpareBytes > limit))
            break;
        // Created by the first payload that fits, so even a lone small payload travels as
        // reliable-merged, while a fragment or an oversized head leaves this null.
        if (!merged) {
            merged = m_peer.Pool().Get(mtu);
            merged->SetProperty(PacketProperty::ReliableMerged);
        }
        std::uint8_t* at = merged->RawData.data() + ChanneledHeader + used;
        Core::LittleEndian::WriteU16(at, static_cast<std::uint16_t>(length));
        std::copy_n(head.RawData.begin() + ChanneledHeader, length, at + 2);
        if (head.Tag)
            tags.push_back(std::move(head.Tag));
        // head refers to this packet, so its bytes and tag must be taken out before it is
        // recycled.
        m_peer.Pool().Recycle(std::move(m_outgoing.front()));
        m_outgoing.pop_front();
        used = usedAfter;
    }
    // The caller must have found the queue non-empty; front() here relies on it.
    if (!merged) {
        auto head = std::move(m_outgoing.front());
        m_outgoing.pop_front();
        return head;
    }
    // The packet was taken at full MTU size; Deliver stops reading at the size set here.
    merged->Size = used + ChanneledHeader;
    merged->MergedTags = std::move(tags);
    return merged;
}

void ReliableChannel::ProcessPacket(std::unique_ptr<NetPacket> packet)
{
    if (packet->Property() == PacketProperty::Ack) {
        ProcessAck(*packet);
        m_peer.Pool().Recycle(std::move(packet));
        return;
    }
    const int seq = packet->Sequence();
    if (seq >= MaxSequence) {
        m_peer.Pool().Recycle(std::move(packet));
        return;
    }
    // The two distances have separate bases: relate counts from the start of the acknowledgement
    // bits, ahead from the next number to deliver.
    const int relate = RelativeSequenceNumber(seq, m_receiveWindowStart);
    const int ahead = RelativeSequenceNumber(seq, m_nextExpectedSequence);
    // A packet a whole window ahead would share its acknowledgement bit with the one still
    // expected, acknowledging a packet that never arrived: outside the window, like those beyond.
    if (ahead >= WindowSize || relate < 0 || relate >= WindowSize * 2) {
        m_peer.Pool().Recycle(std::move(packet));
        return;
    }
    {
        std::lock_guard guard(m_ackLock);
        std::uint8_t* bits = m_ackDatagram.RawData.data() + ChanneledHeader;
        if (relate >= WindowSize) {
            // Slides just far enough to make seq the last number covered: start 0 and seq 70 give
            // 7, so the bits stand for 7..70.
            const int newStart = (m_receiveWindowStart + relate - WindowSize + 1) % MaxSequence;
            m_ackDatagram.SetSequence(static_cast<std::uint16_t>(newStart));
            // The slots left behind now stand for numbers 64 higher. A stale bit would acknowledge
            // a packet that never came and drop it as a duplicate when it did.
            for (int s = m_receiveWindowStart; s != newStart; s = NextSequence(s)) {
                const int slot = s % WindowSize;
                bits[slot / 8] = static_cast<std::uint8_t>(bits[slot / 8] & ~(1 << (slot % 8)));
            }
            m_receiveWindowStart = newStart;
        }
        // Set under the lock: a sender that clears the flag at once still waits for m_ackLock and
        // so sends the updated bits.
        m_ackDue = true;
        const int slot = seq % WindowSize;
        const std::uint8_t mask = static_cast<std::uint8_t>(1 << (slot % 8));
        if (bits[slot / 8] & mask) {
            // A duplicate: acknowledged again, not delivered again.
            m_peer.Pool().Recycle(std::move(packet));
            AddToPeerChannelSendQueue();
            return;
        }
        bits[slot / 8] = static_cast<std::uint8_t>(bits[slot / 8] | mask);
    }
    AddToPeerChannelSendQueue();

    if (seq == m_nextExpectedSequence) {
        Deliver(std::move(packet));
        m_nextExpectedSequence = NextSequence(m_nextExpectedSequence);
        if (m_ordered) {
            // Releases the run waiting behind the gap: if 5 arrives while 6 and 7 are held, all
            // three go out and 8 is expected. Moving a packet out also empties its slot for later
            // use.
            auto* held = &m_heldPackets[static_cast<std::size_t>(m_nextExpectedSequence % WindowSize)];
            while (*held) {
                Deliver(std::move(*held));
                m_nextExpectedSequence = NextSequence(m_nextExpectedSequence);
                held = &m_heldPackets[static_cast<std::size_t>(m_nextExpectedSequence % WindowSize)];
            }
        } else {
            // These were delivered on arrival, so only the expected number moves on.
            while (m_arrivedFlags[static_cast<std::size_t>(m_nextExpectedSequence % WindowSize)]) {
                m_arrivedFlags[static_cast<std::size_t>(m_nextExpectedSequence % WindowSize)] = false;
                m_nextExpectedSequence = NextSequence(m_nextExpectedSequence);
            }
        }
        return;
    }
    if (m_ordered) {
        // Only numbers 1..63 ahead get here, as older ones still in the window have their bit set
        // and ended as duplicates. The slot is therefore free.
        m_heldPackets[static_cast<std::size_t>(seq % WindowSize)] = std::move(packet);
    } else {
        m_arrivedFlags[static_cast<std::size_t>(seq % WindowSize)] = true;
        Deliver(std::move(packet));
    }
}

void ReliableChannel::Deliver(std::unique_ptr<NetPacket> packet)
{
    if (packet->Property() == PacketProperty::Channeled) {
        m_peer.AddReliablePacket(m_method, std::move(packet));
        return;
    }
    // Reliable-merged: each entry becomes a packet of its own, as if sent alone.
    int pos = ChanneledHeader;
    while (pos + 2 <= packet->Size) {
        const int length = Core::LittleEndian::Read<std::uint16_t>(packet->RawData.data() + pos);
        pos += 2;
        // A zero length, or one running past the packet, ends the walk; entries already read stay
        // delivered.
        if (length == 0 || packet->Size - pos < length)
            break;
        auto entry = m_peer.Pool().Get(length + ChanneledHeader);
        entry->SetProperty(PacketProperty::Channeled);
        entry->SetChannelId(m_channelId);
        std::copy_n(packet->RawData.begin() + pos, length, entry->RawData.begin() + ChanneledHeader);
        pos += length;
        m_peer.AddReliablePacket(m_method, std::move(entry));
    }
    m_peer.Pool().Recycle(std::move(packet));
}

void ReliableChannel::ProcessAck(const NetPacket& packet)
{
    if (packet.Size != AckDatagramSize)
        return;
    const int start = packet.Sequence();
    std::lock_guard guard(m_windowLock);
    // The receiver's start may trail ours by less than a window: with ours at 100, starts 37..100
    // are accepted.
    const int behind = RelativeSequenceNumber(m_sendWindowStart, start);
    if (start >= MaxSequence || behind < 0 || behind >= WindowSize)
        return;
    const std::uint8_t* bits = packet.RawData.data() + ChanneledHeader;
    for (int s = m_sendWindowStart; s != m_nextSendSequence; s = NextSequence(s)) {
        // Past the 64 numbers covered, a bit would belong to a number one window earlier.
        if (RelativeSequenceNumber(s, start) >= WindowSize)
            break;
        const int slot = s % WindowSize;
        PendingPacket& pending = m_sendWindow[static_cast<std::size_t>(slot)];
        // An unset bit only feeds the loss count; resending is left to the timer in
        // SendNextPackets.
        if ((bits[slot / 8] & (1 << (slot % 8))) == 0) {
            if (pending.Packet)
                m_peer.CountLoss(1);
            continue;
        }
        // Moves only over an unbroken run: with 0 missing and 1 and 2 acknowledged it stays at 0,
        // and an acknowledgement with all three bits set takes it to 3 in one walk.
        if (s == m_sendWindowStart)
            m_sendWindowStart = NextSequence(m_sendWindowStart);
        if (pending.Packet)
            m_peer.RecycleAndDeliver(std::move(pending.Packet));
        pending = {};
    }
}

} // namespace Kestrelmoor::Net
