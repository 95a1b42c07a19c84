/*
 * Checks when a manager raises its events, how long the reader handed to a handler stays readable,
 * and whether peers can be connected and dropped while other threads work on them. Raw UDP sockets
 * play the remote side: their datagrams reach the manager's receive thread, which queues events,
 * and the handlers run when the test thread calls PollEvents. A PeerNotFound answer to a later
 * datagram from an unknown socket serves as proof that an earlier datagram has been handled. The
 * thread tests at the end answer from threads of their own, which must be stopped and joined
 * before the sockets they use go away.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientFixture.hpp"
#include "fixtures/WaitUntil.hpp"
#include "net/NetConstants.hpp"

namespace Kestrelmoor::Net {
namespace {

using TestPeer::ClientFixture;
using TestPeer::RawUdpPeer;

using NetEventsTest = ClientFixture;

TEST_F(NetEventsTest, RecycledReaderReadsNothingAfterItsHandler)
{
    // Keeps the reader's address beyond the handler on purpose. The later check relies on the
    // reader object still existing after delivery, with its contents gone.
    NetPacketReader* kept = nullptr;
    listener.NetworkReceiveEvent.push_back(
        [&kept](const std::shared_ptr<NetPeer>&, NetPacketReader& reader, std::uint8_t, DeliveryMethod) {
            EXPECT_EQ(reader.AvailableBytes(), 3);
            kept = &reader;
        });
    ASSERT_TRUE(Connected());
    server.Send(TestPeer::UnreliableBytes(0, std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    ASSERT_NE(kept, nullptr);
    // The same reader held 3 bytes inside the handler, so 0 here shows that recycling took place
    // once the handler had returned.
    EXPECT_EQ(kept->AvailableBytes(), 0);
}

TEST_F(NetEventsTest, WithoutRecycleAfterDeliveryTheApplicationRecycles)
{
    // The changed setting reaches the manager through Restart, so it has to be set before that
    // call and before the peer connects.
    settings.RecycleAfterDelivery = false;
    Restart();
    NetPacketReader* kept = nullptr;
    listener.NetworkReceiveEvent.push_back([&kept](const std::shared_ptr<NetPeer>&, NetPacketReader& reader,
                                                   std::uint8_t, DeliveryMethod) { kept = &reader; });
    ASSERT_TRUE(Connected());
    server.Send(TestPeer::UnreliableBytes(0, std::vector<std::uint8_t>{4, 5}));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    ASSERT_NE(kept, nullptr);
    // An assertion rather than an expectation, so the two GetByte calls below never run on a
    // reader that lacks the two bytes.
    ASSERT_EQ(kept->AvailableBytes(), 2);
    EXPECT_EQ(kept->GetByte(), 4);
    EXPECT_EQ(kept->GetByte(), 5);
    kept->Recycle();
    EXPECT_EQ(kept->AvailableBytes(), 0);
    kept->Recycle(); // a second call changes nothing
}

TEST_F(NetEventsTest, EventsRaisedDuringPollWaitForTheNextPoll)
{
    // Unlike Connected, this leaves the attempt open. The test sends the accept itself further
    // down, after its own PeerConnected handler is in place.
    auto peer = ConnectToServer();
    ASSERT_TRUE(peer);
    manager.PollEvents(); // nothing queued: nothing happens
    EXPECT_TRUE(events.empty());
    bool sawPayloadInside = false;
    bool payloadHandled = false;
    RawUdpPeer stranger;
    const auto client = Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort());
    // Runs inside PollEvents on the test thread. It sends a payload and blocks until the receive
    // thread has dealt with it, so the payload's event is raised while the poll that called this
    // handler is still going on.
    listener.PeerConnectedEvent.push_back([&](const std::shared_ptr<NetPeer>&) {
        server.Send(TestPeer::UnreliableBytes(0, std::vector<std::uint8_t>{9}));
        // The receive thread handles datagrams in arrival order: the answer to a stranger's
        // datagram sent after the payload means the payload's event is queued by now.
        stranger.Send(std::vector<std::uint8_t>{1, 0, 0, 2}, client);
        payloadHandled = stranger.ReceiveKind(PacketProperty::PeerNotFound).has_value();
        sawPayloadInside = Count(NetEventKind::PayloadReceived) > 0;
    });
    // The accept has to repeat the connect time of the request it answers, which is why it is
    // built from the client's own first request.
    server.Send(TestPeer::ConnectAcceptBytes(TestPeer::RequestConnectTime(firstRequest), 0, 1));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerConnected));
    // Must hold for the next two checks to mean anything: had the payload not been handled yet,
    // its absence would prove nothing about queueing.
    EXPECT_TRUE(payloadHandled);
    EXPECT_FALSE(sawPayloadInside);
    // The poll that raised PeerConnected has returned by now, and the payload's event is still
    // waiting. The next poll delivers it.
    EXPECT_EQ(Count(NetEventKind::PayloadReceived), 0);
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
}

// The remote side played by a second manager of this transport: it sees our request through its
// listener, never accepts it, and our attempt runs out.
TEST_F(NetEventsTest, AManagerSeesAnotherManagersRequest)
{
    // Declared before the manager that uses it, so it is destroyed after it.
    EventBasedNetListener serverListener;
    NetManager serverManager(serverListener);
    NetSettings serverSettings;
    serverSettings.UseIPv6 = false;
    std::vector<ConnectionRequest> requests;
    // Stores a copy of the request, which can then be examined after the handler has returned.
    serverListener.ConnectionRequestEvent.push_back([&](ConnectionRequest& r) { requests.push_back(r); });
    ASSERT_TRUE(serverManager.Start(serverSettings));

    Protocol::NetDataWriter data;
    data.Put(std::string_view(""));
    auto peer = manager.Connect("127.0.0.1", serverManager.LocalPort(), data);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(TestFixtures::WaitUntil(
        [&] {
            // The second manager has an event queue of its own, so it needs its own poll before
            // its listener sees the request.
            serverManager.PollEvents();
            return !requests.empty();
        },
        "the other manager to see the request"));
    EXPECT_EQ(requests[0].RemoteEndPoint.Port, manager.LocalPort());
    // The same stamp identifies the attempt on both sides: in the other tests the server's accept
    // sends it back.
    EXPECT_EQ(requests[0].Request.ConnectionTime, peer->ConnectStamp());
    EXPECT_EQ(requests[0].Request.Data, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(requests[0].Request.TargetAddress,
              Platform::IPEndPoint::V4(127, 0, 0, 1, serverManager.LocalPort()).NativeAddress());

    // Each step is one whole logic pass on the advanced clock, however busy the machine is.
    for (int i = 0; i < 11 && Count(NetEventKind::PeerDisconnected) == 0; ++i) {
        // At most 11 steps of 501 ms, 5,511 ms on the test clock. The poll after each step is what
        // lets the loop condition notice the disconnect event and end early.
        Step(501);
        manager.PollEvents();
    }
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    EXPECT_EQ(Find(NetEventKind::PeerDisconnected)->Reason, DisconnectReason::ConnectionFailed);
}

TEST(NetManagerOptionsTest, StatisticsAndUnconnectedMessagesWhenSwitchedOn)
{
    EventBasedNetListener listener;
    std::vector<std::pair<std::vector<std::uint8_t>, UnconnectedMessageType>> unconnected;
    listener.NetworkReceiveUnconnectedEvent.push_back(
        [&](const Platform::IPEndPoint&, NetPacketReader& reader, UnconnectedMessageType type) {
            // The bytes are copied out here because the reader is recycled as soon as the handler
            // returns.
            const auto bytes = reader.RemainingBytes();
            unconnected.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), type);
        });
    NetManager manager(listener);
    NetSettings settings;
    settings.UseIPv6 = false;
    settings.RecycleAfterDelivery = true;
    settings.CollectStatistics = true;
    settings.AcceptUnconnected = true;
    settings.AcceptBroadcast = true;
    ASSERT_TRUE(manager.Start(settings));
    RawUdpPeer server;
    Protocol::NetDataWriter data;
    data.Put(std::string_view(""));
    auto peer = manager.Connect("127.0.0.1", server.Port(), data);
    const auto request = server.ReceiveKind(PacketProperty::ConnectRequest);
    ASSERT_TRUE(request);
    // Read straight after the first request has arrived: a resent request would raise the count to
    // 2 and the bytes to 72.
    EXPECT_EQ(manager.Statistics.PacketsSent.load(), 1);
    EXPECT_EQ(manager.Statistics.BytesSent.load(), 36);

    const auto client = Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort());
    server.Send(TestPeer::ConnectAcceptBytes(TestPeer::RequestConnectTime(*request), 0, 1), client);
    server.Send(std::vector<std::uint8_t>{9, 1, 2}, client);
    server.Send(std::vector<std::uint8_t>{12, 3}, client);
    ASSERT_TRUE(TestFixtures::WaitUntil(
        [&] {
            manager.PollEvents();
            return unconnected.size() >= 2;
        },
        "both unconnected datagrams"));
    ASSERT_EQ(unconnected.size(), 2u);
    EXPECT_EQ(unconnected[0].first, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(unconnected[0].second, UnconnectedMessageType::Basic);
    EXPECT_EQ(unconnected[1].first, (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(unconnected[1].second, UnconnectedMessageType::Broadcast);
    // The accept of 15 bytes, the message of 3 and the broadcast of 2 make three packets and 20
    // bytes. The accept went out first, so it is already counted when both messages have been
    // seen.
    EXPECT_EQ(manager.Statistics.PacketsReceived.load(), 3);
    EXPECT_EQ(manager.Statistics.BytesReceived.load(), 15 + 3 + 2);
    // Unconnected and broadcast datagrams are handled before any peer is looked up.
    EXPECT_EQ(peer->Statistics.PacketsReceived.load(), 1);
}

// Immediate receive events cover connection payloads only: an unconnected message still waits
// for PollEvents.
TEST(NetManagerOptionsTest, UnconnectedMessagesAreQueuedDespiteImmediateReceive)
{
    EventBasedNetListener listener;
    // Atomic because immediate delivery may run handlers on the receive thread, and this counter
    // has to stay readable if the message were delivered that way.
    std::atomic<int> unconnected{0};
    listener.NetworkReceiveUnconnectedEvent.push_back(
        [&](const Platform::IPEndPoint&, NetPacketReader&, UnconnectedMessageType) { ++unconnected; });
    NetManager manager(listener);
    NetSettings settings;
    settings.UseIPv6 = false;
    settings.RecycleAfterDelivery = true;
    settings.AcceptUnconnected = true;
    settings.DeliverReceiveImmediately = true;
    ASSERT_TRUE(manager.Start(settings));
    RawUdpPeer stranger;
    const auto client = Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort());
    stranger.Send(std::vector<std::uint8_t>{9, 1, 2}, client);
    // Datagrams are handled in order: the answer to the next one means the first was handled.
    stranger.Send(std::vector<std::uint8_t>{1, 0, 0, 2}, client);
    ASSERT_TRUE(stranger.ReceiveKind(PacketProperty::PeerNotFound));
    EXPECT_EQ(unconnected.load(), 0);
    manager.PollEvents();
    EXPECT_EQ(unconnected.load(), 1);
}

// A server that answers a request the moment it arrives, with its accept and, the first time, a
// payload right behind it: both must find the peer the request came from, every time.
TEST(NetManagerThreadsTest, AnAnswerByReturnFindsThePeer)
{
    RawUdpPeer server;
    std::atomic<bool> stop{false};
    std::thread answering([&] {
        std::int64_t answered = 0;
        while (!stop.load()) {
            // The short wait bounds how long the thread takes to notice the stop flag when no
            // datagram arrives.
            auto d = server.Receive(std::chrono::milliseconds(20));
            if (!d || d->empty())
                continue;
            // The low five bits hold the kind and the next two the connection number: 0x24 would
            // be kind 4, a ping, with number 1. The number goes back in both replies.
            const auto kind = static_cast<PacketProperty>((*d)[0] & 0x1F);
            const std::uint8_t number = static_cast<std::uint8_t>(((*d)[0] >> 5) & 3);
            // The size check keeps a short datagram away from RequestConnectTime, which reads the
            // time out of the request's bytes.
            if (kind == PacketProperty::ConnectRequest && d->size() >= 18) {
                const std::int64_t time = TestPeer::RequestConnectTime(*d);
                server.Send(TestPeer::ConnectAcceptBytes(time, number, 1));
                // A repeated request carries the same time and gets another accept but no second
                // payload. Each round's request therefore needs a time different from the last
                // one, even though the manager's clock stands still.
                if (time != answered)
                    server.Send(TestPeer::UnreliableBytes(number, std::vector<std::uint8_t>{1, 2, 3}));
                answered = time;
            } else if (kind == PacketProperty::Disconnect) {
                const std::uint8_t ok = static_cast<std::uint8_t>(PacketProperty::ShutdownOk);
                server.Send({&ok, 1});
            }
        }
    });

    EventBasedNetListener listener;
    int received = 0;
    listener.NetworkReceiveEvent.push_back(
        [&](const std::shared_ptr<NetPeer>&, NetPacketReader&, std::uint8_t, DeliveryMethod) { ++received; });
    // A clock that stands still: no request is resent, so each payload has one chance only.
    NetManager manager(listener, std::make_shared<TestPeer::ManualClock>());
    NetSettings settings;
    settings.UseIPv6 = false;
    settings.RecycleAfterDelivery = true;
    ASSERT_TRUE(manager.Start(settings));
    Protocol::NetDataWriter data;
    data.Put(std::string_view(""));
    constexpr int Rounds = 100;
    // Declared outside the loop so that its value survives an early exit and names the round that
    // failed.
    int round = 0;
    for (; round < Rounds; ++round) {
        ASSERT_TRUE(manager.Connect("127.0.0.1", server.Port(), data));
        const testing::AssertionResult arrived = TestFixtures::WaitUntil(
            [&] {
                manager.PollEvents();
                // The counter runs on across rounds: round 0 needs one payload in all, round 99
                // needs 100.
                return received > round;
            },
            "the payload of round " + std::to_string(round));
        // Leaves the loop, not the test, so that the stop and join below still run.
        if (!arrived)
            break;
        // Does not wait for the confirmation, so the next Connect to the same address may come
        // while the old connection is still closing.
        manager.DisconnectAll();
    }
    manager.Stop();
    stop = true;
    answering.join();
    EXPECT_EQ(round, Rounds) << "the payload of round " << round << " was lost";
}

// Several servers connect, talk and close while the main thread connects and disconnects: the
// logic thread walks the peers while Connect and the receive thread change the table.
TEST(NetManagerThreadsTest, ConnectAndDisconnectWhileTrafficFlows)
{
    constexpr int ServerCount = 4;
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<RawUdpPeer>> servers;
    for (int i = 0; i < ServerCount; ++i)
        servers.push_back(std::make_unique<RawUdpPeer>());
    std::vector<std::thread> threads;
    for (auto& s : servers) {
        // Each thread gets a plain pointer to its own socket. The vector is filled before the
        // first thread starts and owns the sockets until after the join.
        threads.emplace_back([&stop, server = s.get()] {
            while (!stop.load()) {
                auto d = server->Receive(std::chrono::milliseconds(20));
                if (!d || d->empty())
                    continue;
                const auto kind = static_cast<PacketProperty>((*d)[0] & 0x1F);
                const std::uint8_t number = static_cast<std::uint8_t>(((*d)[0] >> 5) & 3);
                if (kind == PacketProperty::ConnectRequest && d->size() >= 18) {
                    server->Send(TestPeer::ConnectAcceptBytes(TestPeer::RequestConnectTime(*d), number, 1));
                    // Every request is answered with ten payloads, a repeated one too, so the
                    // total received is not fixed.
                    for (int k = 0; k < 10; ++k)
                        server->Send(TestPeer::UnreliableBytes(number, std::vector<std::uint8_t>(20, 7)));
                } else if (kind == PacketProperty::Disconnect) {
                    const std::uint8_t ok = static_cast<std::uint8_t>(PacketProperty::ShutdownOk);
                    server->Send({&ok, 1});
                }
            }
        });
    }

    EventBasedNetListener listener;
    int connected = 0;
    int received = 0;
    listener.PeerConnectedEvent.push_back([&](const std::shared_ptr<NetPeer>&) { ++connected; });
    listener.NetworkReceiveEvent.push_back([&](const std::shared_ptr<NetPeer>&, NetPacketReader& r, std::uint8_t,
                                               DeliveryMethod) { received += r.AvailableBytes() == 20; });
    NetManager manager(listener);
    NetSettings settings;
    settings.UseIPv6 = false;
    settings.RecycleAfterDelivery = true;
    ASSERT_TRUE(manager.Start(settings));
    Protocol::NetDataWriter data;
    data.Put(std::string_view(""));
    constexpr int Rounds = 5;
    for (int round = 0; round < Rounds; ++round) {
        // Holding the peers here keeps them alive, so their state can still be read after the
        // manager has let go of them.
        std::vector<std::shared_ptr<NetPeer>> peers;
        for (auto& s : servers)
            peers.push_back(manager.Connect("127.0.0.1", s->Port(), data));
        EXPECT_TRUE(TestFixtures::WaitUntil(
            [&] {
                manager.PollEvents();
                return manager.ConnectedPeersCount() >= ServerCount;
            },
            "every server to connect"));
        // A connection may complete between the poll and the count in the wait above. This poll
        // raises its PeerConnected event before the round disconnects.
        manager.PollEvents();
        manager.DisconnectAll();
        // Wait for the confirmations so the next round's Connect starts afresh.
        const auto allClosed = [&] {
            // An entry without a peer counts as closed, so it cannot hold up the wait.
            for (const auto& p : peers)
                if (p && p->State() != PeerState::Disconnected)
                    return false;
            return true;
        };
        EXPECT_TRUE(TestFixtures::WaitUntil(allClosed, "every peer to confirm its disconnect"));
        manager.PollEvents();
    }
    manager.Stop();
    stop = true;
    for (auto& t : threads)
        t.join();
    // Five rounds with four servers make 20, so a peer reported twice or not at all in some round
    // shows up here.
    EXPECT_EQ(connected, Rounds * ServerCount);
    // Unreliable payloads may be lost or arrive once the peer is closing, so no exact number is
    // expected.
    EXPECT_GT(received, 0);
    EXPECT_EQ(manager.ConnectedPeersCount(), 0);
}

} // namespace
} // namespace Kestrelmoor::Net
