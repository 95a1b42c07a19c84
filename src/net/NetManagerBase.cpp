/*
 * Runs a UDP transport endpoint on two threads: the receive thread reads datagrams, checks them
 * and routes them to peers or events, while the logic thread updates peers by elapsed time and
 * expires old requests. Raised events wait for PollEvents or, when the settings ask for it, are
 * delivered at once on the raising thread; afterwards they are recycled or held until the
 * application returns the reader. Start must succeed before Connect may be called, and Stop joins
 * both threads before it closes the sockets.
 */
#include "net/NetManagerBase.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>

#include "core/Errors.hpp"
#include "net/NetConnectAcceptPacket.hpp"
#include "net/NetConnectRequestPacket.hpp"
#include "net/NetConstants.hpp"
#include "core/Log.hpp"
#include "net/NetPeer.hpp"
#include "net/NetUtils.hpp"
#include "platform/HostResolver.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Net {

using Platform::AddressFamily;
using Platform::IpAddress;
using Platform::IPEndPoint;
using Platform::SocketError;
using Platform::SocketResult;
using Platform::UdpSocket;

namespace {

constexpr int SocketTimeoutMs = 500;
constexpr int SocketBufferSize = 1024 * 1024;
constexpr int Ipv4TimeToLive = 255;

// Decides whether a delivered event can be held: without a packet the reader has nothing to keep,
// so the event is recycled at once.
bool CarriesPacketData(const NetEvent& event)
{
    return event.Packet != nullptr;
}

} // namespace

// A null clock is replaced by the platform's monotonic one, so the rest of the class uses m_clock
// without checking it.
NetManagerBase::NetManagerBase(std::shared_ptr<const Platform::IMonotonicClock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<Platform::MonotonicClock>())
{}

// A derived class has to stop the manager in its own destructor, because a ProcessEvent call made
// from here on no longer reaches its override.
NetManagerBase::~NetManagerBase()
{
    Stop(false);
}

// --- start, bind, stop ---

bool NetManagerBase::Start(const NetSettings& settings)
{
    // Port 0 lets the system choose a free port, which is read back into m_localPort after the
    // bind.
    return Start(settings, IpAddress::Any(AddressFamily::IPv4), IpAddress::Any(AddressFamily::IPv6), 0);
}

// Returns false when the manager already runs or the IPv4 socket cannot be opened or bound; an
// IPv6 failure is tolerated. After the receive thread has ended on a not-connected socket,
// m_running is still true, and m_notConnected is what allows the restart.
bool NetManagerBase::Start(const NetSettings& settings, const IpAddress& ipv4, const IpAddress& ipv6,
                           std::uint16_t port)
{
    settings.CheckChannelsCount();
    if (m_running.load() && !m_notConnected.load())
        return false;
    if (m_running.load()) {
        // The receive thread ended on a not-connected socket: close what is left before binding anew.
        m_running = false;
        JoinThreads();
        m_socket4.Close();
        m_socket6.Close();
    }
    m_notConnected = false;
    // Stored before the sockets open, because BindSocket and both threads read m_settings.
    m_settings = settings;
    m_pool.SetLimit(m_settings.PacketPoolLimit);

    SocketResult error;
    m_socket4 = UdpSocket::Open(AddressFamily::IPv4, error);
    if (!error.Ok()) {
        Core::LogVerbatimLine("[B]Bind exception: " + error.Message() + ", errorCode: " + std::to_string(error.Code));
        return false;
    }
    if (!BindSocket(m_socket4, IPEndPoint::FromAddress(ipv4, port))) {
        m_socket4.Close();
        return false;
    }
    // Read back from the socket because the requested port may be 0; the IPv6 socket then asks for
    // the same number.
    m_localPort = m_socket4.LocalPort();

    if (m_settings.UseIPv6 && Platform::HostResolver::SupportsIPv6()) {
        m_socket6 = UdpSocket::Open(AddressFamily::IPv6, error);
        // Either failure leaves the IPv6 socket closed, which Connect, SendRaw and ReceiveLogic
        // all read as IPv4 only.
        if (!error.Ok() || !BindSocket(m_socket6, IPEndPoint::FromAddress(ipv6, m_localPort)))
            m_socket6.Close();
    }

    {
        // Timers start from now, whichever pass comes first.
        std::lock_guard guard(m_logicLock);
        m_lastPassMs = m_clock->NowMilliseconds();
    }
    // Set before the threads start, because both loops run only while it is true.
    m_running = true;
    const std::string receiveName = "ReceiveThread(" + std::to_string(m_localPort) + ")";
    m_receiveThread = std::thread([this, receiveName] {
        Platform::SetCurrentThreadName(receiveName);
        ReceiveLogic();
    });
    // Assigning to a std::thread that is still joinable would terminate the process, so an
    // existing logic thread is kept.
    if (!m_logicThread.joinable()) {
        m_logicThread = std::thread([this] {
            Platform::SetCurrentThreadName("LogicThread");
            UpdateLogic();
        });
    }
    return true;
}

// Sets the options on an open socket and binds it. On failure it returns false and leaves closing
// the socket to the caller.
bool NetManagerBase::BindSocket(UdpSocket& socket, const IPEndPoint& endPoint)
{
    // Option failures other than the two logged ones do not stop the bind.
    socket.SetReceiveTimeout(SocketTimeoutMs);
    socket.SetSendTimeout(SocketTimeoutMs);
    socket.SetReceiveBufferSize(SocketBufferSize);
    socket.SetSendBufferSize(SocketBufferSize);
    // Address reuse affects the bind itself, so it has to be set before it.
    socket.SetReuseAddress(m_settings.ShareAddress);
    socket.SetDontRoute(m_settings.NoRouting);
    const bool ipv6 = socket.Family() == AddressFamily::IPv6;
    if (!ipv6) {
        socket.SetTimeToLive(Ipv4TimeToLive);
        if (const auto r = socket.SetBroadcast(true); !r.Ok())
            Core::LogVerbatimLine("[B]Broadcast error: " + std::to_string(r.Code));
        if (const auto r = socket.SetDontFragment(true); !r.Ok())
            Core::LogVerbatimLine("[B]DontFragment error: " + std::to_string(r.Code));
    } else {
        // Dual mode first, so IPv4-mapped traffic reaches this socket too where the port is free.
        socket.SetIPv6Only(false);
    }
    SocketResult r = socket.Bind(endPoint);
    // Only an address in use earns a second try; other errors go straight to the checks below.
    if (!r.Ok() && ipv6 && r.Error == SocketError::AddressInUse) {
        // The IPv4 socket holds the port: bind the IPv6 side alone.
        socket.SetIPv6Only(true);
        r = socket.Bind(endPoint);
    }
    if (!r.Ok()) {
        if (r.Error == SocketError::AddressFamilyNotSupported && ipv6)
            return false; // no IPv6 here: the manager runs on IPv4 alone
        Core::LogVerbatimLine("[B]Bind exception: " + r.Message() + ", errorCode: " + std::to_string(r.Code));
        return false;
    }
    if (ipv6)
        socket.JoinAllNodesMulticast();
    return true;
}

// Peers are shut down while m_running is still true, because SendRaw sends nothing once it is
// false and the disconnect messages would be lost. The results of Shutdown are not passed to
// ReportShutdown, so stopping raises no disconnect events of its own here.
void NetManagerBase::Stop(bool sendDisconnectMessages)
{
    if (!m_running.load() && !m_receiveThread.joinable() && !m_logicThread.joinable())
        return;
    // A snapshot, shut down outside the table's lock: a failing send may look the peer up again.
    for (const auto& peer : m_peers.Snapshot())
        peer->Shutdown({}, !sendDisconnectMessages);
    m_running = false;
    JoinThreads();
    m_socket4.Close();
    m_socket6.Close();
    m_localPort = 0;
    m_notConnected = false;

    m_peers.Clear();
    // Reset directly, since the shutdowns above did not go through ReportShutdown, which lowers
    // the count peer by peer.
    m_connectedPeersCount = 0;
    {
        std::lock_guard guard(m_requestsLock);
        m_requests.clear();
    }
    // Events still waiting are dropped without delivery; recycling them returns their packets to
    // the pool.
    for (auto& event : m_events.DetachAll())
        RecycleEvent(std::move(event));
}

// The caller clears m_running first, otherwise the joins would wait for loops that do not end. A
// call made on one of the two threads skips that thread, since a thread cannot join itself.
void NetManagerBase::JoinThreads()
{
    if (m_receiveThread.joinable() && m_receiveThread.get_id() != std::this_thread::get_id())
        m_receiveThread.join();
    {
        // Setting the flag under the lock keeps the wake-up from falling between the logic
        // thread's check of the flag and its sleep, where it would be lost.
        std::lock_guard guard(m_wakeLock);
        m_wakeSet = true;
    }
    m_wakeSignal.notify_all();
    // The logic thread sends; it ends before the sockets close so no send meets a closed socket.
    if (m_logicThread.joinable() && m_logicThread.get_id() != std::this_thread::get_id())
        m_logicThread.join();
}

// --- connect, poll, disconnect ---

std::shared_ptr<NetPeer> NetManagerBase::Connect(std::string_view host, std::uint16_t port,
                                                 const Protocol::NetDataWriter& connectionData)
{
    IPEndPoint target;
    // An ArgumentError from the lookup is reported as an event without a peer and a null return;
    // other exceptions pass on to the caller.
    try {
        target = IPEndPoint::FromAddress(NetUtils::ResolveAddress(host), port);
    } catch (const Core::ArgumentError&) {
        RaisePeerDisconnected(nullptr, DisconnectReason::UnknownHost, 0);
        return nullptr;
    }
    return Connect(target, connectionData.Data());
}

// Returns the existing peer when one is already connecting or connected, and otherwise replaces an
// ended one. It throws when the manager is not running.
std::shared_ptr<NetPeer> NetManagerBase::Connect(const IPEndPoint& target, std::span<const std::uint8_t> connectionData)
{
    if (!m_running.load())
        throw Core::InvalidOperationError("Client is not running");
    if (target.IsIPv6 && !m_socket6.IsOpen()) {
        // No socket can reach the target: report the failure now instead of retrying in vain.
        RaisePeerDisconnected(nullptr, DisconnectReason::ConnectionFailed, 0);
        return nullptr;
    }
    // Held to the end of the method, so two Connect calls cannot both find the target free and
    // each add a peer for it.
    std::lock_guard requestsGuard(m_requestsLock);
    // An unanswered incoming request from the target gives way to our own attempt; this side never
    // accepts requests, so keeping it would only block the connection.
    m_requests.erase(target);

    std::uint8_t connectionNumber = 0;
    if (auto old = m_peers.TryGet(target)) {
        const PeerState state = old->State();
        if (state == PeerState::Connecting || state == PeerState::Connected)
            return old;
        // The new attempt takes the old number plus one, modulo 4: 1 gives 2, and 3 wraps to 0. A
        // target without an old peer starts at 0.
        connectionNumber = static_cast<std::uint8_t>((old->ConnectionNum() + 1) % NetConstants::MaxConnectionNumber);
        m_peers.Remove(old);
    }
    auto peer = NetPeer::Connect(*this, target, m_peers.GetNextPeerId(), connectionNumber, connectionData);
    // The peer enters the table before its request goes out, so that a quick answer on the receive
    // thread finds it.
    m_peers.Add(peer);
    peer->SendConnectRequest();
    return peer;
}

// Handlers run on the calling thread. The queue is detached first, so they run without its lock,
// and events they queue wait for the next poll. With DeliverEventsImmediately set nothing is
// queued, so there is nothing to do.
void NetManagerBase::PollEvents()
{
    if (m_settings.DeliverEventsImmediately)
        return;
    for (auto& event : m_events.DetachAll())
        DeliverEvent(std::move(event));
}

// The second argument of Shutdown is the inverse of Stop's sendDisconnectMessages: false here asks
// for the message to be sent, while the true in DisconnectPeerForce suppresses it.
void NetManagerBase::DisconnectAll(std::span<const std::uint8_t> data)
{
    for (const auto& peer : m_peers.Snapshot())
        ReportShutdown(peer, peer->Shutdown(data, false), DisconnectReason::DisconnectPeerCalled, 0);
}

void NetManagerBase::DisconnectPeerForce(const std::shared_ptr<NetPeer>& peer, DisconnectReason reason, int socketError)
{
    ReportShutdown(peer, peer->Shutdown({}, true), reason, socketError);
}

// Turns the result of a shutdown into at most one event. On Unchanged the packet just returns to
// the pool and nothing is reported. Only WasConnected lowers the count that RaisePeerConnected
// raised, so an attempt that never connected leaves it alone.
void NetManagerBase::ReportShutdown(const std::shared_ptr<NetPeer>& peer, ShutdownResult result,
                                    DisconnectReason reason, int socketError, std::unique_ptr<NetPacket> packet)
{
    if (result == ShutdownResult::Unchanged) {
        m_pool.Recycle(std::move(packet));
        return;
    }
    if (result == ShutdownResult::WasConnected)
        m_connectedPeersCount.fetch_sub(1);
    RaisePeerDisconnected(peer, reason, socketError, std::move(packet));
}

// --- events ---

void NetManagerBase::QueueEvent(std::unique_ptr<NetEvent> event, bool immediately)
{
    // The reader starts behind the packet's header, so handlers read the payload alone. Binding
    // comes first because after Push another thread may take the event.
    if (event->Packet)
        event->Reader.Bind(*event->Packet, event->Packet->HeaderSize());
    if (immediately) {
        DeliverEvent(std::move(event));
        return;
    }
    m_events.Push(std::move(event));
}

// The count rises before the event goes out, so it already includes this peer when the handlers
// run.
void NetManagerBase::RaisePeerConnected(const std::shared_ptr<NetPeer>& peer)
{
    m_connectedPeersCount.fetch_add(1);
    auto event = m_events.Take(*this, NetEventKind::PeerConnected);
    event->Peer = peer;
    event->RemoteEndPoint = peer->EndPoint();
    QueueEvent(std::move(event), m_settings.DeliverEventsImmediately);
}

// The peer is null when an attempt failed before a peer was made, and the end point then keeps its
// cleared value. A packet passed in belongs to the event from here on.
void NetManagerBase::RaisePeerDisconnected(const std::shared_ptr<NetPeer>& peer, DisconnectReason reason,
                                           int socketError, std::unique_ptr<NetPacket> packet)
{
    auto event = m_events.Take(*this, NetEventKind::PeerDisconnected);
    event->Peer = peer;
    if (peer)
        event->RemoteEndPoint = peer->EndPoint();
    event->Reason = reason;
    event->ErrorCode = socketError;
    event->Packet = std::move(packet);
    QueueEvent(std::move(event), m_settings.DeliverEventsImmediately);
}

void NetManagerBase::RaiseLatency(const std::shared_ptr<NetPeer>& peer, int latencyMs)
{
    auto event = m_events.Take(*this, NetEventKind::LatencyUpdate);
    event->Peer = peer;
    event->RemoteEndPoint = peer->EndPoint();
    event->Latency = latencyMs;
    QueueEvent(std::move(event), m_settings.DeliverEventsImmediately);
}

void NetManagerBase::RaiseTagDelivered(const std::shared_ptr<NetPeer>& peer, DeliveryTag tag)
{
    auto event = m_events.Take(*this, NetEventKind::TagDelivered);
    event->Peer = peer;
    event->RemoteEndPoint = peer->EndPoint();
    event->Tag = std::move(tag);
    // Either setting is enough to bypass the queue, so delivery notices can be immediate while
    // other events wait for PollEvents.
    QueueEvent(std::move(event), m_settings.DeliverEventsImmediately || m_settings.DeliverDeliveryImmediately);
}

void NetManagerBase::CreateReceiveEvent(std::unique_ptr<NetPacket> packet, DeliveryMethod method,
                                        std::uint8_t channelNumber, int headerSize,
                                        const std::shared_ptr<NetPeer>& peer)
{
    // The reader is bound here and not through QueueEvent, because the payload offset is the
    // caller's headerSize, which may differ from the packet's own HeaderSize. The packet must not
    // be null, as it is dereferenced unchecked.
    auto event = m_events.Take(*this, NetEventKind::PayloadReceived);
    event->Peer = peer;
    event->RemoteEndPoint = peer->EndPoint();
    event->Method = method;
    event->ChannelNumber = channelNumber;
    event->Packet = std::move(packet);
    event->Reader.Bind(*event->Packet, headerSize);
    const bool immediately = m_settings.DeliverEventsImmediately || m_settings.DeliverReceiveImmediately;
    if (immediately) {
        DeliverEvent(std::move(event));
        return;
    }
    m_events.Push(std::move(event));
}

// Runs the handlers, then settles who owns the event. With RecycleAfterDelivery set it is recycled
// here, so a handler must not use the reader after it returns.
void NetManagerBase::DeliverEvent(std::unique_ptr<NetEvent> event)
{
    const bool packetData = CarriesPacketData(*event);
    ProcessEvent(*event);
    if (packetData && !m_settings.RecycleAfterDelivery) {
        // The application owns the reader now and recycles it through NetPacketReader::Recycle.
        m_events.Hold(std::move(event));
        return;
    }
    RecycleEvent(std::move(event));
}

// The order matters: the reader is cleared before its packet returns to the pool, and the event is
// cleared before it joins the free list, so Take hands out only blank events.
void NetManagerBase::RecycleEvent(std::unique_ptr<NetEvent> event)
{
    event->Reader.Clear();
    m_pool.Recycle(std::move(event->Packet));
    event->Clear();
    m_events.Free(std::move(event));
}

void NetManagerBase::RecycleHeldEvent(NetEvent& event)
{
    // Nothing when it was not handed to the application, or was recycled already.
    if (auto owned = m_events.Release(event))
        RecycleEvent(std::move(owned));
}

// --- sending ---

int NetManagerBase::SendRaw(std::span<const std::uint8_t> bytes, const IPEndPoint& to)
{
    // The result is the number of bytes sent; 0 when nothing went out but the caller may carry on,
    // as when stopped, without an IPv6 socket, interrupted, out of buffer space or too long; and
    // -1 for a failure that was logged or raised as an event.
    if (!m_running.load())
        return 0;
    const UdpSocket* socket = &m_socket4;
    if (to.IsIPv6) {
        if (!m_socket6.IsOpen())
            return 0;
        socket = &m_socket6;
    }
    const SocketResult r = socket->SendTo(bytes, to);
    if (r.Ok()) {
        if (m_settings.CollectStatistics)
            Statistics.AddSent(static_cast<std::int64_t>(bytes.size()));
        return r.Bytes;
    }
    switch (r.Error) {
    case SocketError::Interrupted:
    case SocketError::NoBufferSpace:
    case SocketError::MessageTooLong: return 0;
    case SocketError::NetworkUnreachable:
    case SocketError::HostUnreachable: {
        // Dropping the peer depends on the setting, but the socket failure below is raised either
        // way, after any disconnect event.
        if (m_settings.DropPeerOnUnreachable) {
            if (auto peer = m_peers.TryGet(to))
                DisconnectPeerForce(peer,
                                    r.Error == SocketError::HostUnreachable ? DisconnectReason::HostUnreachable
                                                                            : DisconnectReason::NetworkUnreachable,
                                    r.Code);
        }
        RaiseSocketFailure(to, r.Code);
        return -1;
    }
    case SocketError::Shutdown: RaiseSocketFailure(to, r.Code); return -1;
    default: Core::LogVerbatimLine("[S] " + r.Message()); return -1;
    }
}

void NetManagerBase::RaiseSocketFailure(const IPEndPoint& endPoint, int code)
{
    auto event = m_events.Take(*this, NetEventKind::SocketFailure);
    event->RemoteEndPoint = endPoint;
    event->ErrorCode = code;
    QueueEvent(std::move(event), m_settings.DeliverEventsImmediately);
}

// The whole datagram is the property byte. For PeerNotFound this makes the one-byte form that
// HandleMessageReceived answers with a notice.
void NetManagerBase::SendSimple(PacketProperty property, const IPEndPoint& to)
{
    const std::uint8_t byte = static_cast<std::uint8_t>(property);
    SendRaw({&byte, 1}, to);
}

// --- receive thread ---

void NetManagerBase::ReceiveLogic()
{
    // The loop ends when m_running is cleared or a socket error is fatal. Waits are bounded by
    // ReceivePollMicroseconds, so a stop is noticed without traffic. The try block sits inside the
    // loop, so a standard exception from parsing or from a handler is logged and receiving goes
    // on.
    while (m_running.load()) {
        try {
            if (!m_socket6.IsOpen()) {
                // Data that is already waiting is read without a wait call first.
                bool ready = m_socket4.Available() > 0;
                if (!ready) {
                    bool unused = false;
                    const SocketResult r =
                        UdpSocket::WaitReadable(&m_socket4, nullptr, m_settings.ReceivePollMicroseconds, ready, unused);
                    if (!r.Ok() && ProcessError(r))
                        return;
                }
                if (ready && !ReceiveFrom(m_socket4))
                    return;
                continue;
            }
            bool ready4 = false;
            bool ready6 = false;
            const SocketResult r =
                UdpSocket::WaitReadable(&m_socket4, &m_socket6, m_settings.ReceivePollMicroseconds, ready4, ready6);
            if (!r.Ok()) {
                if (ProcessError(r))
                    return;
                continue;
            }
            // Drain what is waiting on both sockets before waiting again.
            while (m_running.load() && (ready4 || ready6)) {
                if (ready4 && !ReceiveFrom(m_socket4))
                    return;
                if (ready6 && !ReceiveFrom(m_socket6))
                    return;
                // Asking again after one read per ready socket makes the two take turns, so a busy
                // one cannot starve the other.
                ready4 = m_socket4.Available() > 0;
                ready6 = m_socket6.Available() > 0;
            }
        } catch (const std::exception& e) {
            Core::LogVerbatimLine(std::string("[NM] SocketReceiveThread error: ") + e.what());
        }
    }
}

// Reads one datagram into a pooled packet. False means that the receive loop must end; after a
// tolerated error or an empty datagram the packet goes back to the pool and the result is true.
bool NetManagerBase::ReceiveFrom(const UdpSocket& socket)
{
    auto packet = m_pool.Get(NetConstants::MaxPacketSize);
    IPEndPoint from;
    const SocketResult r = socket.ReceiveFrom({packet->RawData.data(), static_cast<std::size_t>(packet->Size)}, from);
    if (!r.Ok()) {
        m_pool.Recycle(std::move(packet));
        return !ProcessError(r);
    }
    if (r.Bytes <= 0) {
        m_pool.Recycle(std::move(packet));
        return true;
    }
    // Size drops from the buffer's 1432 to the length received, so after a 20-byte datagram it is
    // 20 and bytes left from the packet's earlier use do not count.
    packet->Size = r.Bytes;
    HandleMessageReceived(std::move(packet), from);
    return true;
}

// True tells the receive thread to end, false to read on. NotConnected also sets m_notConnected,
// which lets a later Start replace the sockets.
bool NetManagerBase::ProcessError(const SocketResult& error)
{
    switch (error.Error) {
    case SocketError::WouldBlock:
    case SocketError::MessageTooLong:
    // On UDP these two can report the fate of a datagram sent earlier, not a broken local socket,
    // so receiving goes on.
    case SocketError::NetworkReset:
    case SocketError::ConnectionReset:
    case SocketError::TimedOut: return false;
    case SocketError::NotConnected: m_notConnected = true; return true;
    case SocketError::Aborted:
    case SocketError::NotSocket: return true;
    case SocketError::Interrupted:
        // A signal interrupted the wait; unlike a cancelled blocking call this is no reason to stop.
        return false;
    default: {
        Core::LogVerbatimLine("[R]Error code: " + std::to_string(error.Code) + " - " + error.Message());
        // A failed receive has no known sender, so the end point is left empty.
        RaiseSocketFailure({}, error.Code);
        return false;
    }
    }
}

// Owns the packet and passes it on once on each path: to the pool, an event or a peer. The first
// switch settles what needs no peer; the second runs after the sender's address has been looked
// up.
void NetManagerBase::HandleMessageReceived(std::unique_ptr<NetPacket> packet, const IPEndPoint& from)
{
    // Counted ahead of Verify, so datagrams that fail it are part of the manager's totals, though
    // not of a peer's.
    if (m_settings.CollectStatistics)
        Statistics.AddReceived(packet->Size);
    if (!packet->Verify()) {
        Core::LogVerbatimLine("[NM] DataReceived: bad!");
        m_pool.Recycle(std::move(packet));
        return;
    }
    switch (packet->Property()) {
    case PacketProperty::ConnectRequest:
        // A foreign protocol id is answered and dropped before the peer lookup, so it cannot
        // disturb an existing connection with that address.
        if (NetConnectRequestPacket::GetProtocolId(*packet) != NetConstants::ProtocolId) {
            SendSimple(PacketProperty::InvalidProtocol, from);
            m_pool.Recycle(std::move(packet));
            return;
        }
        break;
    case PacketProperty::UnconnectedMessage:
    case PacketProperty::Broadcast: {
        const bool broadcast = packet->Property() == PacketProperty::Broadcast;
        // With the matching setting off, the message is dropped without an answer.
        if (broadcast ? m_settings.AcceptBroadcast : m_settings.AcceptUnconnected) {
            auto event =
                m_events.Take(*this, broadcast ? NetEventKind::BroadcastPayload : NetEventKind::UnconnectedPayload);
            event->RemoteEndPoint = from;
            event->Packet = std::move(packet);
            QueueEvent(std::move(event), m_settings.DeliverEventsImmediately);
            return;
        }
        m_pool.Recycle(std::move(packet));
        return;
    }
    case PacketProperty::NatMessage:
        // No address-introduction module in this client.
        m_pool.Recycle(std::move(packet));
        return;
    default: break;
    }

    const std::shared_ptr<NetPeer> peer = m_peers.TryGet(from);
    if (peer && m_settings.CollectStatistics)
        peer->Statistics.AddReceived(packet->Size);

    switch (packet->Property()) {
    case PacketProperty::ConnectRequest:
        if (auto request = NetConnectRequestPacket::FromData(*packet))
            ProcessConnectRequest(from, peer, std::move(*request));
        m_pool.Recycle(std::move(packet));
        return;
    case PacketProperty::ConnectAccept:
        if (peer) {
            // The connected event depends on the peer taking the accept; one that does not parse
            // or that the peer refuses is dropped silently.
            if (auto accept = NetConnectAcceptPacket::FromData(*packet); accept && peer->ProcessConnectAccept(*accept))
                RaisePeerConnected(peer);
        }
        m_pool.Recycle(std::move(packet));
        return;
    case PacketProperty::Disconnect: {
        // The disconnect is confirmed even without a peer, which covers a repeat that arrives
        // after the peer has left the table.
        if (!peer) {
            m_pool.Recycle(std::move(packet));
            SendSimple(PacketProperty::ShutdownOk, from);
            return;
        }
        const DisconnectResult result = peer->ProcessDisconnect(*packet);
        if (result == DisconnectResult::Ignore) {
            m_pool.Recycle(std::move(packet));
            return;
        }
        // The packet moves into the event, so handlers can read the data the remote sent along
        // with its disconnect. If ReportShutdown finds nothing changed, it recycles the packet
        // instead.
        ReportShutdown(peer, peer->Shutdown({}, true),
                       result == DisconnectResult::WasConnected ? DisconnectReason::RemoteConnectionClose
                                                                : DisconnectReason::ConnectionRejected,
                       0, std::move(packet));
        SendSimple(PacketProperty::ShutdownOk, from);
        return;
    }
    case PacketProperty::PeerNotFound:
        // Size tells the forms apart. One byte means the remote does not know this connection and
        // is sent its identity; two bytes with a second byte of 1 end the peer. A peer that is not
        // connected ignores both.
        if (peer) {
            if (peer->State() == PeerState::Connected) {
                if (packet->Size == 1) {
                    // The remote lost our connection: tell it who we are.
                    peer->ResetMtu();
                    const auto notice = NetConnectAcceptPacket::MakeNetworkChanged(
                        peer->ConnectStamp(), peer->ConnectionNum(), peer->RemoteConnectionId());
                    SendRaw(notice->Bytes(), from);
                } else if (packet->Size == 2 && packet->RawData[1] == 1) {
                    DisconnectPeerForce(peer, DisconnectReason::PeerNotFound, 0);
                }
            }
        } else if (packet->Size == NetConnectAcceptPacket::Size) {
            // An address-changed notice from an endpoint we have no connection with: this client
            // does not follow moved peers, so it says the connection is gone. Other forms get no
            // answer, so two sides without a connection cannot bounce notices forever.
            if (auto notice = NetConnectAcceptPacket::FromData(*packet); notice && notice->PeerNetworkChanged) {
                // The trailing 1 makes the two-byte form tested above, so a remote running this
                // logic drops its peer instead of sending another notice.
                const std::uint8_t reply[2] = {static_cast<std::uint8_t>(PacketProperty::PeerNotFound), 1};
                SendRaw(reply, from);
            }
        }
        m_pool.Recycle(std::move(packet));
        return;
    case PacketProperty::InvalidProtocol:
        // Only an attempt that is still connecting can be ended this way; an established peer
        // ignores the message.
        if (peer && peer->State() == PeerState::Connecting)
            DisconnectPeerForce(peer, DisconnectReason::InvalidProtocol, 0);
        m_pool.Recycle(std::move(packet));
        return;
    default:
        // The peer takes over the packet here, so it is not recycled on this path.
        if (peer) {
            peer->ProcessPacket(std::move(packet));
            return;
        }
        m_pool.Recycle(std::move(packet));
        SendSimple(PacketProperty::PeerNotFound, from);
        return;
    }
}

// Settles any clash with an existing peer, then stores the request once per sender and raises an
// event only for a new one. Unless the peer says Ignore, it leaves the table before the request is
// stored.
void NetManagerBase::ProcessConnectRequest(const IPEndPoint& from, const std::shared_ptr<NetPeer>& peer,
                                           NetConnectRequestPacket request)
{
    if (peer) {
        const ConnectRequestResult result = peer->ProcessConnectRequest(request);
        switch (result) {
        case ConnectRequestResult::Ignore: return;
        case ConnectRequestResult::OtherSideWins:
            DisconnectPeerForce(peer, DisconnectReason::PeerToPeerConnection, 0);
            break;
        case ConnectRequestResult::Reconnect: DisconnectPeerForce(peer, DisconnectReason::Reconnect, 0); break;
        case ConnectRequestResult::NewConnection: break;
        }
        m_peers.Remove(peer);
        // The request takes the old peer's number plus one, modulo 4, so an old 3 gives 0. When
        // the other side wins, it keeps the number it came with.
        if (result != ConnectRequestResult::OtherSideWins)
            request.ConnectionNumber =
                static_cast<std::uint8_t>((peer->ConnectionNum() + 1) % NetConstants::MaxConnectionNumber);
    }
    ConnectionRequest stored{from, std::move(request)};
    {
        std::lock_guard guard(m_requestsLock);
        const double now = m_clock->NowMilliseconds();
        // A repeat from the same sender only updates the stored request. It raises no second
        // event, and ArrivedMs stays as it was, so resending does not put off the expiry.
        if (auto it = m_requests.find(from); it != m_requests.end()) {
            it->second.Request.UpdateRequest(stored.Request);
            return;
        }
        // This side never accepts requests: they are kept only for a while and only so many, so
        // a flood of (spoofed) requests cannot grow the table.
        if (m_requests.size() >= MaxPendingRequests) {
            // Old entries are cleared first to make room; if the table is still full, the new
            // request is dropped without an event.
            ExpireRequests(now);
            if (m_requests.size() >= MaxPendingRequests)
                return;
        }
        // The table gets a copy, because the original moves into the event below.
        m_requests.emplace(from, PendingRequest{stored, now});
    }
    // Raised after m_requestsLock is released, so a handler that runs at once can call Connect,
    // which takes that lock itself.
    auto event = m_events.Take(*this, NetEventKind::IncomingRequest);
    event->RemoteEndPoint = from;
    event->Request = std::move(stored);
    QueueEvent(std::move(event), m_settings.DeliverEventsImmediately);
}

// --- logic thread ---

void NetManagerBase::ExpireRequests(double nowMs)
{
    // The caller must hold m_requestsLock. With a timeout of 5000, a request that arrived at 1000
    // is kept at 6000 and removed at 6001.
    std::erase_if(m_requests, [&](const auto& entry) {
        return nowMs - entry.second.ArrivedMs > static_cast<double>(m_settings.SilenceTimeoutMs);
    });
}

// Keeps the starts of passes about LogicIntervalMs apart by taking the time spent off the sleep:
// an interval of 15 with 4 spent sleeps 11, and with 15 or more spent the next pass starts without
// a wait.
void NetManagerBase::UpdateLogic()
{
    while (m_running.load()) {
        const double start = m_clock->NowMilliseconds();
        LogicPass();
        const int spent = static_cast<int>(m_clock->NowMilliseconds() - start);
        const int sleep = m_settings.LogicIntervalMs - spent;
        std::unique_lock guard(m_wakeLock);
        if (sleep >= 1)
            m_wakeSignal.wait_for(guard, std::chrono::milliseconds(sleep), [this] { return m_wakeSet; });
        // Cleared under the same lock, so a wake-up that arrives during a pass cuts short one
        // sleep and no more.
        m_wakeSet = false;
    }
}

// Runs one pass on the calling thread; the lock in LogicPass keeps it from overlapping a pass of
// the logic thread.
void NetManagerBase::RunLogicStep()
{
    if (m_running.load())
        LogicPass();
}

void NetManagerBase::LogicPass()
{
    std::lock_guard guard(m_logicLock);
    try {
        const double now = m_clock->NowMilliseconds();
        // A pass on a clock that has not moved still flushes sends, but advances no timer: a
        // deadline must not come closer with the number of passes (the logic thread's and the
        // callers' of RunLogicStep) instead of with time.
        const float elapsed = now > m_lastPassMs ? static_cast<float>(now - m_lastPassMs) : 0.0f;
        // The mark does not go back when the clock does, so no span is counted twice: with a mark
        // of 100, a reading of 90 gives 0, and a later 110 gives 10.
        m_lastPassMs = std::max(m_lastPassMs, now);

        // A snapshot of the list, so Connect and the receive thread may relink it meanwhile.
        std::vector<std::shared_ptr<NetPeer>> removed;
        for (const auto& peer : m_peers.Snapshot()) {
            // A disconnected peer is kept and updated until its silence exceeds the timeout, so
            // late packets from its address still find it in the table.
            if (peer->State() == PeerState::Disconnected &&
                peer->SilenceMs() > static_cast<float>(m_settings.SilenceTimeoutMs))
                removed.push_back(peer);
            else
                peer->Update(elapsed);
        }
        if (!removed.empty())
            m_peers.Remove(removed);
        // Taken after the peers are updated, so no peer update runs under this lock.
        std::lock_guard requestsGuard(m_requestsLock);
        if (!m_requests.empty())
            ExpireRequests(now);
    } catch (const std::exception& e) {
        Core::LogVerbatimLine(std::string("[NM] LogicThread error: ") + e.what());
    }
}

} // namespace Kestrelmoor::Net
