/*
 * Turns an event into calls on the matching handler list of the listener, chosen by the event's
 * kind. The base class reaches ProcessEvent through DeliverEvent, on the polling thread or, with
 * immediate delivery, on the thread that raised the event. The listener is held by reference, so
 * it must outlive this object.
 */
#include "net/NetManager.hpp"

#include "net/DisconnectInfo.hpp"

namespace Kestrelmoor::Net {

NetManager::NetManager(EventBasedNetListener& listener, std::shared_ptr<const Platform::IMonotonicClock> clock)
    : NetManagerBase(std::move(clock)),
      m_listener(listener)
{}

// The base destructor calls Stop again, which returns early once both threads are joined.
NetManager::~NetManager()
{
    // Before the listener dispatch goes away with this object.
    Stop(false);
}

void NetManager::ProcessEvent(NetEvent& event)
{
    switch (event.Kind) {
    case NetEventKind::PeerConnected:
        for (const auto& handler : m_listener.PeerConnectedEvent)
            handler(event.Peer);
        break;
    case NetEventKind::PeerDisconnected: {
        // Built once for all the handlers; its reader is bound to data only when the event carries
        // a packet.
        DisconnectInfo info{event.Reason, event.ErrorCode, event.Reader};
        for (const auto& handler : m_listener.PeerDisconnectedEvent)
            handler(event.Peer, info);
        break;
    }
    case NetEventKind::PayloadReceived:
        for (const auto& handler : m_listener.NetworkReceiveEvent)
            handler(event.Peer, event.Reader, event.ChannelNumber, event.Method);
        break;
    case NetEventKind::UnconnectedPayload:
    case NetEventKind::BroadcastPayload: {
        // Both kinds share one handler list, so the type tells the handlers which one arrived.
        const auto type = event.Kind == NetEventKind::BroadcastPayload ? UnconnectedMessageType::Broadcast
                                                                       : UnconnectedMessageType::Basic;
        for (const auto& handler : m_listener.NetworkReceiveUnconnectedEvent)
            handler(event.RemoteEndPoint, event.Reader, type);
        break;
    }
    case NetEventKind::SocketFailure:
        for (const auto& handler : m_listener.NetworkErrorEvent)
            handler(event.RemoteEndPoint, event.ErrorCode);
        break;
    case NetEventKind::IncomingRequest:
        // The request is optional, so an event without one is skipped instead of being
        // dereferenced.
        if (event.Request)
            for (const auto& handler : m_listener.ConnectionRequestEvent)
                handler(*event.Request);
        break;
    case NetEventKind::LatencyUpdate:
        for (const auto& handler : m_listener.NetworkLatencyUpdateEvent)
            handler(event.Peer, event.Latency);
        break;
    case NetEventKind::TagDelivered:
        for (const auto& handler : m_listener.MessageDeliveredEvent)
            handler(event.Peer, event.Tag);
        break;
    case NetEventKind::AddressMoved:
        // This client does not follow moved peers (address changes are never accepted).
        break;
    }
}

} // namespace Kestrelmoor::Net
