#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "RawUdpPeer.hpp"
#include "fixtures/HangGuard.hpp"
#include "net/NetManager.hpp"
#include "net/NetPeer.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Net::TestPeer {

namespace FuzzMarker {

constexpr std::uint8_t MarkerTag = 0xFE;

} // namespace FuzzMarker

// A connected client peer whose server is a raw socket on loopback. Feed sends datagrams from the
// server, then an unreliable marker payload, and waits until the marker arrives through the real
// receive thread (or the datagrams legitimately ended the connection, which the next Feed opens
// again). The transport must never crash, read out of bounds or stop handling what follows.
class PeerFuzzHarness {
public:
    PeerFuzzHarness()
    {
        m_listener.NetworkReceiveEvent.push_back(
            [this](const std::shared_ptr<NetPeer>&, NetPacketReader& reader, std::uint8_t, DeliveryMethod) {
                const auto bytes = reader.RemainingBytes();
                std::uint32_t counter = 0;
                if (bytes.size() == 5 && bytes[0] == FuzzMarker::MarkerTag) {
                    std::memcpy(&counter, bytes.data() + 1, 4);
                    if (counter == m_counter)
                        m_markerSeen = true;
                }
            });
        NetSettings settings;
        settings.UseIPv6 = false;
        settings.SetChannelsCount(33);
        settings.RecycleAfterDelivery = true;
        if (!m_manager.Start(settings))
            std::abort();
        m_client = Platform::IPEndPoint::V4(127, 0, 0, 1, m_manager.LocalPort());
    }

    void Feed(std::span<const std::vector<std::uint8_t>> datagrams)
    {
        EnsureConnected();
        for (const auto& d : datagrams)
            m_server.Send(d, m_client);
        ++m_counter;
        std::uint8_t marker[6] = {0, FuzzMarker::MarkerTag};
        std::memcpy(marker + 2, &m_counter, 4);
        m_server.Send(marker, m_client);
        m_markerSeen = false;
        // Only a receive path that stopped handling datagrams takes the guard's minutes (the fuzz
        // runs share busy cores with each other and the sanitizers).
        const auto until = std::chrono::steady_clock::now() + TestFixtures::HangGuard;
        while (!m_markerSeen && m_peer->State() == PeerState::Connected) {
            m_manager.PollEvents();
            if (std::chrono::steady_clock::now() > until)
                std::abort();
            std::this_thread::yield();
        }
        Drain();
    }

    const std::shared_ptr<NetPeer>& Peer() const { return m_peer; }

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
            m_server.Send(ConnectAcceptBytes(RequestConnectTime(*request), 0, 1), m_client);
            // A peer that leaves Connecting without connecting is asked again; one that never leaves
            // it is a hang, reported before the process stops.
            const auto until = std::chrono::steady_clock::now() + TestFixtures::HangGuard;
            while (m_peer->State() == PeerState::Connecting) {
                if (std::chrono::steady_clock::now() >= until) {
                    std::fprintf(stderr, "%s\n", TestFixtures::WaitedFor("the accepted peer to connect").c_str());
                    std::abort();
                }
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
    RawUdpPeer m_server;
    Platform::IPEndPoint m_client;
    std::shared_ptr<NetPeer> m_peer;
    std::uint32_t m_counter = 0;
    bool m_markerSeen = false;
};

} // namespace Kestrelmoor::Net::TestPeer
