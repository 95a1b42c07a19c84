#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/LittleEndian.hpp"
#include "fixtures/HangGuard.hpp"
#include "net/NetPacket.hpp"
#include "platform/IPEndPoint.hpp"
#include "platform/UdpSocket.hpp"

namespace Kestrelmoor::Net::TestPeer {

// A bare UDP socket on 127.0.0.1 that plays the remote side of the transport by hand: it sees the
// exact bytes the client sends and answers with datagrams built byte by byte.
class RawUdpPeer {
public:
    RawUdpPeer()
    {
        Platform::SocketResult error;
        m_socket = Platform::UdpSocket::Open(Platform::AddressFamily::IPv4, error);
        m_socket.Bind(Platform::IPEndPoint::V4(127, 0, 0, 1, 0));
    }

    std::uint16_t Port() const { return m_socket.LocalPort(); }
    Platform::IPEndPoint EndPoint() const { return Platform::IPEndPoint::V4(127, 0, 0, 1, Port()); }

    // The next datagram within the wait; by default one that must come (the sender is a thread on
    // a machine that may be busy: the guard only stops a hang).
    std::optional<std::vector<std::uint8_t>> Receive(std::chrono::milliseconds wait = TestFixtures::HangGuard)
    {
        bool ready = false;
        bool unused = false;
        Platform::UdpSocket::WaitReadable(&m_socket, nullptr, static_cast<int>(wait.count()) * 1000, ready, unused);
        if (!ready)
            return std::nullopt;
        std::vector<std::uint8_t> buffer(2048);
        const auto r = m_socket.ReceiveFrom(buffer, LastSender);
        if (!r.Ok())
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(r.Bytes));
        return buffer;
    }

    // The next datagram of one kind, skipping others (none when the wait runs out first).
    std::optional<std::vector<std::uint8_t>>
    ReceiveKind(PacketProperty kind, std::chrono::milliseconds wait = TestFixtures::HangGuard)
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            auto d = Receive(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
            if (d && !d->empty() && ((*d)[0] & 0x1F) == static_cast<std::uint8_t>(kind))
                return d;
        }
        return std::nullopt;
    }

    // True when nothing arrives within the wait (a window: a slow sender cannot make it fail).
    bool Silent(std::chrono::milliseconds wait = std::chrono::milliseconds(150)) { return !Receive(wait); }

    void Send(std::span<const std::uint8_t> bytes, const Platform::IPEndPoint& to) { m_socket.SendTo(bytes, to); }
    const Platform::UdpSocket& Raw() const { return m_socket; }
    void Send(std::span<const std::uint8_t> bytes) { Send(bytes, LastSender); }

    Platform::IPEndPoint LastSender;

private:
    Platform::UdpSocket m_socket;
};

// The waits of the tests, in milliseconds.
constexpr std::chrono::milliseconds Ms(int n)
{
    return std::chrono::milliseconds(n);
}

// Datagrams of the server's side, byte by byte.
inline std::vector<std::uint8_t> ConnectAcceptBytes(std::int64_t connectTime, std::uint8_t connectionNumber,
                                                    std::int32_t peerId)
{
    std::vector<std::uint8_t> d(15, 0);
    d[0] = static_cast<std::uint8_t>(PacketProperty::ConnectAccept);
    Core::LittleEndian::WriteU64(d.data() + 1, static_cast<std::uint64_t>(connectTime));
    d[9] = connectionNumber;
    d[10] = 0;
    Core::LittleEndian::WriteI32(d.data() + 11, peerId);
    return d;
}

inline std::vector<std::uint8_t> DisconnectBytes(std::int64_t connectTime, std::uint8_t connectionNumber,
                                                 std::span<const std::uint8_t> data = {})
{
    std::vector<std::uint8_t> d(9, 0);
    d[0] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(PacketProperty::Disconnect) | (connectionNumber << 5));
    Core::LittleEndian::WriteU64(d.data() + 1, static_cast<std::uint64_t>(connectTime));
    d.resize(9 + data.size());
    std::copy(data.begin(), data.end(), d.begin() + 9);
    return d;
}

inline std::vector<std::uint8_t> UnreliableBytes(std::uint8_t connectionNumber, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> d(1 + payload.size());
    d[0] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(PacketProperty::Unreliable) | (connectionNumber << 5));
    std::copy(payload.begin(), payload.end(), d.begin() + 1);
    return d;
}

// A channeled datagram of a channel index with a sequence number; with `fragment` set (group id,
// part, total) a fragment of a larger payload.
struct FragmentHeader {
    std::uint16_t Group;
    std::uint16_t Part;
    std::uint16_t Total;
};
inline std::vector<std::uint8_t> ChanneledBytes(std::uint8_t connectionNumber, std::uint16_t sequence,
                                                std::uint8_t channelId, std::span<const std::uint8_t> payload,
                                                std::optional<FragmentHeader> fragment = std::nullopt)
{
    const std::size_t header = fragment ? 10 : 4;
    std::vector<std::uint8_t> d(header + payload.size(), 0);
    d[0] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(PacketProperty::Channeled) | (connectionNumber << 5));
    if (fragment)
        d[0] |= 0x80;
    Core::LittleEndian::WriteU16(d.data() + 1, sequence);
    d[3] = channelId;
    if (fragment) {
        Core::LittleEndian::WriteU16(d.data() + 4, fragment->Group);
        Core::LittleEndian::WriteU16(d.data() + 6, fragment->Part);
        Core::LittleEndian::WriteU16(d.data() + 8, fragment->Total);
    }
    std::copy(payload.begin(), payload.end(), d.begin() + static_cast<std::ptrdiff_t>(header));
    return d;
}

// A 13-byte acknowledgement of a reliable channel: the window start and the sequences it covers.
inline std::vector<std::uint8_t> AckBytes(std::uint8_t connectionNumber, std::uint16_t windowStart,
                                          std::uint8_t channelId, std::span<const int> acknowledged)
{
    std::vector<std::uint8_t> d(13, 0);
    d[0] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(PacketProperty::Ack) | (connectionNumber << 5));
    Core::LittleEndian::WriteU16(d.data() + 1, windowStart);
    d[3] = channelId;
    for (const int s : acknowledged)
        d[static_cast<std::size_t>(4 + (s % 64) / 8)] |= static_cast<std::uint8_t>(1 << ((s % 64) % 8));
    return d;
}

inline std::int64_t RequestConnectTime(std::span<const std::uint8_t> request)
{
    return static_cast<std::int64_t>(Core::LittleEndian::ReadU64(request.data() + 5));
}

} // namespace Kestrelmoor::Net::TestPeer
