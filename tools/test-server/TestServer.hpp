#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/IPEndPoint.hpp"
#include "platform/UdpSocket.hpp"
#include "protocol/INetMessage.hpp"

namespace Kestrelmoor::TestServer {

// How the server answers a greeting.
struct TestServerConfig {
    std::int64_t Seed = 0;
    std::int64_t SpawnX = 0;
    std::int64_t SpawnY = 0;
    std::int64_t SpawnZ = 0;
    // The map border of the welcome (centre X, centre Z, half-extent); none with a half-extent of 0.
    std::int64_t BorderCentreX = 0;
    std::int64_t BorderCentreZ = 0;
    std::int64_t BorderRadius = 0;
    // The server's tick when the welcome is sent (its clock starts there).
    std::int64_t ServerTick = 0;
    int QueueSteps = 0;                      // queue statuses (positions N .. 1) before the welcome
    std::optional<std::string> RejectReason; // a reject before anything else
    bool WelcomeAfterReject = false;         // otherwise the connection is closed after the reject
};

// One scripted message: sent this long after the greeting came.
struct ScriptedMessage {
    std::chrono::milliseconds Delay{0};
    std::shared_ptr<const Protocol::INetMessage> Message;
};

// A small game server for tests and local play, speaking the server side of the transport on
// 127.0.0.1 by hand: it accepts every connect request, answers pings, acknowledges reliable
// packets, decodes what clients send, answers the greeting and chunk checks and plays a script.
// Single-threaded: the owner calls Pump in a loop.
class TestServer {
public:
    explicit TestServer(TestServerConfig config, std::uint16_t port = 0);

    std::uint16_t Port() const { return m_socket.LocalPort(); }
    bool IsOpen() const { return m_socket.IsOpen(); }
    void SetScript(std::vector<ScriptedMessage> script) { m_script = std::move(script); }

    // Handles what arrives within the wait and sends the scripted messages that are due.
    void Pump(std::chrono::milliseconds wait);

    // Sends a message to every connected client.
    void Broadcast(const Protocol::INetMessage& message);
    // Closes every connection from this side.
    void CloseAll();

    int ConnectedClients() const;
    // Messages decoded from clients, by id, and the ids in arrival order.
    std::map<std::uint8_t, int> ReceivedCounts;
    std::vector<std::uint8_t> ReceivedOrder;
    // Every message decoded from clients, in arrival order (the first MaxKeptMessages, so a server
    // left running keeps a bounded record), and those of one type.
    static constexpr std::size_t MaxKeptMessages = 100000;
    std::vector<std::shared_ptr<const Protocol::INetMessage>> Received;
    template <typename T>
    std::vector<T> ReceivedOf() const
    {
        std::vector<T> of;
        for (const auto& message : Received)
            if (const auto* m = dynamic_cast<const T*>(message.get()))
                of.push_back(*m);
        return of;
    }
    // Payloads that did not decode.
    int UndecodedPayloads = 0;
    // Clients that said goodbye themselves.
    int ClientsLeft = 0;
    // Scripted messages sent so far.
    std::size_t ScriptPlayed = 0;

private:
    struct Channel {
        std::uint16_t NextSendSequence = 0;
        // Receive side of a reliable channel: the acknowledgement window and its bits.
        int ReceiveWindowStart = 0;
        std::array<std::uint8_t, 8> Bits{};
    };
    struct Client {
        std::int64_t ConnectTime = 0;
        std::uint8_t ConnectionNumber = 0;
        bool Open = true;
        std::optional<std::chrono::steady_clock::time_point> GreetedAt;
        std::size_t ScriptNext = 0;
        std::map<std::uint8_t, Channel> Channels;
        std::uint16_t FragmentGroup = 0;
        // Messages arriving in fragments, by channel and fragment group: the parts so far.
        struct Assembly {
            std::vector<std::vector<std::uint8_t>> Parts;
            std::size_t Have = 0;
        };
        std::map<std::pair<std::uint8_t, std::uint16_t>, Assembly> Fragments;
    };

    void HandleDatagram(std::span<const std::uint8_t> d, const Platform::IPEndPoint& from);
    void HandleChanneled(Client& client, std::span<const std::uint8_t> d, const Platform::IPEndPoint& from);
    void HandlePayload(Client& client, std::span<const std::uint8_t> payload, const Platform::IPEndPoint& from);
    void SendTo(Client& client, const Protocol::INetMessage& message, const Platform::IPEndPoint& to);
    void Close(Client& client, const Platform::IPEndPoint& to);
    void PlayScript();

    TestServerConfig m_config;
    Platform::UdpSocket m_socket;
    std::unordered_map<Platform::IPEndPoint, Client> m_clients;
    std::vector<ScriptedMessage> m_script;
    std::int32_t m_nextPeerId = 1;
};

} // namespace Kestrelmoor::TestServer
