#include "net/NetPeer.hpp"

#include <algorithm>
#include <string>

#include "core/LittleEndian.hpp"
#include "net/NetConstants.hpp"
#include "core/Log.hpp"
#include "net/NetManagerBase.hpp"
#include "net/UtcTicks.hpp"

namespace Kestrelmoor::Net {

using namespace Core::LittleEndian;

namespace {

constexpr float CloseResendIntervalMs = 300;

} // namespace

NetPeer::NetPeer(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId)
    : m_manager(manager), m_endPoint(remote), m_nativeAddress(remote.NativeAddress()), m_peerId(peerId)
{
    ResetMtu();
}

std::shared_ptr<NetPeer> NetPeer::Connect(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId,
                                          std::uint8_t connectionNumber, std::span<const std::uint8_t> connectionData)
{
    std::shared_ptr<NetPeer> peer(new NetPeer(manager, remote, peerId));
    peer->m_connectStamp = UtcNowTicks();
    peer->m_state = PeerState::Connecting;
    peer->m_connectionNum = connectionNumber;
    peer->m_requestDatagram =
        NetConnectRequestPacket::Make(connectionData, peer->m_nativeAddress, peer->m_connectStamp, peerId);
    peer->m_requestDatagram->SetConnectionNumber(connectionNumber);
    return peer;
}

void NetPeer::SendConnectRequest()
{
    m_manager.SendRaw(m_requestDatagram->Bytes(), m_endPoint);
}

void NetPeer::ResetMtu()
{
    m_mtu = m_manager.Settings().FixedMtu > 0 ? m_manager.Settings().FixedMtu : NetConstants::InitialMtu;
}

bool NetPeer::ProcessConnectAccept(const NetConnectAcceptPacket& accept)
{
    if (accept.ConnectionTime != m_connectStamp)
        return false;
    // Under the shutdown lock, so an attempt closed meanwhile on another thread stays closed.
    std::lock_guard guard(m_shutdownLock);
    if (m_state.load() != PeerState::Connecting)
        return false;
    m_connectionNum = accept.ConnectionNumber;
    m_remoteConnectionId = accept.PeerId;
    m_silenceMs = 0;
    m_state = PeerState::Connected;
    return true;
}

DisconnectResult NetPeer::ProcessDisconnect(const NetPacket& packet)
{
    const PeerState state = m_state.load();
    if (state != PeerState::Connected && state != PeerState::Connecting)
        return DisconnectResult::Ignore;
    if (packet.Size < 9 || static_cast<std::int64_t>(ReadU64(packet.RawData.data() + 1)) != m_connectStamp ||
        packet.ConnectionNumber() != m_connectionNum.load())
        return DisconnectResult::Ignore;
    return state == PeerState::Connected ? DisconnectResult::WasConnected : DisconnectResult::WasConnecting;
}

ShutdownResult NetPeer::Shutdown(std::span<const std::uint8_t> data, bool force)
{
    ShutdownResult result = ShutdownResult::Unchanged;
    {
        std::lock_guard guard(m_shutdownLock);
        const PeerState state = m_state.load();
        if (state == PeerState::Disconnected || state == PeerState::Closing)
            return ShutdownResult::Unchanged;
        result = state == PeerState::Connected ? ShutdownResult::WasConnected : ShutdownResult::Closed;
        if (force) {
            m_state = PeerState::Disconnected;
            return result;
        }
        m_silenceMs = 0;
        // Built once per peer: a closing or closed peer never comes back here.
        m_closeDatagram = std::make_unique<NetPacket>(PacketProperty::Disconnect, static_cast<int>(data.size()));
        m_closeDatagram->SetConnectionNumber(m_connectionNum.load());
        WriteU64(m_closeDatagram->RawData.data() + 1, static_cast<std::uint64_t>(m_connectStamp));
        if (m_closeDatagram->Size >= m_mtu.load())
            Core::LogVerbatimLine("[Peer] Disconnect additional data size more than MTU - 8!");
        else
            std::copy(data.begin(), data.end(), m_closeDatagram->RawData.begin() + 9);
        m_state = PeerState::Closing; // publishes the datagram to the logic thread's resends
    }
    // Sent outside the lock: a send error may shut this peer down forced, which takes the lock.
    m_manager.SendRaw(m_closeDatagram->Bytes(), m_endPoint);
    return result;
}

ConnectRequestResult NetPeer::ProcessConnectRequest(const NetConnectRequestPacket& request)
{
    switch (m_state.load()) {
    case PeerState::Connecting:
        if (request.ConnectionTime < m_connectStamp)
            return ConnectRequestResult::OtherSideWins;
        if (request.ConnectionTime == m_connectStamp) {
            // Simultaneous attempts with the same stamp: the addresses decide, last byte first.
            const auto& ours = m_nativeAddress;
            const auto& theirs = request.TargetAddress;
            const std::size_t n = std::min(ours.size(), theirs.size());
            for (std::size_t i = n; i-- > 0;)
                if (ours[i] < theirs[i])
                    return ConnectRequestResult::OtherSideWins;
        }
        return ConnectRequestResult::Ignore;
    case PeerState::Connected:
        // This side never accepts connections, so there is no accept to repeat for an equal stamp.
        return request.ConnectionTime > m_connectStamp ? ConnectRequestResult::Reconnect
                                                       : ConnectRequestResult::Ignore;
    case PeerState::Closing:
    case PeerState::Disconnected:
        return request.ConnectionTime >= m_connectStamp ? ConnectRequestResult::NewConnection
                                                        : ConnectRequestResult::Ignore;
    case PeerState::AddressChanging:
        return ConnectRequestResult::Ignore;
    }
    return ConnectRequestResult::Ignore;
}

void NetPeer::ProcessPacket(std::unique_ptr<NetPacket> packet)
{
    const PeerState state = m_state.load();
    if (state == PeerState::Connecting || state == PeerState::Disconnected) {
        m_manager.Pool().Recycle(std::move(packet));
        return;
    }
    if (packet->Property() == PacketProperty::ShutdownOk) {
        if (state == PeerState::Closing) {
            std::lock_guard guard(m_shutdownLock);
            if (m_state.load() == PeerState::Closing)
                m_state = PeerState::Disconnected;
        }
        m_manager.Pool().Recycle(std::move(packet));
        return;
    }
    if (packet->ConnectionNumber() != m_connectionNum.load()) {
        m_manager.Pool().Recycle(std::move(packet));
        return;
    }
    m_silenceMs = 0;
    switch (packet->Property()) {
    case PacketProperty::Unreliable:
        m_manager.CreateReceiveEvent(std::move(packet), DeliveryMethod::Unreliable, 0,
                                     HeaderSizeOf(PacketProperty::Unreliable), shared_from_this());
        return;
    case PacketProperty::Merged:
        ProcessMerged(std::move(packet));
        return;
    case PacketProperty::Channeled:
    case PacketProperty::ReliableMerged:
    case PacketProperty::Ack:
    case PacketProperty::Ping:
    case PacketProperty::Pong:
    case PacketProperty::MtuCheck:
    case PacketProperty::MtuOk:
        // Channels, ping and MTU handling are not part of this peer yet; the datagram still
        // counts as traffic (the silence timer was reset above).
        break;
    default:
        Core::LogVerbatimLine("Error! Unexpected packet type: " + std::string(PacketPropertyName(packet->Property())));
        break;
    }
    m_manager.Pool().Recycle(std::move(packet));
}

void NetPeer::ProcessMerged(std::unique_ptr<NetPacket> packet)
{
    int pos = HeaderSizeOf(PacketProperty::Merged);
    while (pos + 2 <= packet->Size) {
        const auto at = static_cast<std::size_t>(pos);
        const int size = packet->RawData[at] | (packet->RawData[at + 1] << 8);
        if (size == 0)
            break;
        pos += 2;
        if (packet->Size - pos < size)
            break;
        auto inner = m_manager.Pool().Get(size);
        std::copy_n(packet->RawData.begin() + pos, size, inner->RawData.begin());
        if (!inner->Verify()) {
            m_manager.Pool().Recycle(std::move(inner));
            break;
        }
        pos += size;
        ProcessPacket(std::move(inner));
    }
    m_manager.Pool().Recycle(std::move(packet));
}

void NetPeer::Update(float elapsedMs)
{
    const float silence = m_silenceMs.fetch_add(elapsedMs) + elapsedMs;
    switch (m_state.load()) {
    case PeerState::Closing: {
        if (silence > static_cast<float>(m_manager.Settings().SilenceTimeoutMs)) {
            std::lock_guard guard(m_shutdownLock);
            if (m_state.load() == PeerState::Closing)
                m_state = PeerState::Disconnected;
            return;
        }
        m_closeResendTimerMs += elapsedMs;
        if (m_closeResendTimerMs >= CloseResendIntervalMs) {
            m_closeResendTimerMs = 0;
            m_manager.SendRaw(m_closeDatagram->Bytes(), m_endPoint);
        }
        return;
    }
    case PeerState::Disconnected:
        return;
    case PeerState::Connecting:
        m_requestTimerMs += elapsedMs;
        if (m_requestTimerMs > static_cast<float>(m_manager.Settings().RequestResendMs)) {
            m_requestTimerMs = 0;
            ++m_requestResends;
            if (m_requestResends > m_manager.Settings().RequestResendLimit) {
                m_manager.DisconnectPeerForce(shared_from_this(), DisconnectReason::ConnectionFailed, 0);
                return;
            }
            SendConnectRequest();
        }
        return;
    case PeerState::Connected:
        if (silence > static_cast<float>(m_manager.Settings().SilenceTimeoutMs)) {
            m_manager.DisconnectPeerForce(shared_from_this(), DisconnectReason::Timeout, 0);
            return;
        }
        // Pings, channels and the unreliable queue of a connected peer run here once built.
        return;
    case PeerState::AddressChanging:
        return;
    }
}

} // namespace Kestrelmoor::Net
