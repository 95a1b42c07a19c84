#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "net/NetConnectAcceptPacket.hpp"
#include "net/NetConnectRequestPacket.hpp"
#include "net/NetPacket.hpp"
#include "net/NetStatistics.hpp"
#include "platform/IPEndPoint.hpp"

namespace Kestrelmoor::Net {

class NetManagerBase;

// One state at a time; the values are flags so callers can test several at once.
enum class PeerState : std::uint8_t {
    Connecting = 2,      // connect request sent, no accept yet
    Connected = 4,
    Closing = 8,         // our disconnect sent, waiting for its confirmation
    Disconnected = 16,   // over; kept in the table until silent for the silence time-out
    AddressChanging = 32,
};

// Outcome of Shutdown: nothing changed, closed a peer that was not connected, closed a connected one.
enum class ShutdownResult : std::uint8_t { Unchanged = 0, Closed = 1, WasConnected = 2 };
// Outcome of a received Disconnect: ignore it, or it ended an attempt or a connection.
enum class DisconnectResult : std::uint8_t { Ignore = 0, WasConnecting = 1, WasConnected = 2 };
// Outcome of a connect request from our remote: ignore, the other side wins simultaneous connects,
// the remote reconnects, or a new connection replaces a closed one.
enum class ConnectRequestResult : std::uint8_t { Ignore = 0, OtherSideWins = 1, Reconnect = 2, NewConnection = 3 };

// The remote side of one connection and the handshake and lifecycle state of it. The receive
// thread feeds it datagrams, the logic thread drives its timers through Update, the application
// thread creates it (Connect) and closes it (DisconnectAll).
class NetPeer : public std::enable_shared_from_this<NetPeer> {
public:
    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;

    NetStatistics Statistics;

    const Platform::IPEndPoint& EndPoint() const { return m_endPoint; }
    int PeerId() const { return m_peerId; }
    int RemoteConnectionId() const { return m_remoteConnectionId.load(); }
    std::uint8_t ConnectionNum() const { return m_connectionNum.load(); }
    std::int64_t ConnectStamp() const { return m_connectStamp; }
    PeerState State() const { return m_state.load(); }
    int Mtu() const { return m_mtu.load(); }
    // Milliseconds since the last valid datagram from the remote (or since our disconnect).
    float SilenceMs() const { return m_silenceMs.load(); }

private:
    friend class NetManagerBase;

    // Creates an outgoing connection in Connecting with its connect request built. The manager
    // sends the first request (SendConnectRequest) once the peer is in its table, so an answer
    // that comes back at once finds the peer.
    static std::shared_ptr<NetPeer> Connect(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId,
                                            std::uint8_t connectionNumber,
                                            std::span<const std::uint8_t> connectionData);

    // --- called by the manager's threads ---
    void SendConnectRequest();
    bool ProcessConnectAccept(const NetConnectAcceptPacket& accept);
    DisconnectResult ProcessDisconnect(const NetPacket& packet);
    ShutdownResult Shutdown(std::span<const std::uint8_t> data, bool force);
    ConnectRequestResult ProcessConnectRequest(const NetConnectRequestPacket& request);
    void ProcessPacket(std::unique_ptr<NetPacket> packet);
    void Update(float elapsedMs);
    void ResetMtu();

    NetPeer(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId);
    void ProcessMerged(std::unique_ptr<NetPacket> packet);

    NetManagerBase& m_manager;
    const Platform::IPEndPoint m_endPoint;
    const std::vector<std::uint8_t> m_nativeAddress;
    const int m_peerId;
    std::atomic<int> m_remoteConnectionId{0};
    std::atomic<std::uint8_t> m_connectionNum{0};
    std::int64_t m_connectStamp = 0; // UTC ticks, a wire field only
    std::atomic<PeerState> m_state{PeerState::Connecting};
    std::atomic<int> m_mtu{0};

    std::atomic<float> m_silenceMs{0};
    // Logic thread only.
    float m_requestTimerMs = 0;
    float m_closeResendTimerMs = 0;
    int m_requestResends = 0;

    std::unique_ptr<NetPacket> m_requestDatagram; // fixed once built
    std::mutex m_shutdownLock;                    // serializes Shutdown, the accept and changes out of Closing
    std::unique_ptr<NetPacket> m_closeDatagram;   // written once, before the state becomes Closing
};

} // namespace Kestrelmoor::Net
