#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "net/ConnectionRequest.hpp"
#include "net/DisconnectReason.hpp"
#include "net/NetEvent.hpp"
#include "net/NetEventQueue.hpp"
#include "net/NetPacketPool.hpp"
#include "net/NetPeerTable.hpp"
#include "net/NetSettings.hpp"
#include "net/NetStatistics.hpp"
#include "platform/IpAddress.hpp"
#include "platform/IPEndPoint.hpp"
#include "platform/MonotonicClock.hpp"
#include "platform/UdpSocket.hpp"
#include "protocol/DeliveryMethod.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Net {

using Protocol::DeliveryMethod; // the channel kinds are part of the message layer's delivery policy too

class NetPeer;
enum class ShutdownResult : std::uint8_t;

// The transport engine: the sockets, the receive and logic threads, the peer table, the packet
// pool and the event queue. The application starts it with its settings, connects, polls events
// on its own thread, sends through the peers it got, and disconnects and stops; everything else is
// the transport's own business. Events are queued by the transport's threads and handed to
// ProcessEvent on the thread that calls PollEvents.
class NetManagerBase {
public:
    NetStatistics Statistics;

    // The clock drives every timer; none means the system's monotonic clock.
    explicit NetManagerBase(std::shared_ptr<const Platform::IMonotonicClock> clock = nullptr);
    NetManagerBase(const NetManagerBase&) = delete;
    NetManagerBase& operator=(const NetManagerBase&) = delete;
    virtual ~NetManagerBase();

    // Binds the IPv4 socket (and the IPv6 one on the same port when possible) and starts the
    // threads with a copy of `settings`. False when the manager already runs or the IPv4 bind
    // fails. A channel count outside 1..64 throws ArgumentError.
    bool Start(const NetSettings& settings, const Platform::IpAddress& ipv4, const Platform::IpAddress& ipv6,
               std::uint16_t port);
    // Start on every interface with an ephemeral port.
    bool Start(const NetSettings& settings = {});

    // Connects to host:port (a name, "localhost" or an IP literal), sending `connectionData` in the
    // request. Returns the peer, or none when the host does not resolve or the attempt cannot start;
    // both are also reported as a disconnect event. Throws InvalidOperationError when not running.
    std::shared_ptr<NetPeer> Connect(std::string_view host, std::uint16_t port,
                                     const Protocol::NetDataWriter& connectionData);
    std::shared_ptr<NetPeer> Connect(const Platform::IPEndPoint& target, std::span<const std::uint8_t> connectionData);

    // Delivers the queued events, oldest first; events raised meanwhile wait for the next call.
    void PollEvents();

    // Closes every connection with a disconnect datagram carrying `data`.
    void DisconnectAll(std::span<const std::uint8_t> data = {});

    // Ends every connection (with disconnect datagrams unless told not to), closes the sockets,
    // joins the threads and forgets peers and queued events. Start may follow.
    void Stop(bool sendDisconnectMessages = true);

    // Runs one pass of the logic thread's work on the calling thread, with the clock as it stands
    // now; passes never overlap, so the timers see every moment of the clock exactly once.
    // Nothing when not running.
    void RunLogicStep();

    bool IsRunning() const { return m_running.load(); }
    const NetSettings& Settings() const { return m_settings; }
    std::uint16_t LocalPort() const { return m_localPort; }
    bool HasIPv6Socket() const { return m_socket6.IsOpen(); }
    std::int64_t ConnectedPeersCount() const { return m_connectedPeersCount.load(); }
    std::shared_ptr<NetPeer> TryGetPeer(const Platform::IPEndPoint& endPoint) const { return m_peers.TryGet(endPoint); }

protected:
    // Hands one event to the application's listener.
    virtual void ProcessEvent(NetEvent& event) = 0;

private:
    friend class NetPacketReader;
    friend class NetPeer;

    const Platform::IMonotonicClock& Clock() const { return *m_clock; }
    NetPacketPool& Pool() { return m_pool; }

    // One datagram to `to`: the bytes sent, 0 when nothing went out, -1 on a reported error.
    int SendRaw(std::span<const std::uint8_t> bytes, const Platform::IPEndPoint& to);

    void RaisePeerConnected(const std::shared_ptr<NetPeer>& peer);
    void RaisePeerDisconnected(const std::shared_ptr<NetPeer>& peer, DisconnectReason reason, int socketError,
                               std::unique_ptr<NetPacket> packet = nullptr);
    // A payload event reading `packet` from `headerSize` to its size; the event keeps the packet.
    void CreateReceiveEvent(std::unique_ptr<NetPacket> packet, DeliveryMethod method, std::uint8_t channelNumber,
                            int headerSize, const std::shared_ptr<NetPeer>& peer);
    void RaiseLatency(const std::shared_ptr<NetPeer>& peer, int latencyMs);
    void RaiseTagDelivered(const std::shared_ptr<NetPeer>& peer, DeliveryTag tag);
    // Forced shutdown; when that changed the peer, the connected count follows and the disconnect
    // event is raised.
    void DisconnectPeerForce(const std::shared_ptr<NetPeer>& peer, DisconnectReason reason, int socketError);

    void QueueEvent(std::unique_ptr<NetEvent> event, bool immediately);
    void DeliverEvent(std::unique_ptr<NetEvent> event);
    void RecycleEvent(std::unique_ptr<NetEvent> event);
    void RecycleHeldEvent(NetEvent& event);
    // After a peer's Shutdown: unless it changed nothing (the packet then goes back to the pool),
    // the connected count follows and the disconnect event, carrying `packet`, is raised.
    void ReportShutdown(const std::shared_ptr<NetPeer>& peer, ShutdownResult result, DisconnectReason reason,
                        int socketError, std::unique_ptr<NetPacket> packet = nullptr);

    bool BindSocket(Platform::UdpSocket& socket, const Platform::IPEndPoint& endPoint);
    void JoinThreads();
    void ReceiveLogic();
    bool ReceiveFrom(const Platform::UdpSocket& socket); // false: stop the thread
    void HandleMessageReceived(std::unique_ptr<NetPacket> packet, const Platform::IPEndPoint& from);
    void ProcessConnectRequest(const Platform::IPEndPoint& from, const std::shared_ptr<NetPeer>& peer,
                               NetConnectRequestPacket request);
    void SendSimple(PacketProperty property, const Platform::IPEndPoint& to);
    void RaiseSocketFailure(const Platform::IPEndPoint& endPoint, int code);
    bool ProcessError(const Platform::SocketResult& error); // true: stop the thread
    void UpdateLogic();
    // Forgets the requests older than the silence time-out (the requests lock held).
    void ExpireRequests(double nowMs);
    // One pass over the peers with the time elapsed since the previous pass.
    void LogicPass();

    std::shared_ptr<const Platform::IMonotonicClock> m_clock;
    NetSettings m_settings; // written by Start before the threads run, read-only while they do

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_notConnected{false};
    std::uint16_t m_localPort = 0;
    Platform::UdpSocket m_socket4;
    Platform::UdpSocket m_socket6;
    std::thread m_receiveThread;
    std::thread m_logicThread;

    // Wake-up signal of the logic thread (auto-reset).
    std::mutex m_wakeLock;
    std::condition_variable m_wakeSignal;
    bool m_wakeSet = true;
    // Serializes the logic passes (the logic thread's and RunLogicStep's) and their clock reading.
    std::mutex m_logicLock;
    double m_lastPassMs = 0;

    NetPeerTable m_peers;
    std::atomic<std::int64_t> m_connectedPeersCount{0};

    // Incoming connection requests, never accepted by this side: at most this many, each kept no
    // longer than the silence time-out.
    static constexpr std::size_t MaxPendingRequests = 64;
    struct PendingRequest {
        ConnectionRequest Request;
        double ArrivedMs = 0;
    };
    std::mutex m_requestsLock;
    std::unordered_map<Platform::IPEndPoint, PendingRequest> m_requests;

    NetEventQueue m_events;
    NetPacketPool m_pool;
};

} // namespace Kestrelmoor::Net
