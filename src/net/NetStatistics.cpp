/*
 * Keeps the traffic counters as separate atomics, so threads can add without a lock. A reader may
 * therefore see a packet counted before its bytes are.
 */
#include "net/NetStatistics.hpp"

#include <fmt/format.h>

namespace Kestrelmoor::Net {

std::int64_t NetStatistics::PacketLossPercent() const
{
    // Read once, so a Reset between the zero test and the division cannot cause a division by
    // zero. The result is cut to whole percent: 1 lost of 300 gives 0.
    const std::int64_t sent = PacketsSent.load();
    return sent == 0 ? 0 : PacketLoss.load() * 100 / sent;
}

void NetStatistics::AddSent(std::int64_t bytes)
{
    PacketsSent.fetch_add(1);
    BytesSent.fetch_add(bytes);
}

void NetStatistics::AddReceived(std::int64_t bytes)
{
    PacketsReceived.fetch_add(1);
    BytesReceived.fetch_add(bytes);
}

void NetStatistics::Reset()
{
    PacketsSent = 0;
    PacketsReceived = 0;
    BytesSent = 0;
    BytesReceived = 0;
    PacketLoss = 0;
}

std::string NetStatistics::ToString() const
{
    return fmt::format("BytesReceived: {}\nPacketsReceived: {}\nBytesSent: {}\nPacketsSent: {}\nPacketLoss: {}\n"
                       "PacketLossPercent: {}\n",
                       BytesReceived.load(), PacketsReceived.load(), BytesSent.load(), PacketsSent.load(),
                       PacketLoss.load(), PacketLossPercent());
}

} // namespace Kestrelmoor::Net
