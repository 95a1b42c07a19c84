/*
 * Runs a GameClient against a TestServer on loopback and checks how its state, its events and its
 * sends behave while joining, queuing, being rejected, losing the connection or failing to
 * connect. The handlers set in Subscribe turn what the client raises into plain vectors, and
 * RunUntil pumps server and client in turn until those vectors or the client's state show what a
 * test waits for. Tests that need a server call Serve before connecting, and tests that read the
 * vectors call Subscribe first, since the welcome arrives during the join.
 */
#include "net/GameClient.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestServer.hpp"
#include "fixtures/WaitUntil.hpp"
#include "net/NetPeer.hpp"
#include "platform/UdpSocket.hpp"

namespace Kestrelmoor::Net {
namespace {

using namespace Protocol::Messages;
using TestServer::TestServerConfig;

// The parse result is dereferenced unchecked, so the literal has to remain a well-formed UUID.
const Core::Uuid PlayerUuid = *Core::Uuid::TryParse("0f8e6a3c-2b1d-4c5e-9a7b-123456789abc");

// A client and the loopback test server, driven from one thread: each turn the server handles what
// arrived and the client polls its events.
class GameClientTest : public ::testing::Test {
protected:
    void Serve(TestServerConfig config) { server = std::make_unique<TestServer::TestServer>(std::move(config)); }

    // Has 23 handlers that end in Seen, one per message type. A reject and a chunk confirmation
    // have none. EveryServerMessageRaisesItsEvent relies on that number, so a new server message
    // needs a handler here and a new count there.
    void Subscribe()
    {
        client.add_OnWelcome([this](const WelcomeMsg& m) { Seen(m); });
        client.add_OnQueueStatus([this](const QueueStatusMsg& m) {
            Seen(m);
            // Read inside the handler, so it shows the state the client already has when the event
            // is raised, not the one it reaches later in the turn.
            statesAtQueueStatus.push_back(client.State);
        });
        client.add_OnChunkCorrection([this](const ChunkCorrectionMsg& m) { Seen(m); });
        client.add_OnActorSnapshot([this](const ActorSnapshotMsg& m) { Seen(m); });
        client.add_OnActorDespawn([this](const ActorDespawnMsg& m) { Seen(m); });
        client.add_OnWorldEvent([this](const WorldEventMsg& m) { Seen(m); });
        client.add_OnRideState([this](const RideStateMsg& m) { Seen(m); });
        client.add_OnTransitSchedule([this](const TransitScheduleMsg& m) { Seen(m); });
        client.add_OnLiftState([this](const LiftStateMsg& m) { Seen(m); });
        client.add_OnLiftRide([this](const LiftRideMsg& m) { Seen(m); });
        client.add_OnChat([this](const ChatMsg& m) { Seen(m); });
        client.add_OnGodGrant([this](const GodGrantMsg& m) { Seen(m); });
        client.add_OnNpcDetails([this](const NpcDetailsMsg& m) { Seen(m); });
        client.add_OnNpcMotion([this](const NpcMotionMsg& m) { Seen(m); });
        client.add_OnTimeChange([this](const TimeChangeMsg& m) { Seen(m); });
        client.add_OnQuestState([this](const QuestStateMsg& m) { Seen(m); });
        client.add_OnQuestOffer([this](const QuestOfferMsg& m) { Seen(m); });
        client.add_OnQuestTurnIn([this](const QuestTurnInMsg& m) { Seen(m); });
        client.add_OnInventorySync([this](const InventorySyncMsg& m) { Seen(m); });
        client.add_OnCurrency([this](const CurrencyMsg& m) { Seen(m); });
        client.add_OnLogoVisibility([this](const LogoVisibilityMsg& m) { Seen(m); });
        client.add_OnLandmarkPois([this](const LandmarkPoisMsg& m) { Seen(m); });
        client.add_OnForceTeleport([this](const ForceTeleportMsg& m) { Seen(m); });
        client.add_OnDisconnected([this](const std::string& reason) { disconnects.push_back(reason); });
    }

    // Messages of different types share one vector as text, so two messages count as equal here
    // when their ToString output is equal.
    void Seen(const Protocol::INetMessage& m) { seen.push_back(m.ToString()); }

    // Turns until the condition holds; the guard only stops a hang (the machine may be busy).
    testing::AssertionResult RunUntil(const std::function<bool()>& condition,
                                      std::string_view what = "the client and the server to get there")
    {
        return TestFixtures::WaitUntil(
            [&] {
                // Tests of failed connections run without a server, and then a turn only polls the
                // client.
                if (server)
                    server->Pump(std::chrono::milliseconds(2));
                // Polling comes before the condition, so the condition sees the events raised in
                // this same turn.
                client.PollEvents();
                return condition();
            },
            what, TestFixtures::NoPause);
    }

    // Needs Serve first, because the port comes from the server. The peer Connect returns is not
    // checked: a failed connect shows up as a wait that never reaches Joined.
    testing::AssertionResult ConnectAndJoin()
    {
        client.Connect("127.0.0.1", server->Port());
        return RunUntil([&] { return client.State == GameClientState::Joined; }, "the client to join");
    }

    GameClient client{"Ada", PlayerUuid};
    std::unique_ptr<TestServer::TestServer> server;
    std::vector<std::string> seen;
    std::vector<std::string> disconnects;
    std::vector<GameClientState> statesAtQueueStatus;
};

TEST_F(GameClientTest, JoinsWithTheWelcomeAndGreetsFirst)
{
    TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 10;
    config.SpawnY = 70;
    config.SpawnZ = -30;
    Serve(config);
    Subscribe();
    EXPECT_EQ(client.State, GameClientState::Disconnected);
    ASSERT_NE(client.Connect("127.0.0.1", server->Port()), nullptr);
    // PollEvents has not run yet, so Connecting is expected as soon as Connect returns.
    EXPECT_EQ(client.State, GameClientState::Connecting);
    // Sent while the connection is still coming up: dropped, never queued.
    ChatMsg early;
    early.Text = "too early";
    client.Send(early);

    ASSERT_TRUE(RunUntil([&] { return client.State == GameClientState::Joined; }));
    ASSERT_TRUE(client.Welcome.has_value());
    EXPECT_EQ(client.Welcome->Seed, 4242);
    EXPECT_EQ(client.Welcome->SpawnZ, -30);
    // Exactly one event, the welcome: anything else the server sent by default during the join
    // would fail here.
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0], client.Welcome->ToString());
    ASSERT_FALSE(server->ReceivedOrder.empty());
    EXPECT_EQ(server->ReceivedOrder[0], static_cast<std::uint8_t>(Protocol::MessageId::Hello));

    // Once joined, sends arrive; the early chat never did.
    ChatMsg late;
    late.Text = "hello";
    client.Send(late);
    ASSERT_TRUE(
        RunUntil([&] { return server->ReceivedCounts[static_cast<std::uint8_t>(Protocol::MessageId::Chat)] > 0; }));
    EXPECT_EQ(server->ReceivedCounts[static_cast<std::uint8_t>(Protocol::MessageId::Chat)], 1);
    // Still one Hello after the join and a later send, so the greeting is not repeated.
    EXPECT_EQ(server->ReceivedCounts[static_cast<std::uint8_t>(Protocol::MessageId::Hello)], 1);
}

TEST_F(GameClientTest, QueuedThenJoinedAndQueueStatusAfterJoinedKeepsJoined)
{
    TestServerConfig config;
    config.QueueSteps = 2;
    Serve(config);
    Subscribe();
    ASSERT_TRUE(ConnectAndJoin());
    // Two queue steps give two status events, and both handlers already see Queued, so the state
    // changes before the event is raised.
    EXPECT_EQ(statesAtQueueStatus, (std::vector<GameClientState>{GameClientState::Queued, GameClientState::Queued}));
    EXPECT_EQ(client.QueuePosition, 1);
    EXPECT_EQ(client.QueueSize, 2);

    QueueStatusMsg status;
    status.Position = 7;
    status.Size = 9;
    server->Broadcast(status);
    // The third entry is the broadcast, after the two from the queue. It updates position and size
    // to 7 and 9 but must not move a joined client back to Queued.
    ASSERT_TRUE(RunUntil([&] { return statesAtQueueStatus.size() == 3; }));
    EXPECT_EQ(client.State, GameClientState::Joined);
    EXPECT_EQ(statesAtQueueStatus.back(), GameClientState::Joined);
    EXPECT_EQ(client.QueuePosition, 7);
    EXPECT_EQ(client.QueueSize, 9);
}

TEST_F(GameClientTest, RejectThenCloseStaysRejectedAndKeepsTheReasonAsReceived)
{
    TestServerConfig config;
    // The reason ends in a terminal control sequence, so the equality check below fails if the
    // client strips or escapes it.
    config.RejectReason = "server full\x1b[2J";
    Serve(config);
    Subscribe();
    // ConnectAndJoin would wait for a Joined state that does not come here, so the test connects
    // directly and waits for the disconnect.
    client.Connect("127.0.0.1", server->Port());
    ASSERT_TRUE(RunUntil([&] { return !disconnects.empty(); }));
    EXPECT_EQ(client.State, GameClientState::Rejected);
    EXPECT_EQ(client.RejectReason, std::optional<std::string>("server full\x1b[2J"));
    // The event carries the transport's reason. The server's own text is found only in
    // RejectReason.
    EXPECT_EQ(disconnects, (std::vector<std::string>{"RemoteConnectionClose"}));
    EXPECT_TRUE(seen.empty()); // a reject raises no message event
    // Later sends are dropped, and disposing a dropped connection is fine.
    client.Send(ChatMsg{});
    client.Dispose();
    EXPECT_EQ(client.State, GameClientState::Rejected);
}

// A reject is not final while the connection lasts: a later welcome still joins, and the earlier
// reason stays readable.
TEST_F(GameClientTest, WelcomeAfterRejectJoins)
{
    TestServerConfig config;
    config.RejectReason = "try later";
    config.WelcomeAfterReject = true;
    Serve(config);
    Subscribe();
    ASSERT_TRUE(ConnectAndJoin());
    EXPECT_EQ(client.RejectReason, std::optional<std::string>("try later"));
}

// Every server message reaches its event decoded; what only clients send is ignored, and a chunk
// confirmation is raised to nobody.
TEST_F(GameClientTest, EveryServerMessageRaisesItsEvent)
{
    Serve({});
    Subscribe();
    ASSERT_TRUE(ConnectAndJoin());
    // Removes the welcome of the join. Left in, it would make 24 entries against 23 expected,
    // because the broadcast below sends another welcome.
    seen.clear();

    std::vector<std::string> expected;
    const auto send = [&]<typename T>(std::type_identity<T>) {
        T message;
        if constexpr (std::is_same_v<T, ChatMsg>)
            message.Text = "decoded";
        server->Broadcast(message);
        // The broadcast above goes out for these types too; they are only left out of the expected
        // events. A new message that only clients send belongs in this list, or the wait below
        // expects an event that never comes.
        if constexpr (!std::is_same_v<T, RejectMsg> && !std::is_same_v<T, ChunkOkMsg> && !std::is_same_v<T, HelloMsg> &&
                      !std::is_same_v<T, ChunkCheckMsg> && !std::is_same_v<T, MoveIntentMsg> &&
                      !std::is_same_v<T, InteractMsg> && !std::is_same_v<T, TeleportRequestMsg> &&
                      !std::is_same_v<T, TaxiHailMsg> && !std::is_same_v<T, ContactRideMsg> &&
                      !std::is_same_v<T, NpcDetailsRequestMsg> && !std::is_same_v<T, QuestAcceptMsg> &&
                      !std::is_same_v<T, QuestHandInMsg>)
            expected.push_back(message.ToString());
    };
    [&]<typename... Ts>(Protocol::TypeList<Ts...>) {
        (..., [&] {
            // A reject is not even sent, since it acts on the client's state and the test ends by
            // expecting Joined.
            if constexpr (!std::is_same_v<Ts, RejectMsg>)
                send(std::type_identity<Ts>{});
        }());
    }(Protocol::AllMessageTypes{});
    ASSERT_EQ(expected.size(), 23U); // every event but OnChunkOk, which nobody can subscribe to
    // With >= a surplus event also ends the wait, and the comparison below then shows it.
    ASSERT_TRUE(RunUntil([&] { return seen.size() >= expected.size(); }));
    // Different delivery methods travel on different channels, so only the set is certain.
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(client.State, GameClientState::Joined);
}

// A single check, and a full batch of 64 (1,281 bytes, more than one datagram carries: it travels
// in fragments), each arrives whole.
TEST_F(GameClientTest, ChunkChecksReachTheServer)
{
    Serve({});
    ASSERT_TRUE(ConnectAndJoin());
    // Gives each entry its own 64-bit value: entry 0 gets 0, entry 1 the constant itself, and
    // later products wrap modulo 2^64, which is well defined for unsigned integers.
    constexpr std::uint64_t Spread = 0x9E3779B97F4A7C15;
    for (const std::int32_t count : {1, 64}) {
        ChunkCheckMsg check;
        for (std::int32_t i = 0; i < count; ++i)
            check.Entries.push_back({{i, -i, 2 * i}, Spread * static_cast<std::uint64_t>(i)});
        client.Send(check);
        // The server keeps the checks it received, so the total is 1 after the first round and 2
        // after the second, whatever number of entries each carries.
        ASSERT_TRUE(RunUntil([&] { return server->ReceivedOf<ChunkCheckMsg>().size() == (count == 1 ? 1u : 2u); }))
            << "waited for the check of " << count;
        EXPECT_EQ(server->ReceivedOf<ChunkCheckMsg>().back().Entries, check.Entries);
    }
    EXPECT_EQ(server->UndecodedPayloads, 0);
}

TEST_F(GameClientTest, DisconnectReasonsReachOnDisconnected)
{
    Serve({});
    Subscribe();
    ASSERT_TRUE(ConnectAndJoin());
    server->CloseAll();
    ASSERT_TRUE(RunUntil([&] { return !disconnects.empty(); }));
    // The same reason as after a reject, but with no reject before it the state becomes
    // Disconnected.
    EXPECT_EQ(disconnects[0], "RemoteConnectionClose");
    EXPECT_EQ(client.State, GameClientState::Disconnected);
    client.Send(ChatMsg{}); // the peer stays but is not connected: dropped
    // Disposing twice checks that a repeated call is accepted.
    client.Dispose();
    client.Dispose();
}

TEST_F(GameClientTest, UnknownHostIsReportedAtTheNextPoll)
{
    Subscribe();
    // The .invalid domain is reserved and never resolves. Connect returns null at once, while the
    // reason comes only through PollEvents.
    EXPECT_EQ(client.Connect("no-such-host.invalid", 8777), nullptr);
    ASSERT_TRUE(RunUntil([&] { return !disconnects.empty(); }));
    EXPECT_EQ(disconnects[0], "UnknownHost");
    EXPECT_EQ(client.State, GameClientState::Disconnected);
}

// The transport cannot bind its port: Connect returns none instead of throwing, and the failure
// arrives as a disconnect with a reason.
TEST_F(GameClientTest, TransportThatCannotStartBecomesADisconnect)
{
    Platform::SocketResult error;
    auto holder = Platform::UdpSocket::Open(Platform::AddressFamily::IPv4, error);
    // Port 0 lets the system pick a free port, which stays taken while holder lives. The client
    // below is told to use that same port, so its own bind fails.
    ASSERT_TRUE(holder.Bind(Platform::IPEndPoint::V4(0, 0, 0, 0, 0)).Ok());
    GameClient blocked("Ada", PlayerUuid, GameClient::Options{nullptr, holder.LocalPort()});
    std::vector<std::string> reasons;
    blocked.add_OnDisconnected([&](const std::string& r) { reasons.push_back(r); });
    std::shared_ptr<NetPeer> peer;
    EXPECT_NO_THROW(peer = blocked.Connect("127.0.0.1", 8777));
    EXPECT_EQ(peer, nullptr);
    // Nothing is raised from inside Connect; the failure waits for the next poll.
    EXPECT_TRUE(reasons.empty());
    // One poll is enough, without RunUntil, because the failure is already waiting when Connect
    // returns.
    blocked.PollEvents();
    EXPECT_EQ(reasons, (std::vector<std::string>{"ConnectionFailed"}));
    EXPECT_EQ(blocked.State, GameClientState::Disconnected);
    // There was never a peer here, and both calls still have to return normally.
    blocked.Send(ChatMsg{});
    blocked.Dispose();
}

} // namespace
} // namespace Kestrelmoor::Net
