#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "net/NetPacket.hpp"

namespace Kestrelmoor::Net {

class NetPeer;

// One stream of payloads of a peer with its delivery guarantee. The application's thread queues
// packets, the logic thread sends them (SendNextPackets), the receive thread hands in what arrives
// on the channel (ProcessPacket).
class BaseChannel {
public:
    explicit BaseChannel(NetPeer& peer) : m_peer(peer) {}
    BaseChannel(const BaseChannel&) = delete;
    BaseChannel& operator=(const BaseChannel&) = delete;
    virtual ~BaseChannel() = default;

    // Sends what is due; true while the channel still has work.
    virtual bool SendNextPackets() = 0;
    // Takes a datagram of this channel; what the channel does not keep goes back to the pool.
    virtual void ProcessPacket(std::unique_ptr<NetPacket> packet) = 0;

    // Appends to the outgoing queue and puts the channel into the peer's send queue.
    void AddToQueue(std::unique_ptr<NetPacket> packet);
    // Puts the channel into the peer's send queue unless it is there already.
    void AddToPeerChannelSendQueue();
    // Leaves the peer's send queue; registers again when packets came meanwhile.
    void LeaveSendQueue();

protected:
    bool QueueEmpty();

    NetPeer& m_peer;
    std::mutex m_queueLock;
    std::deque<std::unique_ptr<NetPacket>> m_outgoing;

private:
    std::atomic<int> m_queued{0};
};

} // namespace Kestrelmoor::Net
