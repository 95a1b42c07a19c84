#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "net/ConnectionRequest.hpp"
#include "net/DisconnectReason.hpp"
#include "net/NetPacket.hpp"
#include "net/NetPacketReader.hpp"
#include "platform/IPEndPoint.hpp"
#include "protocol/DeliveryMethod.hpp"

namespace Kestrelmoor::Net {

using Protocol::DeliveryMethod; // the channel kinds are part of the message layer's delivery policy too

class NetManagerBase;
class NetPeer;

enum class NetEventKind : std::uint8_t {
    PeerConnected = 0,
    PeerDisconnected = 1,
    PayloadReceived = 2,
    UnconnectedPayload = 3,
    SocketFailure = 4,
    LatencyUpdate = 5,
    BroadcastPayload = 6,
    IncomingRequest = 7,
    TagDelivered = 8,
    AddressMoved = 9,
};

// One queued notification for the application. Events are pooled by the manager; the reader is
// bound to the event for life and reads the event's packet, when it has one.
class NetEvent {
public:
    explicit NetEvent(NetManagerBase& manager) : Reader(manager, *this) {}
    NetEvent(const NetEvent&) = delete;
    NetEvent& operator=(const NetEvent&) = delete;

    NetEventKind Kind = NetEventKind::PeerConnected;
    std::shared_ptr<NetPeer> Peer;
    Platform::IPEndPoint RemoteEndPoint;
    int ErrorCode = 0;
    int Latency = 0;
    DisconnectReason Reason = DisconnectReason::ConnectionFailed;
    std::optional<ConnectionRequest> Request;
    DeliveryMethod Method = DeliveryMethod::Unreliable;
    std::uint8_t ChannelNumber = 0;
    std::unique_ptr<NetPacket> Packet;
    DeliveryTag Tag;
    NetPacketReader Reader;

    // Back to the state of a fresh event (the packet is handed back by the caller first).
    void Clear();
};

} // namespace Kestrelmoor::Net
