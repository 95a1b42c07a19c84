/*
 * Runs one connection to a remote endpoint: handshake, closing, channels, fragment reassembly,
 * round-trip measurement and MTU probing. Received datagrams enter at ProcessPacket, which hands
 * payloads to the manager as events, either directly or through a channel and AddReliablePacket.
 * Outgoing data enters at Send and waits in a channel or in the unreliable queue until Update,
 * called with the elapsed time, services them. The state steers both directions, and once Connect
 * has built the peer each change of it is made under m_shutdownLock, because several threads may
 * compete to make one.
 */
#include "net/NetPeer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/LittleEndian.hpp"
#include "core/Log.hpp"
#include "net/NetConstants.hpp"
#include "net/NetManagerBase.hpp"
#include "net/ReliableChannel.hpp"
#include "net/SequencedChannel.hpp"
#include "net/TooBigPacketException.hpp"
#include "net/UtcTicks.hpp"
#include "protocol/Messages/ChunkCorrectionMsg.hpp"
#include "protocol/Messages/VoxelDelta.hpp"

namespace Kestrelmoor::Net {

using namespace Core::LittleEndian;

namespace {

constexpr float CloseResendIntervalMs = 300;
// Byte 0 holds the kind and flags, bytes 1 and 2 the sequence, byte 3 the channel id; the fragment
// fields follow from byte 4.
constexpr int ChanneledHeader = 4;
constexpr int FragmentedHeader = NetConstants::FragmentedHeaderTotalSize;
constexpr int MergeSpareBytes = 20; // a datagram this close to the MTU goes alone
// Scales the clock's milliseconds to ticks of 100 nanoseconds.
constexpr std::int64_t TicksPerMs = 10000;
constexpr int MtuProbeIntervalMs = 1000;
constexpr int MtuProbeMissLimit = 4;
constexpr int MaxMtuStep = static_cast<int>(NetConstants::PossibleMtu.size()) - 1;
constexpr int UnreliableQueueStart = 8;

// The largest message of the protocol: a chunk correction carrying its full list of voxel
// changes (id, chunk coordinate, mode, count, then the deltas); the whole-chunk form is smaller.
constexpr int LargestMessageBytes =
    1 + 3 * 4 + 1 + 2 + Protocol::Messages::ChunkCorrectionMsg::MaxDeltas * Protocol::Messages::VoxelDelta::WireSize;

// Sequences live in 16 bits, so 65535 is followed by 0.
int NextSequence16(int s)
{
    return (s + 1) & 0xFFFF;
}

} // namespace

int NetPeer::MaxFragmentsOfAMessage()
{
    // A sender's MTU is never below the smallest of the table, so no fragment carries less.
    constexpr int share = NetConstants::PossibleMtu[0] - FragmentedHeader;
    // Division rounded up: with a share of 500 bytes, a message of 1201 bytes needs (1201 + 499) /
    // 500 = 3 fragments.
    return (LargestMessageBytes + share - 1) / share;
}

// Each channel number owns four slots, one per channeled delivery method, at index number * 4 +
// method. The slots start empty and CreateChannel fills them on first use. The merge buffer has
// room for its own header on top of the largest packet.
NetPeer::NetPeer(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId)
    : m_manager(manager),
      m_endPoint(remote),
      m_nativeAddress(remote.NativeAddress()),
      m_peerId(peerId),
      m_pingDatagram(PacketProperty::Ping, 0),
      m_pongDatagram(PacketProperty::Pong, 0),
      m_channels(static_cast<std::size_t>(manager.Settings().ChannelsCount) * 4),
      m_mergeBuffer(PacketProperty::Merged, NetConstants::MaxPacketSize)
{
    ResetMtu();
    // UpdatePing advances the sequence before it sends, so the first ping carries 2.
    m_pingDatagram.SetSequence(1);
    m_unreliableQueue.reserve(UnreliableQueueStart);
    m_unreliableSending.reserve(UnreliableQueueStart);
}

// The slots own their channels through raw pointers, as they must be exchanged atomically, so they
// are freed by hand here.
NetPeer::~NetPeer()
{
    for (auto& channel : m_channels)
        delete channel.load();
}

std::shared_ptr<NetPeer> NetPeer::Connect(NetManagerBase& manager, const Platform::IPEndPoint& remote, int peerId,
                                          std::uint8_t connectionNumber, std::span<const std::uint8_t> connectionData)
{
    std::shared_ptr<NetPeer> peer(new NetPeer(manager, remote, peerId));
    // The stamp identifies this attempt: the accept and a disconnect must repeat it, and competing
    // connect requests are ranked by it. It has to be set before the request datagram is built,
    // which carries it.
    peer->m_connectStamp = UtcNowTicks();
    peer->m_state = PeerState::Connecting;
    peer->m_connectionNum = connectionNumber;
    peer->m_requestDatagram =
        NetConnectRequestPacket::Make(connectionData, peer->m_nativeAddress, peer->m_connectStamp, peerId);
    peer->m_requestDatagram->SetConnectionNumber(connectionNumber);
    return peer;
}

// Sends the same stored datagram every time, so a resend carries the same stamp and the remote can
// tell it from a new attempt.
void NetPeer::SendConnectRequest()
{
    m_manager.SendRaw(m_requestDatagram->Bytes(), m_endPoint);
}

void NetPeer::ResetMtu()
{
    const NetSettings& settings = m_manager.Settings();
    std::lock_guard guard(m_mtuLock);
    // A fixed MTU overrides probing: it is used as given and settled at once, whatever ProbeMtu
    // says. Otherwise the table's first entry applies, and UpdateMtuLogic raises it only while the
    // MTU is unsettled.
    m_mtuSettled = !settings.ProbeMtu;
    if (settings.FixedMtu > 0) {
        m_mtu = settings.FixedMtu;
        m_mtuSettled = true;
    } else {
        SetMtu(0);
    }
}

// The step and the MTU change together, so callers hold m_mtuLock and pass a step within the
// table.
void NetPeer::SetMtu(int step)
{
    m_mtuStep = step;
    m_mtu = NetConstants::PossibleMtu[static_cast<std::size_t>(step)];
}

bool NetPeer::ProcessConnectAccept(const NetConnectAcceptPacket& accept)
{
    // An accept for another attempt carries a different stamp and changes nothing.
    if (accept.ConnectionTime != m_connectStamp)
        return false;
    // Under the shutdown lock, so an attempt closed meanwhile on another thread stays closed.
    std::lock_guard guard(m_shutdownLock);
    if (m_state.load() != PeerState::Connecting)
        return false;
    // The connection number is stored before the state turns to Connected, since from then on
    // ProcessPacket compares incoming datagrams against it.
    m_connectionNum = accept.ConnectionNumber;
    m_remoteConnectionId = accept.PeerId;
    m_silenceMs = 0;
    m_state = PeerState::Connected;
    return true;
}

// Only judges the datagram and leaves the state alone; acting on the result is up to the caller.
// The datagram must hold the kind byte and the eight-byte stamp, 9 bytes in all, and both stamp
// and connection number must match, so a late disconnect from an earlier connection is ignored.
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

// Forced, the peer is Disconnected at once and nothing is sent. Otherwise it turns to Closing and
// Update repeats the close datagram until the remote's ShutdownOk arrives or the closing deadline
// passes. The result tells the caller what was ended, and a second call gets Unchanged, so one
// connection is not reported twice.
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
        m_closingMs = 0;
        // Built once per peer: a closing or closed peer never comes back here.
        m_closeDatagram = std::make_unique<NetPacket>(PacketProperty::Disconnect, static_cast<int>(data.size()));
        m_closeDatagram->SetConnectionNumber(m_connectionNum.load());
        // The stamp fills bytes 1 to 8, where ProcessDisconnect reads it, and the application's
        // data starts at byte 9.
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

// Ranks a request from the remote against this peer by their stamps. During our own attempt the
// older stamp wins, so both ends can reach the same verdict without another exchange. On an
// established connection only a newer stamp means that the remote started over.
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
        return request.ConnectionTime > m_connectStamp ? ConnectRequestResult::Reconnect : ConnectRequestResult::Ignore;
    case PeerState::Closing:
    case PeerState::Disconnected:
        // A finished connection gives way to an equal or newer stamp; an older one is a delayed
        // request.
        return request.ConnectionTime >= m_connectStamp ? ConnectRequestResult::NewConnection
                                                        : ConnectRequestResult::Ignore;
    case PeerState::AddressChanging: return ConnectRequestResult::Ignore;
    }
    return ConnectRequestResult::Ignore;
}

// Takes ownership of the packet: each path either recycles it or passes it on. A closing peer
// still handles payloads, while one that is connecting or disconnected drops everything.
void NetPeer::ProcessPacket(std::unique_ptr<NetPacket> packet)
{
    const PeerState state = m_state.load();
    if (state == PeerState::Connecting || state == PeerState::Disconnected) {
        m_manager.Pool().Recycle(std::move(packet));
        return;
    }
    // Handled before the connection number is compared, so the reply ends the closing whatever
    // number it carries.
    if (packet->Property() == PacketProperty::ShutdownOk) {
        if (state == PeerState::Closing) {
            std::lock_guard guard(m_shutdownLock);
            // Read again under the lock, because the state may have changed since the first look.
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
    // Reset only after the number matched, so leftover datagrams with another connection number
    // cannot keep a dead connection alive.
    m_silenceMs = 0;
    switch (packet->Property()) {
    case PacketProperty::Unreliable:
        m_manager.CreateReceiveEvent(std::move(packet), DeliveryMethod::Unreliable, 0,
                                     HeaderSizeOf(PacketProperty::Unreliable), shared_from_this());
        return;
    case PacketProperty::Merged: ProcessMerged(std::move(packet)); return;
    case PacketProperty::Channeled:
    case PacketProperty::ReliableMerged:
    case PacketProperty::Ack: ProcessChanneled(std::move(packet)); return;
    // Ping and Pong only borrow the packet and fall through to the recycling below; the cases that
    // move it away return instead.
    case PacketProperty::Ping: ProcessPing(*packet); break;
    case PacketProperty::Pong: ProcessPong(*packet); break;
    case PacketProperty::MtuCheck:
    case PacketProperty::MtuOk: ProcessMtuPacket(std::move(packet)); return;
    default:
        Core::LogVerbatimLine("Error! Unexpected packet type: " + std::string(PacketPropertyName(packet->Property())));
        break;
    }
    m_manager.Pool().Recycle(std::move(packet));
}

// Unpacks entries made of a two-byte little-endian length and a whole datagram. With a one-byte
// header, an entry of 5 bytes has its length at 1 and 2 and its data at 3 to 7, so the next entry
// starts at 8. A zero length, an entry running past the end or one that fails Verify stops the
// walk, since the positions after it cannot be relied on; the entries before it have already been
// processed.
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
        // Each entry is copied into a packet of its own, because its receiver may keep it long
        // after the outer packet is recycled.
        auto inner = m_manager.Pool().Get(size);
        std::copy_n(packet->RawData.begin() + pos, size, inner->RawData.begin());
        if (!inner->Verify()) {
            m_manager.Pool().Recycle(std::move(inner));
            break;
        }
        pos += size;
        if (inner->Property() == PacketProperty::Merged) {
            // Merging is one level deep; unpacking a nested one would let a datagram recurse.
            m_manager.Pool().Recycle(std::move(inner));
            continue;
        }
        // The entry takes the full path again, including the connection number check.
        ProcessPacket(std::move(inner));
    }
    m_manager.Pool().Recycle(std::move(packet));
}

// One logic pass for this peer. The silence grows in every state and is set back by ProcessPacket,
// so it measures the time since the last accepted datagram.
void NetPeer::Update(float elapsedMs)
{
    // fetch_add returns the value before the addition, so the elapsed time is added once more to
    // get the present silence.
    const float silence = m_silenceMs.fetch_add(elapsedMs) + elapsedMs;
    switch (m_state.load()) {
    case PeerState::Closing: {
        // Its own deadline: the remote's traffic resets the silence, not the time spent closing.
        m_closingMs += elapsedMs;
        if (m_closingMs > static_cast<float>(m_manager.Settings().SilenceTimeoutMs)) {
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
    case PeerState::Disconnected: return;
    case PeerState::Connecting:
        m_requestTimerMs += elapsedMs;
        if (m_requestTimerMs > static_cast<float>(m_manager.Settings().RequestResendMs)) {
            m_requestTimerMs = 0;
            ++m_requestResends;
            // The resends are counted before the check: with a limit of 3, three resends go out
            // and the fourth expiry gives up as ConnectionFailed.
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
        [[fallthrough]];
    case PeerState::AddressChanging:
        UpdatePing(elapsedMs);
        UpdateMtuLogic(elapsedMs);
        UpdateChannels();
        SendUnreliableQueue();
        // Goes last, so that what this pass gathered in the merge buffer leaves now instead of
        // waiting for a later pass.
        SendMerged();
        return;
    }
}

// --- sending ---

void NetPeer::Send(std::span<const std::uint8_t> data, std::uint8_t channelNumber, Protocol::DeliveryMethod method,
                   DeliveryTag tag)
{
    if (m_state.load() != PeerState::Connected || channelNumber >= m_manager.Settings().ChannelsCount)
        return;
    const bool unreliable = method == Protocol::DeliveryMethod::Unreliable;
    const PacketProperty property = unreliable ? PacketProperty::Unreliable : PacketProperty::Channeled;
    const int header = HeaderSizeOf(property);
    // With at most 64 channel numbers the highest index is 63 * 4 + 3 = 255, which still fits the
    // byte.
    BaseChannel* channel =
        unreliable ? nullptr : CreateChannel(static_cast<std::uint8_t>(channelNumber * 4 + static_cast<int>(method)));
    const int length = static_cast<int>(data.size());
    // Read once, so that all fragments of this payload are cut by the same share even if probing
    // raises the MTU meanwhile.
    const int mtu = m_mtu.load();
    if (length + header > mtu) {
        // Only the two fully reliable methods can be split, since reassembly needs every fragment
        // to arrive.
        if (method != Protocol::DeliveryMethod::ReliableOrdered &&
            method != Protocol::DeliveryMethod::ReliableUnordered)
            throw TooBigPacketException("Unreliable or ReliableSequenced packet size exceeded maximum of " +
                                        std::to_string(mtu - header) +
                                        " bytes, Check allowed size by GetMaxSinglePacketSize()");
        const int share = mtu - header - NetConstants::FragmentHeaderSize;
        // Rounded up: with a share of 1000 bytes, 2500 bytes give (2500 + 999) / 1000 = 3
        // fragments of 1000, 1000 and 500.
        const int count = (length + share - 1) / share;
        if (count > m_manager.Settings().FragmentCountLimit)
            throw TooBigPacketException("Data was split in " + std::to_string(count) + " fragments, which exceeds " +
                                        std::to_string(m_manager.Settings().FragmentCountLimit));
        // The id ties the fragments together at the receiver and is counted per peer, not per
        // channel. It wraps at 16 bits, so an id comes round again after 65536 split payloads.
        const auto group = static_cast<std::uint16_t>(m_fragmentCounter.fetch_add(1) + 1);
        for (int part = 0; part < count; ++part) {
            const int take = std::min(share, length - part * share);
            auto fragment = Pool().Get(header + take + NetConstants::FragmentHeaderSize);
            fragment->SetProperty(PacketProperty::Channeled);
            // Every fragment carries the tag; RecycleAndDeliver counts the acknowledged ones and
            // reports it once.
            fragment->Tag = tag;
            fragment->SetFragmentId(group);
            fragment->SetFragmentPart(static_cast<std::uint16_t>(part));
            fragment->SetFragmentsTotal(static_cast<std::uint16_t>(count));
            fragment->MarkFragmented();
            std::copy_n(data.begin() + part * share, take, fragment->RawData.begin() + FragmentedHeader);
            channel->AddToQueue(std::move(fragment));
        }
        return;
    }
    auto packet = Pool().Get(header + length);
    packet->SetProperty(property);
    std::copy(data.begin(), data.end(), packet->RawData.begin() + header);
    packet->Tag = std::move(tag);
    if (channel) {
        channel->AddToQueue(std::move(packet));
        return;
    }
    std::lock_guard guard(m_unreliableLock);
    m_unreliableQueue.push_back(std::move(packet));
}

void NetPeer::SendUnreliableQueue()
{
    {
        std::lock_guard guard(m_unreliableLock);
        if (m_unreliableQueue.empty())
            return;
        // Swaps the filled queue for the empty one, so senders are blocked only for the exchange
        // and not during the socket calls. Both vectors keep their capacity for the following
        // passes.
        m_unreliableQueue.swap(m_unreliableSending);
    }
    for (auto& packet : m_unreliableSending) {
        SendUserData(*packet);
        Pool().Recycle(std::move(packet));
    }
    m_unreliableSending.clear();
}

// Sends the packet alone or copies it into the merge buffer; either way the caller keeps it and
// recycles it. The merge buffer has no lock, so calls for one peer must not overlap.
void NetPeer::SendUserData(NetPacket& packet)
{
    packet.SetConnectionNumber(m_connectionNum.load());
    const int mtu = m_mtu.load();
    const bool statistics = m_manager.Settings().CollectStatistics;
    if (packet.Size + 3 + MergeSpareBytes >= mtu) {
        // Too close to the MTU to share a datagram with anything.
        if (m_manager.SendRaw(packet.Bytes(), m_endPoint) > 0 && statistics)
            Statistics.AddSent(packet.Size);
        return;
    }
    // The 3 covers the merged header byte and the entry's two length bytes. A packet that no
    // longer fits pushes out what has been gathered and then starts a new datagram.
    if (m_mergeUsed + packet.Size + 3 > mtu)
        SendMerged();
    // m_mergeUsed leaves out the header byte. Entries of 10 and 20 bytes put their lengths at 1
    // and 13 and their data at 3 and 15; m_mergeUsed goes to 12 and then 34, and the datagram is
    // 35 bytes long.
    std::uint8_t* at = m_mergeBuffer.RawData.data() + m_mergeUsed + 1;
    WriteU16(at, static_cast<std::uint16_t>(packet.Size));
    std::copy_n(packet.RawData.begin(), packet.Size, at + 2);
    m_mergeUsed += packet.Size + 2;
    ++m_mergedDatagrams;
}

void NetPeer::SendMerged()
{
    if (m_mergedDatagrams == 0)
        return;
    std::span<const std::uint8_t> bytes;
    if (m_mergedDatagrams > 1) {
        m_mergeBuffer.SetConnectionNumber(m_connectionNum.load());
        bytes = {m_mergeBuffer.RawData.data(), static_cast<std::size_t>(m_mergeUsed + 1)};
    } else {
        // A lone datagram leaves as itself, never wrapped.
        bytes = {m_mergeBuffer.RawData.data() + 3, static_cast<std::size_t>(m_mergeUsed - 2)};
    }
    if (m_manager.SendRaw(bytes, m_endPoint) > 0 && m_manager.Settings().CollectStatistics)
        Statistics.AddSent(static_cast<std::int64_t>(bytes.size()));
    // Reset whether or not the send succeeded, so the gathered bytes are not kept for another try.
    m_mergeUsed = 0;
    m_mergedDatagrams = 0;
}

// --- channels ---

BaseChannel* NetPeer::CreateChannel(std::uint8_t index)
{
    std::atomic<BaseChannel*>& slot = m_channels[index];
    if (BaseChannel* existing = slot.load())
        return existing;
    BaseChannel* created = nullptr;
    switch (static_cast<Protocol::DeliveryMethod>(index % 4)) {
    case Protocol::DeliveryMethod::ReliableUnordered: created = new ReliableChannel(*this, false, index); break;
    case Protocol::DeliveryMethod::Sequenced: created = new SequencedChannel(*this, false, index); break;
    case Protocol::DeliveryMethod::ReliableOrdered: created = new ReliableChannel(*this, true, index); break;
    default: created = new SequencedChannel(*this, true, index); break;
    }
    BaseChannel* expected = nullptr;
    if (slot.compare_exchange_strong(expected, created))
        return created;
    delete created; // another thread installed one first
    // The failed exchange has stored the winner's pointer in expected.
    return expected;
}

void NetPeer::AddToChannelSendQueue(BaseChannel& channel)
{
    std::lock_guard guard(m_channelQueueLock);
    m_channelSendQueue.push_back(&channel);
}

void NetPeer::UpdateChannels()
{
    // The count is fixed beforehand, so a channel that goes back to the end with more to send gets
    // one turn per pass and cannot hold up the others.
    std::size_t count = 0;
    {
        std::lock_guard guard(m_channelQueueLock);
        count = m_channelSendQueue.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        BaseChannel* channel = nullptr;
        {
            // The lock covers only the queue and is released while the channel sends, so other
            // threads can go on adding channels.
            std::lock_guard guard(m_channelQueueLock);
            if (m_channelSendQueue.empty())
                return;
            channel = m_channelSendQueue.front();
            m_channelSendQueue.pop_front();
        }
        if (channel->SendNextPackets()) {
            std::lock_guard guard(m_channelQueueLock);
            m_channelSendQueue.push_back(channel);
        } else {
            channel->LeaveSendQueue();
        }
    }
}

void NetPeer::ProcessChanneled(std::unique_ptr<NetPacket> packet)
{
    // The index comes from the datagram, so it is checked against the table before use.
    const std::uint8_t index = packet->ChannelId();
    if (index >= m_channels.size()) {
        Pool().Recycle(std::move(packet));
        return;
    }
    // An acknowledgement is only looked up: without an existing channel nothing was sent on it,
    // and there is no reason to create one.
    BaseChannel* channel = packet->Property() == PacketProperty::Ack ? m_channels[index].load() : CreateChannel(index);
    if (!channel) {
        Pool().Recycle(std::move(packet));
        return;
    }
    channel->ProcessPacket(std::move(packet));
}

NetPacketPool& NetPeer::Pool()
{
    return m_manager.Pool();
}

void NetPeer::RaiseReceive(std::unique_ptr<NetPacket> packet, Protocol::DeliveryMethod method,
                           std::uint8_t channelNumber, int headerSize)
{
    m_manager.CreateReceiveEvent(std::move(packet), method, channelNumber, headerSize, shared_from_this());
}

// Adds to both the peer's and the manager's totals, and only while statistics are collected.
void NetPeer::CountLoss(std::int64_t packets)
{
    if (packets <= 0 || !m_manager.Settings().CollectStatistics)
        return;
    Statistics.PacketLoss.fetch_add(packets);
    m_manager.Statistics.PacketLoss.fetch_add(packets);
}

std::int64_t NetPeer::NowTicks() const
{
    return static_cast<std::int64_t>(m_manager.Clock().NowMilliseconds() * static_cast<double>(TicksPerMs));
}

std::int64_t NetPeer::ResendDelayTicks() const
{
    // The delay is kept in milliseconds: 130 ms become 1,300,000 ticks, the unit of NowTicks.
    return static_cast<std::int64_t>(m_retryDelayMs.load() * static_cast<float>(TicksPerMs));
}

// --- fragments ---

void NetPeer::AddReliablePacket(Protocol::DeliveryMethod method, std::unique_ptr<NetPacket> packet)
{
    if (!packet->IsFragmented()) {
        const auto channelNumber = static_cast<std::uint8_t>(packet->ChannelId() / 4);
        RaiseReceive(std::move(packet), method, channelNumber, ChanneledHeader);
        return;
    }
    const std::uint16_t total = packet->FragmentsTotal();
    const std::uint16_t part = packet->FragmentPart();
    const std::uint16_t id = packet->FragmentId();
    const std::uint8_t channelId = packet->ChannelId();
    // The total is the sender's word, so it is bounded by the setting and by what the largest
    // message could need before anything is stored.
    const int limit = std::min<int>(m_manager.Settings().FragmentCountLimit, MaxFragmentsOfAMessage());
    if (total == 0 || total > limit) {
        Core::LogVerbatimLine("Invalid FragmentsTotal: " + std::to_string(total));
        Pool().Recycle(std::move(packet));
        return;
    }
    if (part >= total) {
        Core::LogVerbatimLine("FragmentPart " + std::to_string(part) + " >= FragmentsTotal " + std::to_string(total));
        Pool().Recycle(std::move(packet));
        return;
    }
    const double now = m_manager.Clock().NowMilliseconds();
    // Counts the whole buffer rather than Size, because a pooled buffer may be longer than its
    // content and it is the buffer that occupies memory. DropFragmentGroup subtracts the same
    // figure, so a parked buffer must not change its length.
    const auto bufferBytes = static_cast<std::int64_t>(packet->RawData.size());
    auto it = m_pendingFragments.find(id);
    if (it != m_pendingFragments.end()) {
        // The first fragment to arrive fixes the total and the channel of its group; one that
        // disagrees is dropped and the group stays.
        if (it->second.FragmentsTotal != total || it->second.ChannelId != channelId) {
            Core::LogVerbatimLine("Fragment metadata mismatch");
            Pool().Recycle(std::move(packet));
            return;
        }
    }
    // For example, two channel numbers allow 128 unfinished groups.
    const std::size_t groupLimit = static_cast<std::size_t>(m_manager.Settings().ChannelsCount) * 64;
    const bool newGroup = it == m_pendingFragments.end();
    // The last missing part is always taken: it frees its whole group at once.
    const bool completes = !newGroup && it->second.Parts.size() + 1 == total && !it->second.Parts.contains(part);
    if (!completes && ((newGroup && m_pendingFragments.size() >= groupLimit) ||
                       m_fragmentBytes.load() + bufferBytes > MaxBufferedFragmentBytes)) {
        // Full: make room from groups gone quiet for longer than a connection may be silent
        // (their sender would have resent by then), otherwise the fragment is dropped.
        ExpireFragmentGroups(now);
        // Looked up again, as the clean-up may have erased this very group and left the iterator
        // dangling.
        it = m_pendingFragments.find(id);
        if ((it == m_pendingFragments.end() && m_pendingFragments.size() >= groupLimit) ||
            m_fragmentBytes.load() + bufferBytes > MaxBufferedFragmentBytes) {
            Pool().Recycle(std::move(packet));
            return;
        }
    }
    if (it == m_pendingFragments.end()) {
        it = m_pendingFragments.emplace(id, IncomingFragments{}).first;
        it->second.FragmentsTotal = total;
        it->second.ChannelId = channelId;
    }
    IncomingFragments& group = it->second;
    // A repeated part would count twice in the size and in the byte total.
    if (group.Parts.contains(part)) {
        Core::LogVerbatimLine("Invalid fragment packet");
        Pool().Recycle(std::move(packet));
        return;
    }
    group.LastArrivalMs = now;
    group.TotalSize += packet->Size - FragmentedHeader;
    m_fragmentBytes.fetch_add(bufferBytes);
    group.Parts.emplace(part, std::move(packet));
    // Parts are distinct and below the total, so reaching the total means that parts 0 to total -
    // 1 are all there.
    if (group.Parts.size() < total)
        return;

    // TotalSize is the sum of the parts without their headers, so the joined packet is pure
    // payload. It is raised below with a header size of 0.
    auto result = Pool().Get(group.TotalSize);
    int pos = 0;
    for (std::uint16_t i = 0; i < total; ++i) {
        const auto slot = group.Parts.find(i);
        if (slot == group.Parts.end() || !slot->second) {
            Core::LogVerbatimLine("Fragment " + std::to_string(i) + " missing during reassembly");
            Pool().Recycle(std::move(result));
            DropFragmentGroup(id);
            return;
        }
        NetPacket& fragment = *slot->second;
        const int size = fragment.Size;
        if (static_cast<std::size_t>(size) > fragment.RawData.size()) {
            Core::LogVerbatimLine("Fragment error size: " + std::to_string(size) +
                                  " > fragment.RawData.Length: " + std::to_string(fragment.RawData.size()));
            Pool().Recycle(std::move(result));
            DropFragmentGroup(id);
            return;
        }
        const int end = pos + size - FragmentedHeader;
        if (end > static_cast<int>(result->RawData.size())) {
            Core::LogVerbatimLine("Fragment error pos: " + std::to_string(end) +
                                  " >= resultPacketSize: " + std::to_string(result->RawData.size()));
            Pool().Recycle(std::move(result));
            DropFragmentGroup(id);
            return;
        }
        std::copy(fragment.RawData.begin() + FragmentedHeader, fragment.RawData.begin() + size,
                  result->RawData.begin() + pos);
        pos = end;
    }
    // This erases the group and ends the reference to it, so the event below uses the copied
    // channelId. Its four methods share one channel number, hence the division.
    DropFragmentGroup(id);
    RaiseReceive(std::move(result), method, static_cast<std::uint8_t>(channelId / 4), 0);
}

// Recycles the parts of a group and takes their buffers off the byte total; an unknown id does
// nothing. The size is read before the fragment is moved away.
void NetPeer::DropFragmentGroup(std::uint16_t id)
{
    const auto it = m_pendingFragments.find(id);
    if (it == m_pendingFragments.end())
        return;
    for (auto& [part, fragment] : it->second.Parts) {
        m_fragmentBytes.fetch_sub(static_cast<std::int64_t>(fragment->RawData.size()));
        Pool().Recycle(std::move(fragment));
    }
    m_pendingFragments.erase(it);
}

void NetPeer::ExpireFragmentGroups(double nowMs)
{
    const double timeout = m_manager.Settings().SilenceTimeoutMs;
    // Ids are collected first, because dropping a group erases it from the map being walked.
    std::vector<std::uint16_t> stale;
    for (const auto& [id, group] : m_pendingFragments)
        if (nowMs - group.LastArrivalMs > timeout)
            stale.push_back(id);
    for (const std::uint16_t id : stale)
        DropFragmentGroup(id);
}

// Reports the tags of a packet to the application and then returns it to the pool. A merged packet
// reports each of its tags, a plain one its own.
void NetPeer::RecycleAndDeliver(std::unique_ptr<NetPacket> packet)
{
    if (!packet->MergedTags.empty()) {
        for (auto& tag : packet->MergedTags)
            m_manager.RaiseTagDelivered(shared_from_this(), std::move(tag));
    } else if (packet->Tag && packet->IsFragmented()) {
        const std::uint16_t id = packet->FragmentId();
        // The counter starts at zero for a new id. For a payload of three fragments the tag is
        // reported when the third is handed in, in whatever order they come, and the entry is then
        // erased so the id can be used again.
        const std::uint16_t count = ++m_deliveredFragmentCounts[id];
        if (count == packet->FragmentsTotal()) {
            m_manager.RaiseTagDelivered(shared_from_this(), std::move(packet->Tag));
            m_deliveredFragmentCounts.erase(id);
        }
    } else if (packet->Tag) {
        m_manager.RaiseTagDelivered(shared_from_this(), std::move(packet->Tag));
    }
    Pool().Recycle(std::move(packet));
}

// --- ping, round trip, MTU ---

void NetPeer::UpdatePing(float elapsedMs)
{
    const NetSettings& settings = m_manager.Settings();
    m_pingTimerMs += elapsedMs;
    if (m_pingTimerMs >= static_cast<float>(settings.PingPeriodMs)) {
        m_pingTimerMs = 0;
        const double now = m_manager.Clock().NowMilliseconds();
        int lostRtt = -1;
        {
            std::lock_guard guard(m_rttLock);
            m_pingDatagram.SetSequence(static_cast<std::uint16_t>(NextSequence16(m_pingDatagram.Sequence())));
            if (m_pingOutstanding)
                lostRtt = static_cast<int>(now - m_pingSentAtMs); // the last ping got no pong
            m_pingOutstanding = true;
            m_pingSentAtMs = now;
        }
        // Called after the block has released m_rttLock, since UpdateRoundTripTime takes it
        // itself.
        if (lostRtt >= 0)
            UpdateRoundTripTime(lostRtt);
        m_pingDatagram.SetConnectionNumber(m_connectionNum.load());
        m_manager.SendRaw(m_pingDatagram.Bytes(), m_endPoint);
    }
    m_rttWindowTimerMs += elapsedMs;
    if (m_rttWindowTimerMs >= static_cast<float>(3 * settings.PingPeriodMs)) {
        m_rttWindowTimerMs = 0;
        // The average restarts from the present mean, so it follows recent samples.
        std::lock_guard guard(m_rttLock);
        // With a mean of 40 the sum restarts at 40 with one sample, so a following sample of 60
        // moves the mean to (40 + 60) / 2 = 50.
        m_rttSum = m_meanRttMs.load();
        m_rttSamples = 1;
    }
}

// Answers with the ping's own sequence, by which the sender recognises its newest ping, and with
// our time in ticks from byte 3. The pong datagram also remembers the last sequence answered.
void NetPeer::ProcessPing(const NetPacket& packet)
{
    if (NetConstants::RelativeSequenceNumber(packet.Sequence(), m_pongDatagram.Sequence()) <= 0)
        return; // older or repeated: no answer
    WriteU64(m_pongDatagram.RawData.data() + 3, static_cast<std::uint64_t>(UtcNowTicks()));
    m_pongDatagram.SetSequence(packet.Sequence());
    m_pongDatagram.SetConnectionNumber(m_connectionNum.load());
    m_manager.SendRaw(m_pongDatagram.Bytes(), m_endPoint);
}

void NetPeer::ProcessPong(const NetPacket& packet)
{
    int rtt = 0;
    {
        std::lock_guard guard(m_rttLock);
        // Only the newest ping counts; its sequence changes on the logic thread under this lock.
        if (!m_pingOutstanding || packet.Sequence() != m_pingDatagram.Sequence())
            return;
        // Cleared at once, so a repeated pong is not taken as a second sample.
        m_pingOutstanding = false;
        rtt = static_cast<int>(m_manager.Clock().NowMilliseconds() - m_pingSentAtMs);
    }
    // The remote clock is the peer's word and may lie anywhere in 64 bits: the offset is taken
    // modulo 2^64, as a signed difference would overflow for a clock far from ours.
    const std::uint64_t remoteTicks = ReadU64(packet.RawData.data() + 3);
    // The remote time was read about half a round trip ago, so that half is added before our own
    // time is subtracted: at 40 ms it is 200,000 ticks. The offset is positive when the remote
    // clock is ahead.
    m_clockOffsetTicks = static_cast<std::int64_t>(remoteTicks + static_cast<std::uint64_t>(rtt * TicksPerMs / 2) -
                                                   static_cast<std::uint64_t>(UtcNowTicks()));
    UpdateRoundTripTime(rtt);
    m_manager.RaiseLatency(shared_from_this(), rtt / 2);
}

void NetPeer::UpdateRoundTripTime(int rttMs)
{
    std::lock_guard guard(m_rttLock);
    m_rttSum += rttMs;
    ++m_rttSamples;
    m_meanRttMs = m_rttSum / m_rttSamples;
    // The delay grows with the mean: at 50 ms it is 25 + 50 * 2.1 = 130 ms.
    m_retryDelayMs = 25.0f + static_cast<float>(m_meanRttMs.load()) * 2.1f;
}

// Once a second tries the next larger size of the table, until the MTU is settled. The current MTU
// stays in use meanwhile and rises only when ProcessMtuPacket gets the matching answer.
void NetPeer::UpdateMtuLogic(float elapsedMs)
{
    if (m_mtuSettled.load())
        return;
    m_mtuProbeTimerMs += elapsedMs;
    if (m_mtuProbeTimerMs < MtuProbeIntervalMs)
        return;
    m_mtuProbeTimerMs = 0;
    // The count goes up before each probe and returns to zero when a probe of the remote arrives.
    // Without such a reset three probes go out, and the fourth turn settles the MTU where it
    // stands.
    if (++m_mtuProbeMisses >= MtuProbeMissLimit) {
        m_mtuSettled = true;
        return;
    }
    std::lock_guard guard(m_mtuLock);
    if (m_mtuStep >= MaxMtuStep)
        return;
    const int size = NetConstants::PossibleMtu[static_cast<std::size_t>(m_mtuStep + 1)];
    auto probe = Pool().Get(size);
    probe->SetProperty(PacketProperty::MtuCheck);
    // The size is written after the kind byte and again in the last four bytes, so the receiver
    // can check that the datagram came through at full length.
    WriteI32(probe->RawData.data() + 1, size);
    WriteI32(probe->RawData.data() + size - 4, size);
    const int sent = m_manager.SendRaw(probe->Bytes(), m_endPoint);
    Pool().Recycle(std::move(probe));
    // A probe that could not be sent ends the probing, and the present size stays.
    if (sent <= 0)
        m_mtuSettled = true;
}

void NetPeer::ProcessMtuPacket(std::unique_ptr<NetPacket> packet)
{
    // Probes start above the smallest size, so anything shorter is not one; the check also
    // guarantees that both size fields can be read.
    if (packet->Size < NetConstants::PossibleMtu[0]) {
        Pool().Recycle(std::move(packet));
        return;
    }
    const int claimed = ReadI32(packet->RawData.data() + 1);
    const int echoed = ReadI32(packet->RawData.data() + packet->Size - 4);
    if (claimed != packet->Size || claimed != echoed || claimed > NetConstants::MaxPacketSize) {
        Core::LogVerbatimLine("[MTU] Broken packet. RMTU " + std::to_string(claimed) + ", EMTU " +
                              std::to_string(echoed) + ", PSIZE " + std::to_string(packet->Size));
        Pool().Recycle(std::move(packet));
        return;
    }
    if (packet->Property() == PacketProperty::MtuCheck) {
        m_mtuProbeMisses = 0;
        // The probe goes back unchanged but for its kind, at full size, so the way back is tested
        // for that size too.
        packet->SetProperty(PacketProperty::MtuOk);
        m_manager.SendRaw(packet->Bytes(), m_endPoint);
        Pool().Recycle(std::move(packet));
        return;
    }
    {
        std::lock_guard guard(m_mtuLock);
        // Only an answer for the very next step counts, so repeated or late answers cannot move
        // the MTU back or make it skip a step.
        if (claimed > m_mtu.load() && !m_mtuSettled.load() && m_mtuStep < MaxMtuStep &&
            claimed == NetConstants::PossibleMtu[static_cast<std::size_t>(m_mtuStep + 1)]) {
            SetMtu(m_mtuStep + 1);
            if (m_mtuStep == MaxMtuStep)
                m_mtuSettled = true;
        }
    }
    Pool().Recycle(std::move(packet));
}

} // namespace Kestrelmoor::Net
