// libFuzzer target: arbitrary datagrams from the server of a connected peer, through the real
// receive thread and dispatch on loopback. The transport must never crash, read out of bounds or
// stop handling the datagrams that follow; after each input a marker payload must still arrive
// (unless the input legitimately ended the connection, which the harness then re-opens).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "RawUdpPeer.hpp"
#include "net/NetManager.hpp"
#include "net/NetPeer.hpp"
#include "protocol/NetDataWriter.hpp"

using namespace Kestrelmoor;
using namespace Kestrelmoor::Net;

namespace {

constexpr std::uint8_t MarkerTag = 0xFE;

class Harness {
public:
    Harness()
    {
        m_listener.NetworkReceiveEvent.push_back(
            [this](const std::shared_ptr<NetPeer>&, NetPacketReader& reader, std::uint8_t, DeliveryMethod) {
                const auto bytes = reader.RemainingBytes();
                std::uint32_t counter = 0;
                if (bytes.size() == 5 && bytes[0] == MarkerTag) {
                    std::memcpy(&counter, bytes.data() + 1, 4);
                    if (counter == m_counter)
                        m_markerSeen = true;
                }
            });
        NetSettings settings;
        settings.UseIPv6 = false;
        settings.RecycleAfterDelivery = true;
        if (!m_manager.Start(settings))
            std::abort();
        m_client = Platform::IPEndPoint::V4(127, 0, 0, 1, m_manager.LocalPort());
    }

    void Feed(const std::uint8_t* data, std::size_t size)
    {
        EnsureConnected();
        m_server.Send({data, size}, m_client);
        ++m_counter;
        std::uint8_t marker[6] = {0, MarkerTag};
        std::memcpy(marker + 2, &m_counter, 4);
        m_server.Send(marker, m_client);
        m_markerSeen = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_markerSeen && m_peer->State() == PeerState::Connected) {
            m_manager.PollEvents();
            if (std::chrono::steady_clock::now() > until)
                std::abort(); // the receive path stopped handling datagrams
            std::this_thread::yield();
        }
        Drain();
    }

private:
    void EnsureConnected()
    {
        while (!m_peer || m_peer->State() != PeerState::Connected) {
            Drain();
            Protocol::NetDataWriter data;
            data.Put(std::string_view(""));
            m_peer = m_manager.Connect(m_server.EndPoint(), data.Data());
            auto request = m_server.ReceiveKind(PacketProperty::ConnectRequest);
            if (!m_peer || !request)
                std::abort();
            m_server.Send(TestPeer::ConnectAcceptBytes(TestPeer::RequestConnectTime(*request), 0, 1), m_client);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (m_peer->State() == PeerState::Connecting && std::chrono::steady_clock::now() < until) {
                m_manager.PollEvents();
                std::this_thread::yield();
            }
            m_manager.PollEvents();
        }
    }

    // Replies of the client (not-found notices, confirmations) are not examined here.
    void Drain()
    {
        while (m_server.Receive(std::chrono::milliseconds(0)))
            ;
    }

    EventBasedNetListener m_listener;
    NetManager m_manager{m_listener};
    TestPeer::RawUdpPeer m_server;
    Platform::IPEndPoint m_client;
    std::shared_ptr<NetPeer> m_peer;
    std::uint32_t m_counter = 0;
    bool m_markerSeen = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness harness;
    if (size == 0 || size > 1432)
        return 0; // an empty datagram is no datagram; larger ones do not fit the receive buffer
    harness.Feed(data, size);
    return 0;
}
