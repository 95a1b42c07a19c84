#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/ConnectionRequest.hpp"
#include "net/DisconnectInfo.hpp"
#include "net/NetPacket.hpp"
#include "net/NetPacketReader.hpp"
#include "platform/IPEndPoint.hpp"
#include "protocol/DeliveryMethod.hpp"

namespace Kestrelmoor::Net {

using Protocol::DeliveryMethod; // the channel kinds are part of the message layer's delivery policy too

class NetPeer;

enum class UnconnectedMessageType : std::uint8_t { Basic, Broadcast };

// The application's side of the manager's events: one list of subscribers per event, called in
// subscription order on the thread that calls PollEvents. An event without subscribers is dropped.
class EventBasedNetListener {
public:
    using PeerConnectedHandler = std::function<void(const std::shared_ptr<NetPeer>& peer)>;
    // The peer is null when the connection never got one (an unknown host).
    using PeerDisconnectedHandler = std::function<void(const std::shared_ptr<NetPeer>& peer, DisconnectInfo& info)>;
    using NetworkReceiveHandler = std::function<void(const std::shared_ptr<NetPeer>& peer, NetPacketReader& reader,
                                                     std::uint8_t channelNumber, DeliveryMethod method)>;
    using NetworkErrorHandler = std::function<void(const Platform::IPEndPoint& endPoint, int socketError)>;
    using NetworkReceiveUnconnectedHandler =
        std::function<void(const Platform::IPEndPoint& endPoint, NetPacketReader& reader, UnconnectedMessageType type)>;
    using ConnectionRequestHandler = std::function<void(ConnectionRequest& request)>;
    // Half the round trip of the latest ping, in milliseconds.
    using NetworkLatencyUpdateHandler = std::function<void(const std::shared_ptr<NetPeer>& peer, int latencyMs)>;
    // The remote acknowledged the whole payload that was sent with this tag.
    using MessageDeliveredHandler = std::function<void(const std::shared_ptr<NetPeer>& peer, const DeliveryTag& tag)>;

    std::vector<PeerConnectedHandler> PeerConnectedEvent;
    std::vector<PeerDisconnectedHandler> PeerDisconnectedEvent;
    std::vector<NetworkReceiveHandler> NetworkReceiveEvent;
    std::vector<NetworkErrorHandler> NetworkErrorEvent;
    std::vector<NetworkReceiveUnconnectedHandler> NetworkReceiveUnconnectedEvent;
    std::vector<ConnectionRequestHandler> ConnectionRequestEvent;
    std::vector<NetworkLatencyUpdateHandler> NetworkLatencyUpdateEvent;
    std::vector<MessageDeliveredHandler> MessageDeliveredEvent;
};

} // namespace Kestrelmoor::Net
