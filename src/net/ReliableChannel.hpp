#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "net/BaseChannel.hpp"
#include "net/NetConstants.hpp"
#include "protocol/DeliveryMethod.hpp"

namespace Kestrelmoor::Net {

// A reliable channel, ordered or not: a send window of 64 sequence numbers whose packets are
// resent until a bitfield acknowledgement covers them, several small queued payloads packed into
// one reliable-merged datagram, and a receive window that drops duplicates and either holds early
// arrivals (ordered) or delivers them at once (unordered).
class ReliableChannel final : public BaseChannel {
public:
    ReliableChannel(NetPeer& peer, bool ordered, std::uint8_t channelId);

    bool SendNextPackets() override;
    void ProcessPacket(std::unique_ptr<NetPacket> packet) override;

private:
    struct PendingPacket {
        std::unique_ptr<NetPacket> Packet;
        std::int64_t SentAtTicks = 0;
        bool Sent = false;
    };

    static constexpr int WindowSize = NetConstants::DefaultWindowSize;

    // The next packet to send from the outgoing queue (its lock held): small payloads packed into
    // one reliable-merged packet, a fragment or a payload too large to pack on its own.
    std::unique_ptr<NetPacket> GetNextOutgoingPacket();
    void ProcessAck(const NetPacket& packet);
    void Deliver(std::unique_ptr<NetPacket> packet);

    const std::uint8_t m_channelId;
    const bool m_ordered;
    const Protocol::DeliveryMethod m_method;

    // Send side, under the window lock (taken before the queue lock).
    std::mutex m_windowLock;
    std::array<PendingPacket, WindowSize> m_sendWindow;
    int m_nextSendSequence = 0;
    int m_sendWindowStart = 0;

    // Receive side: the receive thread only, the window start also under the ack lock.
    int m_nextExpectedSequence = 0;
    int m_receiveWindowStart = 0;
    std::array<std::unique_ptr<NetPacket>, WindowSize> m_heldPackets; // ordered
    std::array<bool, WindowSize> m_arrivedFlags{};                    // unordered

    std::mutex m_ackLock;
    NetPacket m_ackDatagram;
    std::atomic<bool> m_ackDue{false};
};

} // namespace Kestrelmoor::Net
