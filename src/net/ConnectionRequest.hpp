#pragma once

#include "net/NetConnectRequestPacket.hpp"
#include "platform/IPEndPoint.hpp"

namespace Kestrelmoor::Net {

// A connect request that reached this manager from a remote that has no connection with it.
struct ConnectionRequest {
    Platform::IPEndPoint RemoteEndPoint;
    NetConnectRequestPacket Request;

    // A repeated request from the same remote replaces the stored one when it is newer, or as old
    // with another connection number. Returns whether it did.
    bool UpdateRequest(const NetConnectRequestPacket& newer);
};

} // namespace Kestrelmoor::Net
