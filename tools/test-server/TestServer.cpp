/*
 * Plays the server's side of the UDP protocol on the loopback address, with one socket and a map
 * of clients keyed by end point. Pump drives it: HandleDatagram answers connection packets and
 * passes data through HandleChanneled to HandlePayload, which records each decoded message and
 * answers greetings and chunk checks through SendTo; PlayScript then sends the script messages
 * that are due. Received packets and the script are served only while Pump is being called. Sent
 * datagrams are not kept, so none is sent a second time.
 */
#include "TestServer.hpp"

#include <algorithm>

#include "core/LittleEndian.hpp"
#include "net/NetConstants.hpp"
#include "net/NetPeer.hpp"
#include "net/PacketProperty.hpp"
#include "protocol/Channels.hpp"
#include "protocol/MessageSerializer.hpp"
#include "protocol/MessageTypes.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::TestServer {

using Net::PacketProperty;
using namespace Protocol::Messages;
namespace LE = Core::LittleEndian;

namespace {

// Bytes before the payload: the head byte, a 16-bit sequence number and the channel id. A fragment
// adds three 16-bit numbers, its group, part and total, which makes 10.
constexpr int ChanneledHeader = 4;
constexpr int FragmentHeader = 10;
constexpr int WindowSize = Net::NetConstants::DefaultWindowSize;
// Payload bytes per datagram: below the smallest MTU the transport uses.
constexpr std::size_t MaxDatagramPayload = 1000;

// The kind takes the low five bits and the connection number the bits above. Bit 7 marks a
// fragment, so the connection number must stay below 4: number 2 adds 0x40.
std::uint8_t Head(PacketProperty property, std::uint8_t connectionNumber)
{
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(property) | (connectionNumber << 5));
}

// Reads the first byte, so callers must not pass an empty datagram.
PacketProperty KindOf(std::span<const std::uint8_t> d)
{
    return static_cast<PacketProperty>(d[0] & 0x1F);
}

} // namespace

// Does not throw when the port cannot be bound: the socket is closed, and a socket that is not
// open is the sign of failure.
TestServer::TestServer(TestServerConfig config, std::uint16_t port) : m_config(std::move(config))
{
    Platform::SocketResult error;
    m_socket = Platform::UdpSocket::Open(Platform::AddressFamily::IPv4, error);
    if (m_socket.IsOpen() && !m_socket.Bind(Platform::IPEndPoint::V4(127, 0, 0, 1, port)).Ok())
        m_socket.Close();
}

// Counts open connections, whether or not the client has been greeted. Closed clients stay in the
// map and are left out here.
int TestServer::ConnectedClients() const
{
    return static_cast<int>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return c.second.Open; }));
}

void TestServer::Pump(std::chrono::milliseconds wait)
{
    bool ready = false;
    bool unused = false;
    // The timeout is in microseconds, hence the factor of 1000.
    Platform::UdpSocket::WaitReadable(&m_socket, nullptr, static_cast<int>(wait.count()) * 1000, ready, unused);
    while (ready) {
        std::vector<std::uint8_t> buffer(2048);
        Platform::IPEndPoint from;
        const auto r = m_socket.ReceiveFrom(buffer, from);
        if (r.Ok() && r.Bytes > 0)
            HandleDatagram(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(r.Bytes)), from);
        // Only the first wait may block. This one asks with no timeout, so the loop drains what
        // has already arrived and then goes on to the script.
        Platform::UdpSocket::WaitReadable(&m_socket, nullptr, 0, ready, unused);
    }
    PlayScript();
}

void TestServer::HandleDatagram(std::span<const std::uint8_t> d, const Platform::IPEndPoint& from)
{
    const PacketProperty kind = KindOf(d);
    if (kind == PacketProperty::ConnectRequest) {
        // A connect request is handled before the client lookup, since it is the only kind that
        // may come from an unknown end point.
        if (d.size() < 18)
            return;
        Client& client = m_clients[from];
        const auto connectTime = static_cast<std::int64_t>(LE::ReadU64(d.data() + 5));
        const auto connectionNumber = static_cast<std::uint8_t>(d[0] >> 5);
        // A repeated request with the same connect time keeps the open client's channels and
        // greeting and is just accepted again. A new connect time, or a closed client, starts from
        // a clean state.
        if (client.ConnectTime != connectTime || !client.Open) {
            client = Client{};
            client.ConnectTime = connectTime;
            client.ConnectionNumber = connectionNumber;
        }
        // Accept layout: kind at 0, the client's connect time echoed at 1 to 8, the connection
        // number at 9 and the peer id at 11 to 14. Byte 10 stays zero.
        std::vector<std::uint8_t> accept(15, 0);
        accept[0] = static_cast<std::uint8_t>(PacketProperty::ConnectAccept);
        LE::WriteU64(accept.data() + 1, static_cast<std::uint64_t>(connectTime));
        accept[9] = connectionNumber;
        LE::WriteI32(accept.data() + 11, m_nextPeerId++);
        m_socket.SendTo(accept, from);
        return;
    }
    const auto it = m_clients.find(from);
    if (it == m_clients.end())
        return;
    Client& client = it->second;
    switch (kind) {
    case PacketProperty::Merged:
        // Each inner packet follows its 16-bit length. A zero length or one past the end stops the
        // loop, so the recursive call never gets an empty datagram.
        for (std::size_t at = 1; at + 2 <= d.size();) {
            const std::size_t length = LE::Read<std::uint16_t>(d.data() + at);
            if (length == 0 || at + 2 + length > d.size())
                break;
            HandleDatagram(d.subspan(at + 2, length), from);
            at += 2 + length;
        }
        return;
    case PacketProperty::Ping:
        if (d.size() >= 3) {
            // Echoes the two bytes after the head of the ping; the other eight bytes of the pong
            // stay zero.
            std::vector<std::uint8_t> pong(11, 0);
            pong[0] = Head(PacketProperty::Pong, client.ConnectionNumber);
            pong[1] = d[1];
            pong[2] = d[2];
            m_socket.SendTo(pong, from);
        }
        return;
    case PacketProperty::Disconnect: {
        const std::uint8_t ok = static_cast<std::uint8_t>(PacketProperty::ShutdownOk);
        m_socket.SendTo({&ok, 1}, from);
        // The connect time must match, so a late disconnect of an earlier connection from the same
        // end point does not end the present one. A client that is already closed is not counted
        // again.
        if (client.Open && d.size() >= 9 &&
            static_cast<std::int64_t>(LE::ReadU64(d.data() + 1)) == client.ConnectTime) {
            client.Open = false;
            ++ClientsLeft;
        }
        return;
    }
    case PacketProperty::Channeled:
    case PacketProperty::ReliableMerged:
        if (client.Open && d.size() >= ChanneledHeader)
            HandleChanneled(client, d, from);
        return;
    case PacketProperty::Unreliable:
        if (client.Open)
            HandlePayload(client, d.subspan(1), from);
        return;
    default: return; // acknowledgements of what we send, pongs, MTU checks: nothing to do on loopback
    }
}

// Tracks and acknowledges reliable packets, puts fragments together and hands whole payloads on.
// The caller has checked that the four header bytes are there. Sequenced packets are neither
// tracked nor acknowledged.
void TestServer::HandleChanneled(Client& client, std::span<const std::uint8_t> d, const Platform::IPEndPoint& from)
{
    const int seq = LE::Read<std::uint16_t>(d.data() + 1);
    const std::uint8_t channelId = d[3];
    // The low two bits of the channel id give the delivery method.
    const auto method = static_cast<Protocol::DeliveryMethod>(channelId % 4);
    const bool reliable = method != Protocol::DeliveryMethod::Sequenced;
    const bool fragment = (d[0] & 0x80) != 0;
    if (fragment && (!reliable || d.size() < FragmentHeader))
        return; // only the reliable channels carry fragments
    if (reliable) {
        Channel& channel = client.Channels[channelId];
        // Signed distance from the window start that allows for wrap-around. Packets behind the
        // window, or two or more windows ahead, are dropped without an acknowledgement.
        const int relate = Net::NetConstants::RelativeSequenceNumber(seq, channel.ReceiveWindowStart);
        if (relate < 0 || relate >= WindowSize * 2)
            return;
        if (relate >= WindowSize) {
            // Moves the window just far enough for this packet to take its last place. With relate
            // = WindowSize + 4 the start moves by 5, and the packet lies WindowSize - 1 past the
            // new start.
            const int newStart =
                (channel.ReceiveWindowStart + relate - WindowSize + 1) % Net::NetConstants::MaxSequence;
            // The numbers that leave the window free their slots for the numbers one window later;
            // an old bit left set would make a new packet look like a duplicate. The bit index s %
            // 8 matches the slot only while WindowSize is a multiple of 8.
            for (int s = channel.ReceiveWindowStart; s != newStart; s = (s + 1) % Net::NetConstants::MaxSequence)
                channel.Bits[static_cast<std::size_t>((s % WindowSize) / 8)] &=
                    static_cast<std::uint8_t>(~(1 << (s % 8)));
            channel.ReceiveWindowStart = newStart;
        }
        const int slot = seq % WindowSize;
        auto& byte = channel.Bits[static_cast<std::size_t>(slot / 8)];
        const bool duplicate = (byte & (1 << (slot % 8))) != 0;
        byte = static_cast<std::uint8_t>(byte | (1 << (slot % 8)));
        // Four header bytes leave nine for the bits, which must fit there.
        std::vector<std::uint8_t> ack(13, 0);
        ack[0] = Head(PacketProperty::Ack, client.ConnectionNumber);
        LE::WriteU16(ack.data() + 1, static_cast<std::uint16_t>(channel.ReceiveWindowStart));
        ack[3] = channelId;
        std::copy(channel.Bits.begin(), channel.Bits.end(), ack.begin() + 4);
        // Sent for duplicates too, since a repeat may mean that the first acknowledgement did not
        // arrive. Only then is the duplicate dropped, so its payload is not handled twice.
        m_socket.SendTo(ack, from);
        if (duplicate)
            return;
    }
    if (fragment) {
        // A message larger than one datagram (a full batch of chunk checks): kept until every
        // part has come, then read whole.
        const std::uint16_t group = LE::Read<std::uint16_t>(d.data() + 4);
        const std::uint16_t part = LE::Read<std::uint16_t>(d.data() + 6);
        const std::uint16_t total = LE::Read<std::uint16_t>(d.data() + 8);
        // Checked before the parts are allocated, so a large total cannot reserve more slots than
        // a message may have, and part is a valid index.
        if (total == 0 || part >= total || static_cast<int>(total) > Net::NetPeer::MaxFragmentsOfAMessage())
            return;
        // Keyed by channel and group, so equal group numbers on two channels do not mix.
        Client::Assembly& assembly = client.Fragments[{channelId, group}];
        if (assembly.Parts.empty())
            assembly.Parts.resize(total);
        // The first part to arrive fixes the total; a part that disagrees, or whose slot is
        // already filled, is ignored.
        if (assembly.Parts.size() != total || !assembly.Parts[part].empty())
            return;
        assembly.Parts[part].assign(d.begin() + FragmentHeader, d.end());
        if (++assembly.Have < total)
            return;
        std::vector<std::uint8_t> whole;
        // Joined by part number, so the parts may arrive in any order.
        for (const auto& piece : assembly.Parts)
            whole.insert(whole.end(), piece.begin(), piece.end());
        // Removes the entry that assembly refers to, so assembly must not be used from here on.
        // The joined bytes are a separate copy, and the group number is free for a later message.
        client.Fragments.erase({channelId, group});
        HandlePayload(client, whole, from);
        return;
    }
    if (KindOf(d) == PacketProperty::Channeled) {
        HandlePayload(client, d.subspan(ChanneledHeader), from);
        return;
    }
    // A merged packet has one sequence number and one acknowledgement for all its messages, each
    // preceded by its 16-bit length.
    for (std::size_t at = ChanneledHeader; at + 2 <= d.size();) {
        const std::size_t length = LE::Read<std::uint16_t>(d.data() + at);
        if (length == 0 || at + 2 + length > d.size())
            break;
        HandlePayload(client, d.subspan(at + 2, length), from);
        at += 2 + length;
    }
}

void TestServer::HandlePayload(Client& client, std::span<const std::uint8_t> payload, const Platform::IPEndPoint& from)
{
    Protocol::NetDataReader reader;
    reader.SetSource(payload);
    std::unique_ptr<Protocol::INetMessage> message;
    // A payload that cannot be decoded is only counted; the connection stays open.
    if (!Protocol::MessageSerializer::TryUnpack(reader, message)) {
        ++UndecodedPayloads;
        return;
    }
    const auto id = static_cast<std::uint8_t>(message->Id());
    ++ReceivedCounts[id];
    ReceivedOrder.push_back(id);
    const std::shared_ptr<const Protocol::INetMessage> kept(std::move(message));
    // Only the kept messages are capped. The counts and the order go on past the cap, so they can
    // cover more messages than Received holds.
    if (Received.size() < MaxKeptMessages)
        Received.push_back(kept);
    if (kept->Id() == Protocol::MessageId::Hello) {
        // A client is greeted once; a second Hello is recorded above but gets no answer.
        if (client.GreetedAt)
            return;
        // Also the zero point for the script times of this client.
        client.GreetedAt = std::chrono::steady_clock::now();
        if (m_config.RejectReason) {
            RejectMsg reject;
            reject.Reason = *m_config.RejectReason;
            SendTo(client, reject, from);
            // A rejection normally ends the connection. With WelcomeAfterReject set, the queue
            // steps and the welcome follow it all the same.
            if (!m_config.WelcomeAfterReject) {
                Close(client, from);
                return;
            }
        }
        // Counts down to the front of the queue: QueueSteps 3 sends positions 3, 2 and 1, each
        // with size 3, and 0 sends none.
        for (int position = m_config.QueueSteps; position >= 1; --position) {
            QueueStatusMsg status;
            status.Position = static_cast<std::uint16_t>(position);
            status.Size = static_cast<std::uint16_t>(m_config.QueueSteps);
            SendTo(client, status, from);
        }
        WelcomeMsg welcome;
        welcome.Seed = m_config.Seed;
        welcome.ActorId = m_nextPeerId;
        welcome.SpawnX = m_config.SpawnX;
        welcome.SpawnY = m_config.SpawnY;
        welcome.SpawnZ = m_config.SpawnZ;
        welcome.Extra1 = m_config.BorderCentreX;
        welcome.Extra2 = m_config.BorderCentreZ;
        welcome.Extra3 = m_config.BorderRadius;
        welcome.ServerTick = m_config.ServerTick;
        SendTo(client, welcome, from);
    } else if (kept->Id() == Protocol::MessageId::ChunkCheck) {
        ChunkOkMsg ok;
        // Confirms every chunk asked about, whatever the entry says about it, so no chunk data is
        // ever sent in reply.
        for (const auto& entry : static_cast<const ChunkCheckMsg&>(*kept).Entries)
            ok.Coords.push_back(entry.Coord);
        SendTo(client, ok, from);
    }
}

void TestServer::SendTo(Client& client, const Protocol::INetMessage& message, const Platform::IPEndPoint& to)
{
    Protocol::NetDataWriter writer;
    Protocol::MessageSerializer::Pack(message, writer);
    const auto payload = writer.Data();
    const auto method = Protocol::Channels::DeliveryFor(message.Id());
    const auto channelId = static_cast<std::uint8_t>(static_cast<int>(method));
    Channel& channel = client.Channels[static_cast<std::uint8_t>(channelId | 0x80)]; // send side, apart from receive
    const bool sequenced =
        method == Protocol::DeliveryMethod::Sequenced || method == Protocol::DeliveryMethod::ReliableSequenced;
    const bool fragmented = payload.size() > MaxDatagramPayload;
    // Rounds up: 2500 bytes give (2500 + 999) / 1000 = 3 parts of 1000, 1000 and 500 bytes. An
    // empty payload still goes out as one datagram.
    const std::size_t total = fragmented ? (payload.size() + MaxDatagramPayload - 1) / MaxDatagramPayload : 1;
    // Taken once for the whole message, so its parts share a group, while each part gets a
    // sequence number of its own below.
    const std::uint16_t group = client.FragmentGroup++;
    for (std::size_t part = 0; part < total; ++part) {
        const auto piece = payload.subspan(part * MaxDatagramPayload,
                                           std::min(MaxDatagramPayload, payload.size() - part * MaxDatagramPayload));
        const std::size_t header = fragmented ? FragmentHeader : ChanneledHeader;
        std::vector<std::uint8_t> d(header + piece.size(), 0);
        d[0] = Head(PacketProperty::Channeled, client.ConnectionNumber);
        if (fragmented)
            d[0] |= 0x80;
        // A sequenced channel takes only packets newer than the last one it took, starting from
        // 0, so its numbers start at 1; the reliable windows start at 0.
        if (sequenced)
            channel.NextSendSequence =
                static_cast<std::uint16_t>((channel.NextSendSequence + 1) % Net::NetConstants::MaxSequence);
        LE::WriteU16(d.data() + 1, channel.NextSendSequence);
        if (!sequenced)
            channel.NextSendSequence =
                static_cast<std::uint16_t>((channel.NextSendSequence + 1) % Net::NetConstants::MaxSequence);
        d[3] = channelId;
        if (fragmented) {
            LE::WriteU16(d.data() + 4, group);
            LE::WriteU16(d.data() + 6, static_cast<std::uint16_t>(part));
            LE::WriteU16(d.data() + 8, static_cast<std::uint16_t>(total));
        }
        std::copy(piece.begin(), piece.end(), d.begin() + static_cast<std::ptrdiff_t>(header));
        m_socket.SendTo(d, to);
    }
}

// Tells the client and marks it closed. The connect time names the connection that ends.
void TestServer::Close(Client& client, const Platform::IPEndPoint& to)
{
    std::vector<std::uint8_t> d(9, 0);
    d[0] = Head(PacketProperty::Disconnect, client.ConnectionNumber);
    LE::WriteU64(d.data() + 1, static_cast<std::uint64_t>(client.ConnectTime));
    m_socket.SendTo(d, to);
    // The entry stays in the map, so Broadcast and CloseAll can loop over it and references to the
    // client remain valid. With Open false, the client's own disconnect does not raise
    // ClientsLeft.
    client.Open = false;
}

void TestServer::Broadcast(const Protocol::INetMessage& message)
{
    for (auto& [endPoint, client] : m_clients)
        if (client.Open)
            SendTo(client, message, endPoint);
}

void TestServer::CloseAll()
{
    for (auto& [endPoint, client] : m_clients)
        if (client.Open)
            Close(client, endPoint);
}

void TestServer::PlayScript()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto& [endPoint, client] : m_clients) {
        // Clients that have not said Hello have no start time yet.
        if (!client.Open || !client.GreetedAt)
            continue;
        // Each client has its own place and clock, so one that joins late still gets the whole
        // script. Delays count from the greeting, and a late call sends all that is due, in order.
        while (client.ScriptNext < m_script.size() && now >= *client.GreetedAt + m_script[client.ScriptNext].Delay) {
            SendTo(client, *m_script[client.ScriptNext].Message, endPoint);
            ++client.ScriptNext;
            // The furthest position reached by any client, not a sum over them.
            ScriptPlayed = std::max(ScriptPlayed, client.ScriptNext);
        }
    }
}

} // namespace Kestrelmoor::TestServer
