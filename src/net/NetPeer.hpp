#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "net/NetConnectAcceptPacket.hpp"
#include "net/NetConnectRequestPacket.hpp"
#include "net/NetPacket.hpp"
#include "net/NetStatistics.hpp"
#include "platform/IPEndPoint.hpp"
#include "protocol/DeliveryMethod.hpp"

namespace Kestrelmoor::Net {

class BaseChannel;
class NetManagerBase;
class NetPacketPool;

// One state at a time; the values are flags so callers can test several at once.
enum class PeerState : std::uint8_t {
    Connecting = 2, // connect request sent, no accept yet
    Connected = 4,
    Closing = 8,       // our disconnect sent, waiting for its confirmation
    Disconnected = 16, // over; kept in the table until silent for the silence time-out
    AddressChanging = 32,
};

// Outcome of Shutdown: nothing changed, closed a peer that was not connected, closed a connected one.
enum class ShutdownResult : std::uint8_t { Unchanged = 0, Closed = 1, WasConnected = 2 };
// Outcome of a received Disconnect: ignore it, or it ended an attempt or a connection.
enum class DisconnectResult : std::uint8_t { Ignore = 0, WasConnecting = 1, WasConnected = 2 };
// Outcome of a connect request from our remote: ignore, the other side wins simultaneous connects,
// the remote reconnects, or a new connection replaces a closed one.
enum class ConnectRequestResult : std::uint8_t { Ignore = 0, OtherSideWins = 1, Reconnect = 2, NewConnection = 3 };

// The remote side of one connection: its handshake and lifecycle, its channels, the send path
// (fragments, the unreliable queue, datagram merging), fragment reassembly, pings and the MTU. The
// receive thread feeds it datagrams, the logic thread drives its timers and sending through
// Update, the application thread creates it (Connect), sends through it and closes it.
class NetPeer : public std::enable_shared_from_this<NetPeer> {
public:
    // Fragments of one peer kept for reassembly are bounded by this many bytes of buffers: well
    // above what a sender can have in flight (a whole largest message and a window of fragments
    // on each reliable channel the game uses), far below what a flood could make it hold.
    static constexpr std::int64_t MaxBufferedFragmentBytes = 1 << 20;
    // The most fragments any message of the protocol needs at the smallest MTU.
    static int MaxFragmentsOfAMessage();

    NetPeer(const NetPeer&) = delete;
    NetPeer& operator=(const NetPeer&) = delete;
    ~NetPeer();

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
    // The mean round trip of the recent pings, and the resend delay of reliable packets taken from it.
    int RoundTripTimeMs() const { return m_meanRttMs.load(); }
    float ResendDelayMs() const { return m_retryDelayMs.load(); }
    // Bytes of fragment buffers held for reassembly.
    std::int64_t BufferedFragmentBytes() const { return m_fragmentBytes.load(); }

    // Sends a payload on a channel number (0 .. ChannelsCount - 1) with a delivery method; dropped
    // unless connected. A reliable payload larger than one datagram is split into fragments;
    // other payloads that do not fit throw TooBigPacketException. With a tag, the message-delivered
    // event hands the tag back once the remote has acknowledged the whole payload.
    void Send(std::span<const std::uint8_t> data, std::uint8_t channelNumber, Protocol::DeliveryMethod method,
              DeliveryTag tag = nullptr);

private:
    friend class NetManagerBase;
    friend class BaseChannel;
    friend class ReliableChannel;
    friend class SequencedChannel;

    // One payload's fragments while they arrive; slots exist only for the parts that came.
    struct IncomingFragments {
        std::map<std::uint16_t, std::unique_ptr<NetPacket>> Parts;
        int TotalSize = 0;
        std::uint16_t FragmentsTotal = 0;
        std::uint8_t ChannelId = 0;
        double LastArrivalMs = 0;
    };

    // Creates an outgoing connection in Connecting with its connect request built. The manager
    // sends the first request (SendConnectRequest) once the peer is in its table, so an answer
    // that comes back at once finds the peer.
    static std::shared_ptr<NetPeer> Connect(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId,
                                            std::uint8_t connectionNumber,
                                            std::span<const std::uint8_t> connectionData);
    NetPeer(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId);

    // --- called by the manager's threads ---
    void SendConnectRequest();
    bool ProcessConnectAccept(const NetConnectAcceptPacket& accept);
    DisconnectResult ProcessDisconnect(const NetPacket& packet);
    ShutdownResult Shutdown(std::span<const std::uint8_t> data, bool force);
    ConnectRequestResult ProcessConnectRequest(const NetConnectRequestPacket& request);
    void ProcessPacket(std::unique_ptr<NetPacket> packet);
    void Update(float elapsedMs);
    void ResetMtu();

    void ProcessMerged(std::unique_ptr<NetPacket> packet);
    void ProcessChanneled(std::unique_ptr<NetPacket> packet);
    void ProcessPing(const NetPacket& packet);
    void ProcessPong(const NetPacket& packet);
    void ProcessMtuPacket(std::unique_ptr<NetPacket> packet);
    void UpdatePing(float elapsedMs);
    void UpdateMtuLogic(float elapsedMs);
    void UpdateRoundTripTime(int rttMs);
    void SetMtu(int step);
    void UpdateChannels();
    void SendUnreliableQueue();

    // --- used by the channels ---
    BaseChannel* CreateChannel(std::uint8_t index);
    void AddToChannelSendQueue(BaseChannel& channel);
    NetPacketPool& Pool();
    // Sends a datagram in this tick's merged datagram (or alone when it is large); logic thread.
    void SendUserData(NetPacket& packet);
    void SendMerged();
    // A reliable payload due for delivery: a whole one raises its event, a fragment waits for its group.
    void AddReliablePacket(Protocol::DeliveryMethod method, std::unique_ptr<NetPacket> packet);
    // An acknowledged reliable packet: its tags go back to the application, the packet to the pool.
    void RecycleAndDeliver(std::unique_ptr<NetPacket> packet);
    void RaiseReceive(std::unique_ptr<NetPacket> packet, Protocol::DeliveryMethod method, std::uint8_t channelNumber,
                      int headerSize);
    void CountLoss(std::int64_t packets);
    // Channel time stamps come from the manager's clock, in 100-nanosecond ticks.
    std::int64_t NowTicks() const;
    std::int64_t ResendDelayTicks() const;

    void DropFragmentGroup(std::uint16_t id);
    void ExpireFragmentGroups(double nowMs);

    NetManagerBase& m_manager;
    const Platform::IPEndPoint m_endPoint;
    const std::vector<std::uint8_t> m_nativeAddress;
    const int m_peerId;
    std::atomic<int> m_remoteConnectionId{0};
    std::atomic<std::uint8_t> m_connectionNum{0};
    std::int64_t m_connectStamp = 0; // UTC ticks, a wire field only
    std::atomic<PeerState> m_state{PeerState::Connecting};

    std::atomic<float> m_silenceMs{0};
    // Logic thread only.
    float m_requestTimerMs = 0;
    float m_closeResendTimerMs = 0;
    float m_closingMs = 0;
    int m_requestResends = 0;

    std::unique_ptr<NetPacket> m_requestDatagram; // fixed once built
    std::mutex m_shutdownLock;                    // serializes Shutdown, the accept and changes out of Closing
    std::unique_ptr<NetPacket> m_closeDatagram;   // written once, before the state becomes Closing

    // Pings and round trips. The ping datagram and its timers are the logic thread's, the pong
    // datagram the receive thread's; the round-trip figures are under their lock.
    NetPacket m_pingDatagram;
    NetPacket m_pongDatagram;
    float m_pingTimerMs = 0;
    float m_rttWindowTimerMs = 0;
    std::mutex m_rttLock;
    bool m_pingOutstanding = false;
    double m_pingSentAtMs = 0;
    int m_rttSum = 0;
    int m_rttSamples = 0;
    std::atomic<int> m_meanRttMs{0};
    std::atomic<std::int64_t> m_clockOffsetTicks{0}; // the remote clock's lead over ours
    std::atomic<float> m_retryDelayMs{27};

    // MTU: read by every thread, changed under the MTU lock.
    std::mutex m_mtuLock;
    std::atomic<int> m_mtu{0};
    int m_mtuStep = 0;
    std::atomic<bool> m_mtuSettled{true};
    float m_mtuProbeTimerMs = 0;
    int m_mtuProbeMisses = 0;

    // Channels, created on first use, and those with work for the logic thread.
    std::vector<std::atomic<BaseChannel*>> m_channels;
    std::mutex m_channelQueueLock;
    std::deque<BaseChannel*> m_channelSendQueue;

    // Unreliable payloads of the application, swapped out by the logic thread.
    std::mutex m_unreliableLock;
    std::vector<std::unique_ptr<NetPacket>> m_unreliableQueue;
    std::vector<std::unique_ptr<NetPacket>> m_unreliableSending;

    // This tick's merged datagram; logic thread only.
    NetPacket m_mergeBuffer;
    int m_mergeUsed = 0;
    int m_mergedDatagrams = 0;

    std::atomic<int> m_fragmentCounter{0};
    // Reassembly and delivery counts of fragments; receive thread only (the byte count is read
    // by anyone).
    std::unordered_map<std::uint16_t, IncomingFragments> m_pendingFragments;
    std::atomic<std::int64_t> m_fragmentBytes{0};
    std::unordered_map<std::uint16_t, std::uint16_t> m_deliveredFragmentCounts;
};

} // namespace Kestrelmoor::Net
