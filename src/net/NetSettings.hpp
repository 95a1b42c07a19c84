#pragma once

#include <cstdint>

namespace Kestrelmoor::Net {

// Configuration of a transport manager, handed to Start by value: the manager keeps its own copy,
// so nothing changes under the running threads.
struct NetSettings {
    int LogicIntervalMs = 15;
    int PingPeriodMs = 1000;
    int SilenceTimeoutMs = 5000;
    int RequestResendMs = 500;
    int RequestResendLimit = 10;
    int PacketPoolLimit = 1000;
    std::uint16_t FragmentCountLimit = 65535;
    int ReceivePollMicroseconds = 50000;
    std::uint8_t ChannelsCount = 1; // channels per delivery method, 1..64
    bool RecycleAfterDelivery = false;
    bool UseIPv6 = true;
    bool ProbeMtu = false;
    int FixedMtu = 0;
    bool CollectStatistics = false;
    bool DropPeerOnUnreachable = false;
    bool AcceptUnconnected = false;
    bool AcceptBroadcast = false;
    bool ShareAddress = false;
    bool NoRouting = false;
    bool DeliverEventsImmediately = false;
    bool DeliverReceiveImmediately = false;
    bool DeliverDeliveryImmediately = false;

    // Sets ChannelsCount; outside 1..64 an ArgumentError "Channels count must be between 1 and 64".
    void SetChannelsCount(int value);
    // The same check on the field as it stands (Start makes it).
    void CheckChannelsCount() const;
};

} // namespace Kestrelmoor::Net
