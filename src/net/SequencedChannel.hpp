#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "net/BaseChannel.hpp"
#include "protocol/DeliveryMethod.hpp"

namespace Kestrelmoor::Net {

// A sequenced channel: every payload carries the next sequence number and the receiver keeps only
// payloads newer than the last one it took. The reliable form also resends its newest payload
// until the receiver acknowledges that sequence number.
class SequencedChannel final : public BaseChannel {
public:
    SequencedChannel(NetPeer& peer, bool reliable, std::uint8_t channelId);

    bool SendNextPackets() override;
    void ProcessPacket(std::unique_ptr<NetPacket> packet) override;

private:
    const std::uint8_t m_channelId;
    const bool m_reliable;

    int m_lastSentSequence = 0;               // logic thread
    std::uint16_t m_lastReceivedSequence = 0; // receive thread

    std::mutex m_unackedLock; // the newest packet sent, kept until acknowledged (reliable only)
    std::unique_ptr<NetPacket> m_unackedPacket;
    std::int64_t m_unackedSentAtTicks = 0;

    NetPacket m_ackDatagram;
    std::atomic<std::uint16_t> m_ackSequence{0};
    std::atomic<bool> m_ackDue{false};
};

} // namespace Kestrelmoor::Net
