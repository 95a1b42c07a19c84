#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ManualClock.hpp"
#include "RawUdpPeer.hpp"
#include "fixtures/WaitUntil.hpp"
#include "net/NetManager.hpp"
#include "net/NetPeer.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Net::TestPeer {

// What the listener saw, in order.
struct SeenEvent {
    NetEventKind Kind;
    std::shared_ptr<NetPeer> Peer;
    DisconnectReason Reason = DisconnectReason::ConnectionFailed;
    std::vector<std::uint8_t> Payload;
    DeliveryMethod Method = DeliveryMethod::Unreliable;
};

// A client manager on a hand-driven clock, with a raw UDP socket as its server.
class ClientFixture : public ::testing::Test {
protected:
    ClientFixture()
    {
        listener.PeerConnectedEvent.push_back([this](const std::shared_ptr<NetPeer>& p) {
            events.push_back(
                {NetEventKind::PeerConnected, p, DisconnectReason::ConnectionFailed, {}, DeliveryMethod::Unreliable});
        });
        listener.PeerDisconnectedEvent.push_back([this](const std::shared_ptr<NetPeer>& p, DisconnectInfo& info) {
            auto bytes = info.Payload.RemainingBytes();
            events.push_back({NetEventKind::PeerDisconnected, p, info.Reason, {bytes.begin(), bytes.end()}});
        });
        listener.NetworkReceiveEvent.push_back(
            [this](const std::shared_ptr<NetPeer>& p, NetPacketReader& reader, std::uint8_t, DeliveryMethod method) {
                auto bytes = reader.RemainingBytes();
                events.push_back({NetEventKind::PayloadReceived, p, {}, {bytes.begin(), bytes.end()}, method});
            });
        settings.RecycleAfterDelivery = true;
        settings.UseIPv6 = false;
    }

    void SetUp() override { ASSERT_TRUE(manager.Start(settings)); }

    // Starts the manager again with changed settings.
    void Restart()
    {
        manager.Stop();
        ASSERT_TRUE(manager.Start(settings));
    }

    // Connects to the raw server and returns the peer and the first request's bytes.
    std::shared_ptr<NetPeer> ConnectToServer()
    {
        Protocol::NetDataWriter data;
        data.Put(std::string_view(""));
        auto peer = manager.Connect("127.0.0.1", server.Port(), data);
        if (!peer)
            return nullptr;
        firstRequest = server.ReceiveKind(PacketProperty::ConnectRequest).value_or(std::vector<std::uint8_t>{});
        // The logic thread has passed over the peer once, so the clock's next step reaches it.
        manager.RunLogicStep();
        return peer;
    }

    // Connects and completes the handshake with the given connection number.
    std::shared_ptr<NetPeer> Connected(std::uint8_t connectionNumber = 0)
    {
        auto peer = ConnectToServer();
        if (!peer || firstRequest.empty())
            return nullptr;
        connectTime = RequestConnectTime(firstRequest);
        server.Send(ConnectAcceptBytes(connectTime, connectionNumber, 77));
        if (!PollUntil([&] { return peer->State() == PeerState::Connected; }))
            return nullptr;
        return peer;
    }

    // Polls events until the condition holds (the guard only stops a hang: the transport threads
    // run freely on a machine that may be busy).
    testing::AssertionResult PollUntil(const std::function<bool()>& condition,
                                       std::string_view what = "the transport's events")
    {
        return TestFixtures::WaitUntil(
            [&] {
                manager.PollEvents();
                return condition();
            },
            what);
    }

    testing::AssertionResult PollUntilEvent(NetEventKind kind)
    {
        return PollUntil([&] { return Count(kind) > 0; }, "an event of kind " + std::to_string(static_cast<int>(kind)));
    }

    int Count(NetEventKind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.Kind == kind;
        return n;
    }

    const SeenEvent* Find(NetEventKind kind) const
    {
        for (const auto& e : events)
            if (e.Kind == kind)
                return &e;
        return nullptr;
    }

    // One whole pass of the logic thread on the clock as it stands.
    void LetLogicRun() { manager.RunLogicStep(); }
    // Moves the clock on and runs one logic pass with it.
    void Step(double milliseconds)
    {
        clock->Advance(milliseconds);
        manager.RunLogicStep();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventBasedNetListener listener;
    NetSettings settings;
    NetManager manager{listener, clock};
    RawUdpPeer server;
    std::vector<SeenEvent> events;
    std::vector<std::uint8_t> firstRequest;
    std::int64_t connectTime = 0;
};

} // namespace Kestrelmoor::Net::TestPeer
