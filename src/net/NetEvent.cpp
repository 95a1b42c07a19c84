/*
 * Resets a pooled event to its freshly constructed field values, leaving the reader alone because
 * the manager clears that separately beforehand.
 */
#include "net/NetEvent.hpp"

#include "net/NetPeer.hpp"

namespace Kestrelmoor::Net {

void NetEvent::Clear()
{
    Kind = NetEventKind::PeerConnected;
    Peer.reset();
    RemoteEndPoint = {};
    ErrorCode = 0;
    Latency = 0;
    Reason = DisconnectReason::ConnectionFailed;
    Request.reset();
    Method = DeliveryMethod::Unreliable;
    ChannelNumber = 0;
    Packet.reset();
    Tag.reset();
}

} // namespace Kestrelmoor::Net
