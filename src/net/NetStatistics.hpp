#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Kestrelmoor::Net {

// Packet and byte counters of a manager or a peer; counted only with CollectStatistics on.
class NetStatistics {
public:
    std::atomic<std::int64_t> PacketsSent{0};
    std::atomic<std::int64_t> PacketsReceived{0};
    std::atomic<std::int64_t> BytesSent{0};
    std::atomic<std::int64_t> BytesReceived{0};
    std::atomic<std::int64_t> PacketLoss{0};

    // PacketLoss × 100 / PacketsSent; 0 when nothing was sent.
    std::int64_t PacketLossPercent() const;

    void AddSent(std::int64_t bytes);
    void AddReceived(std::int64_t bytes);
    void Reset();

    // "BytesReceived: 1\nPacketsReceived: 2\n..." one counter a line.
    std::string ToString() const;
};

} // namespace Kestrelmoor::Net
