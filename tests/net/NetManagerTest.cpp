/*
 * Drives a NetManager client against a hand-run UDP server on loopback and checks both the exact
 * datagrams it sends and the events it raises. Most tests share the fixture's manager, server
 * socket, event list, first captured request and connect time: they send raw bytes, wait for an
 * answer or an event, then look at the peer's state. Datagrams are handled on the manager's own
 * threads while events wait for PollEvents, so a test that expects nothing must first give those
 * threads time and then poll. The tests near the end build their own managers to cover starting,
 * binding, IPv6 and thread names.
 */
#include "net/NetManager.hpp"

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientFixture.hpp"
#include "core/Errors.hpp"
#include "fixtures/WaitUntil.hpp"
#include "net/NetConstants.hpp"
#include "net/UtcTicks.hpp"
#include "platform/HostResolver.hpp"
#include "platform/ThreadName.hpp"

namespace Kestrelmoor::Net {
namespace {

using TestPeer::ClientFixture;
using TestPeer::ConnectAcceptBytes;
using TestPeer::DisconnectBytes;
using TestPeer::Ms;
using TestPeer::RawUdpPeer;
using TestPeer::UnreliableBytes;

using NetManagerConnectTest = ClientFixture;

TEST_F(NetManagerConnectTest, ConnectRequestBytesOverIPv4)
{
    // Read before connecting, so that the time stamp inside the request can be bracketed: it may
    // not be older than this value nor newer than a clock read taken afterwards.
    const std::int64_t before = UtcNowTicks();
    auto peer = ConnectToServer();
    ASSERT_TRUE(peer);
    // 18 header bytes, 16 bytes of IPv4 socket address and 2 bytes for the empty connection string
    // make 36.
    ASSERT_EQ(firstRequest.size(), 36u);
    EXPECT_EQ(firstRequest[0], 6); // ConnectRequest, connection number 0
    // The protocol number. A request that carries 12 here is turned away, as
    // RepliesToUnknownSenders checks.
    EXPECT_EQ(Core::LittleEndian::ReadI32(&firstRequest[1]), 13);
    const std::int64_t stamp = TestPeer::RequestConnectTime(firstRequest);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, UtcNowTicks());
    // The peer must hold the very stamp it sent, because later accepts and disconnects are matched
    // against it.
    EXPECT_EQ(stamp, peer->ConnectStamp());
    EXPECT_EQ(Core::LittleEndian::ReadI32(&firstRequest[13]), 0); // first peer id
    // Byte 17 is the length of the address that follows. With 16 the address fills bytes 18 to 33
    // and the connection data starts at byte 34.
    EXPECT_EQ(firstRequest[17], 16);
    EXPECT_EQ(std::vector<std::uint8_t>(firstRequest.begin() + 18, firstRequest.begin() + 34),
              server.EndPoint().NativeAddress());
    EXPECT_EQ(firstRequest[34], 0); // the empty string of the connection data
    EXPECT_EQ(firstRequest[35], 0);
    EXPECT_EQ(server.LastSender.Port, manager.LocalPort());
    EXPECT_EQ(peer->State(), PeerState::Connecting);
}

TEST_F(NetManagerConnectTest, RetriesEvery500MsThenFails)
{
    auto peer = ConnectToServer();
    ASSERT_FALSE(firstRequest.empty());
    // ConnectToServer has already consumed the first request, so these are the ten repeats. Each
    // round steps 250 and then 251, which is 501 in all: the first look falls before the 500 ms
    // expiry, the second just after it.
    for (int resend = 1; resend <= 10; ++resend) {
        Step(250);
        EXPECT_TRUE(server.Silent(Ms(20))) << "early resend " << resend;
        Step(251);
        const auto again = server.ReceiveKind(PacketProperty::ConnectRequest);
        ASSERT_TRUE(again) << "resend " << resend;
        EXPECT_EQ(*again, firstRequest); // the same request, unchanged
    }
    // Ten repeats without an answer must neither raise an event nor change the state; the attempt
    // fails only when the wait after the last repeat runs out.
    manager.PollEvents();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(peer->State(), PeerState::Connecting);
    Step(501); // the 11th expiry
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    const auto* e = Find(NetEventKind::PeerDisconnected);
    EXPECT_EQ(e->Reason, DisconnectReason::ConnectionFailed);
    EXPECT_EQ(e->Peer, peer);
    EXPECT_EQ(peer->State(), PeerState::Disconnected);
    EXPECT_TRUE(server.Silent()); // 11 requests in all
}

TEST_F(NetManagerConnectTest, AcceptConnectsAndAdoptsTheServersNumbers)
{
    auto peer = ConnectToServer();
    // An accept is matched by the connect time of the request it answers, so the stamp is read
    // back from the bytes the server received.
    const std::int64_t stamp = TestPeer::RequestConnectTime(firstRequest);

    // A stale connect time, a 16-byte accept and an accept from another endpoint change nothing.
    server.Send(ConnectAcceptBytes(stamp + 1, 1, 5));
    auto longer = ConnectAcceptBytes(stamp, 1, 5);
    longer.push_back(0);
    server.Send(longer);
    // Sends the bytes of a perfectly valid accept from another socket, which shows that the
    // sender's endpoint has to match as well as the connect time.
    RawUdpPeer stranger;
    stranger.Send(ConnectAcceptBytes(stamp, 1, 5), server.LastSender);
    // Without this wait the checks below could pass merely because the three datagrams had not
    // been handled yet.
    LetLogicRun();
    manager.PollEvents();
    EXPECT_EQ(peer->State(), PeerState::Connecting);
    EXPECT_TRUE(events.empty());
    // One step past the 500 ms interval. The ignored accepts must not have stopped the retry timer
    // either.
    Step(501);
    EXPECT_TRUE(server.ReceiveKind(PacketProperty::ConnectRequest)) << "keeps retrying";

    // The request went out with connection number 0. The accept names number 1 and id 77, and the
    // peer has to take over both.
    server.Send(ConnectAcceptBytes(stamp, 1, 77));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerConnected));
    EXPECT_EQ(Find(NetEventKind::PeerConnected)->Peer, peer);
    EXPECT_EQ(peer->State(), PeerState::Connected);
    EXPECT_EQ(peer->ConnectionNum(), 1);
    EXPECT_EQ(peer->RemoteConnectionId(), 77);
    EXPECT_EQ(manager.ConnectedPeersCount(), 1);

    // No more requests once connected; a second accept raises nothing.
    server.Send(ConnectAcceptBytes(stamp, 1, 77));
    // 600 is longer than the retry interval, so a retry timer still running after the accept would
    // show up as another request.
    Step(600);
    EXPECT_TRUE(server.Silent());
    manager.PollEvents();
    EXPECT_EQ(Count(NetEventKind::PeerConnected), 1);
}

TEST_F(NetManagerConnectTest, PayloadsOnlyWithTheCurrentConnectionNumber)
{
    // The accept carries connection number 1, which from then on replaces the 0 that the request
    // was sent with.
    auto peer = Connected(1);
    ASSERT_TRUE(peer);
    const std::vector<std::uint8_t> payload{1, 2, 3};
    // Sent ahead of the valid datagram on purpose: if number 0 still counted, its payload would
    // arrive first and raise the count below to two.
    server.Send(UnreliableBytes(0, payload)); // the number before the accept
    server.Send(UnreliableBytes(1, payload));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    // The wait above ends at the first payload. One more run and poll gives an unwanted second one
    // the chance to appear before counting.
    LetLogicRun();
    manager.PollEvents();
    ASSERT_EQ(Count(NetEventKind::PayloadReceived), 1);
    const auto* e = Find(NetEventKind::PayloadReceived);
    EXPECT_EQ(e->Payload, payload);
    EXPECT_EQ(e->Method, DeliveryMethod::Unreliable);
}

TEST_F(NetManagerConnectTest, MergedDatagramDeliversItsCompleteEntries)
{
    ASSERT_TRUE(Connected());
    // Entry 1: an Unreliable datagram of 3 bytes; entry 2 claims 10 bytes but has 2.
    const std::vector<std::uint8_t> merged{13, 3, 0, 0, 7, 8, 10, 0, 0, 9};
    // After the kind byte 13, each entry is a two-byte length and then a whole datagram. 3, 0
    // introduces {0, 7, 8}, an Unreliable header with payload {7, 8}; 10, 0 is followed by {0, 9}
    // alone. The cut-off entry is dropped without undoing the one before it.
    server.Send(merged);
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    LetLogicRun();
    manager.PollEvents();
    ASSERT_EQ(Count(NetEventKind::PayloadReceived), 1);
    EXPECT_EQ(Find(NetEventKind::PayloadReceived)->Payload, (std::vector<std::uint8_t>{7, 8}));
}

TEST_F(NetManagerConnectTest, DatagramLongerThanTheLargestIsDropped)
{
    ASSERT_TRUE(Connected());
    // The Unreliable header adds one byte, so this datagram is MaxPacketSize + 1 long and the next
    // one is exactly MaxPacketSize. The fill values 1 and 2 tell which of them got through.
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>(NetConstants::MaxPacketSize, 1)));
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>(NetConstants::MaxPacketSize - 1, 2)));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    LetLogicRun();
    manager.PollEvents();
    ASSERT_EQ(Count(NetEventKind::PayloadReceived), 1);
    EXPECT_EQ(Find(NetEventKind::PayloadReceived)->Payload,
              std::vector<std::uint8_t>(NetConstants::MaxPacketSize - 1, 2));
}

TEST_F(NetManagerConnectTest, ServerDisconnectWithDataIsConfirmed)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    // A wrong connect time or connection number: ignored, not answered.
    server.Send(DisconnectBytes(connectTime + 1, 0));
    server.Send(DisconnectBytes(connectTime, 1));
    // Silence matters as much as the unchanged state here: a ShutdownOk would tell the server that
    // the connection is closed while the client still keeps it.
    EXPECT_TRUE(server.Silent());
    EXPECT_EQ(peer->State(), PeerState::Connected);

    const std::vector<std::uint8_t> data{10, 20, 30, 40, 50};
    server.Send(DisconnectBytes(connectTime, 0, data));
    const auto ok = server.ReceiveKind(PacketProperty::ShutdownOk);
    ASSERT_TRUE(ok);
    // The confirmation is the kind byte alone, with no connect time and no echo of the data.
    EXPECT_EQ(ok->size(), 1u);
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    const auto* e = Find(NetEventKind::PeerDisconnected);
    EXPECT_EQ(e->Reason, DisconnectReason::RemoteConnectionClose);
    // Whatever follows the 9-byte Disconnect header is handed to the listener as the payload of
    // the event.
    EXPECT_EQ(e->Payload, data);
    EXPECT_EQ(peer->State(), PeerState::Disconnected);
    EXPECT_EQ(manager.ConnectedPeersCount(), 0);
}

TEST_F(NetManagerConnectTest, ServerRejectionWhileConnecting)
{
    auto peer = ConnectToServer();
    // The same Disconnect bytes that would close an established connection. Arriving before any
    // accept they count as a refusal, so the confirmation is the same but the reason is
    // ConnectionRejected instead of RemoteConnectionClose.
    server.Send(DisconnectBytes(TestPeer::RequestConnectTime(firstRequest), 0));
    EXPECT_TRUE(server.ReceiveKind(PacketProperty::ShutdownOk));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    EXPECT_EQ(Find(NetEventKind::PeerDisconnected)->Reason, DisconnectReason::ConnectionRejected);
    EXPECT_EQ(manager.ConnectedPeersCount(), 0);
}

TEST_F(NetManagerConnectTest, InvalidProtocolEndsTheAttempt)
{
    auto peer = ConnectToServer();
    // A single byte without a connect time is enough to end the attempt, since it comes from the
    // endpoint being connected to. From an endpoint without a peer the same byte is ignored, as
    // RepliesToUnknownSenders checks.
    const std::uint8_t invalid = static_cast<std::uint8_t>(PacketProperty::InvalidProtocol);
    server.Send({&invalid, 1});
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    EXPECT_EQ(Find(NetEventKind::PeerDisconnected)->Reason, DisconnectReason::InvalidProtocol);
    EXPECT_EQ(peer->State(), PeerState::Disconnected);
}

TEST_F(NetManagerConnectTest, DisconnectAllThenStopSendsOneDisconnect)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    manager.DisconnectAll();
    // The event is available right after DisconnectAll; it does not wait for the server to confirm
    // the close.
    manager.PollEvents();
    ASSERT_EQ(Count(NetEventKind::PeerDisconnected), 1);
    EXPECT_EQ(Find(NetEventKind::PeerDisconnected)->Reason, DisconnectReason::DisconnectPeerCalled);
    // The peer is already closing at this point, so stopping must not add a second Disconnect. The
    // Silent check below would catch one.
    manager.Stop(true);
    const auto d = server.ReceiveKind(PacketProperty::Disconnect);
    ASSERT_TRUE(d);
    // Compares the whole datagram: the connect time of this connection, connection number 0 and no
    // data.
    EXPECT_EQ(*d, DisconnectBytes(connectTime, 0));
    EXPECT_TRUE(server.Silent());
    EXPECT_EQ(manager.ConnectedPeersCount(), 0);
}

TEST_F(NetManagerConnectTest, ClosingResendsEvery300MsUntilConfirmed)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    manager.DisconnectAll();
    ASSERT_TRUE(server.ReceiveKind(PacketProperty::Disconnect));
    // The peer stays in Closing, and keeps repeating its Disconnect, until the server confirms.
    EXPECT_EQ(peer->State(), PeerState::Closing);
    // 299 stays just short of the 300 ms interval and the next step brings the total to 301, so
    // the repeat is pinned between the two.
    Step(299);
    EXPECT_TRUE(server.Silent(Ms(20)));
    Step(2);
    EXPECT_TRUE(server.ReceiveKind(PacketProperty::Disconnect));
    const std::uint8_t ok = static_cast<std::uint8_t>(PacketProperty::ShutdownOk);
    server.Send({&ok, 1});
    ASSERT_TRUE(PollUntil([&] { return peer->State() == PeerState::Disconnected; }));
    // Again more than a full interval, this time after the confirmation: nothing may be sent once
    // ShutdownOk has ended the close.
    Step(301);
    EXPECT_TRUE(server.Silent());
}

TEST_F(NetManagerConnectTest, SilenceTimesOutAConnectionAndRemovesThePeer)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    Step(4000);
    EXPECT_GE(peer->SilenceMs(), 4000);
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>{1})); // traffic resets the silence
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    EXPECT_LT(peer->SilenceMs(), 4000);
    // The payload restarted the count, so 4000 is still within the limit although about 8000 have
    // passed since the connection came up. The later step of 1001 takes the silence past 5000 and
    // ends the connection.
    Step(4000);
    EXPECT_GE(peer->SilenceMs(), 4000);
    manager.PollEvents();
    EXPECT_EQ(Count(NetEventKind::PeerDisconnected), 0);
    Step(1001);
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    EXPECT_EQ(Find(NetEventKind::PeerDisconnected)->Reason, DisconnectReason::Timeout);
    EXPECT_EQ(manager.ConnectedPeersCount(), 0);
    // A timed-out peer no longer counts as connected but can still be looked up by its endpoint
    // until the table drops it.
    EXPECT_EQ(manager.TryGetPeer(server.EndPoint()), peer);
    Step(5001); // a disconnected peer leaves the table once silent long enough
    EXPECT_TRUE(PollUntil([&] { return manager.TryGetPeer(server.EndPoint()) == nullptr; }));
}

TEST_F(NetManagerConnectTest, PeerNotFoundForms)
{
    // Number 2 instead of 0, so that byte 9 of the notice below proves that the peer's real
    // connection number is copied.
    auto peer = Connected(2);
    ASSERT_TRUE(peer);
    // The 1-byte form: the server lost us; we send the address-changed notice.
    const std::uint8_t notFound = static_cast<std::uint8_t>(PacketProperty::PeerNotFound);
    server.Send({&notFound, 1});
    const auto notice = server.ReceiveKind(PacketProperty::PeerNotFound);
    ASSERT_TRUE(notice);
    // The notice has the layout of a ConnectAccept under the PeerNotFound kind: connect time in
    // bytes 1 to 8, connection number in byte 9, flag in byte 10 and peer id in bytes 11 to 14.
    ASSERT_EQ(notice->size(), 15u);
    EXPECT_EQ(static_cast<std::int64_t>(Core::LittleEndian::ReadU64(notice->data() + 1)), connectTime);
    EXPECT_EQ((*notice)[9], 2);
    // The flag that sets the notice apart from a plain accept, where it is 0.
    // NetConnectAcceptPacket::FromData reads it as PeerNetworkChanged.
    EXPECT_EQ((*notice)[10], 1);
    EXPECT_EQ(Core::LittleEndian::ReadI32(notice->data() + 11), 77);
    EXPECT_EQ(peer->State(), PeerState::Connected);
    // The 2-byte answer ends the connection.
    const std::uint8_t gone[2] = {notFound, 1};
    server.Send(gone);
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PeerDisconnected));
    EXPECT_EQ(Find(NetEventKind::PeerDisconnected)->Reason, DisconnectReason::PeerNotFound);
}

TEST_F(NetManagerConnectTest, DatagramsWhileConnectingAreIgnored)
{
    auto peer = ConnectToServer();
    // On an established connection these two bytes end it, as PeerNotFoundForms shows. During an
    // attempt they must change nothing.
    const std::uint8_t gone[2] = {static_cast<std::uint8_t>(PacketProperty::PeerNotFound), 1};
    server.Send(gone);
    // Traffic of a connection that is not up yet gets no answer either (no pong, no not-found).
    server.Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(PacketProperty::Ping), 2, 0});
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(server.Silent());
    manager.PollEvents();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(peer->State(), PeerState::Connecting);
}

// Datagrams from endpoints the client has no connection with.
TEST_F(NetManagerConnectTest, RepliesToUnknownSenders)
{
    RawUdpPeer stranger;
    const auto client = Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort());
    // Reply is empty where the manager has to stay silent, so a single comparison covers both
    // outcomes.
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Datagram;
        std::optional<std::vector<std::uint8_t>> Reply;
    };
    // Byte 1 holds the protocol number and byte 17 the address size. The protocol mismatch is
    // answered, so that the sender learns why it fails; the bad address size is dropped without a
    // word.
    std::vector<std::uint8_t> badProtocol(36, 0);
    badProtocol[0] = 6;
    badProtocol[1] = 12;
    badProtocol[17] = 16;
    std::vector<std::uint8_t> badAddressSize(36, 0);
    badAddressSize[0] = 6;
    badAddressSize[1] = 13;
    badAddressSize[17] = 20;
    // In the replies, 15 is PeerNotFound and 16 is InvalidProtocol. A stray Disconnect is answered
    // too, although there is no connection left to close.
    const Case cases[] = {
        {"channeled", {1, 0, 0, 2, 42}, std::vector<std::uint8_t>{15}},
        {"unreliable", {0, 1}, std::vector<std::uint8_t>{15}},
        {"disconnect", DisconnectBytes(5, 0), std::vector<std::uint8_t>{14}},
        {"protocol 12", badProtocol, std::vector<std::uint8_t>{16}},
        {"address size 20", badAddressSize, std::nullopt},
        {"unconnected", {9, 1, 2}, std::nullopt},
        {"broadcast", {12, 1, 2}, std::nullopt},
        {"nat", {17, 1, 2}, std::nullopt},
        {"accept", ConnectAcceptBytes(1, 0, 1), std::nullopt},
        {"peer not found 1 byte", {15}, std::nullopt},
        {"peer not found 2 bytes", {15, 1}, std::nullopt}, // no answer: two strangers cannot bounce these
        {"address-changed notice", NetConnectAcceptPacket::MakeNetworkChanged(1, 0, 3)->RawData,
         std::vector<std::uint8_t>{15, 1}},
        {"invalid protocol", {16}, std::nullopt},
    };
    // The cases share one socket, so each waits for its own reply, or for the short silence,
    // before the next is sent. Otherwise a late reply could be credited to the wrong case.
    for (const auto& c : cases) {
        stranger.Send(c.Datagram, client);
        // A reply that must come is waited for; where none may come, a short look.
        const auto reply = stranger.Receive(c.Reply ? std::chrono::milliseconds(TestFixtures::HangGuard) : Ms(150));
        EXPECT_EQ(reply, c.Reply) << c.Name;
    }
    manager.PollEvents();
    EXPECT_TRUE(events.empty());
}

TEST_F(NetManagerConnectTest, MalformedDatagramsAreDroppedAndLogged)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    // Capturing has to begin before the first send, because the manager writes its log lines from
    // another thread as the datagrams come in.
    testing::internal::CaptureStdout();
    // 0x1F and 19 are kinds that do not exist; the rest are too short for their kind. 0x81, for
    // example, is a fragmented Channeled datagram, which needs 4 + 6 = 10 bytes and has 9.
    const std::vector<std::vector<std::uint8_t>> bad{
        {0x1F}, {19, 1, 2}, {0x81, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 0}, {5, 0, 0, 0}, {1, 0}, {6, 13, 0}};
    for (const auto& d : bad)
        server.Send(d);
    // A datagram that follows is still handled.
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>{5}));
    // Kept in a variable rather than asserted, because a failed ASSERT would leave the test with
    // stdout still captured. The payload was sent last, so its arrival also means that the bad
    // datagrams have been handled and logged.
    const bool received = PollUntilEvent(NetEventKind::PayloadReceived);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(received);
    std::size_t lines = 0;
    // Counts the occurrences by searching on from one character past the last match.
    for (std::size_t at = out.find("[NM] DataReceived: bad!\n"); at != std::string::npos;
         at = out.find("[NM] DataReceived: bad!\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, bad.size());
    EXPECT_EQ(peer->State(), PeerState::Connected);
}

TEST_F(NetManagerConnectTest, UnexpectedKindFromThePeerIsLogged)
{
    ASSERT_TRUE(Connected());
    testing::internal::CaptureStdout();
    // Empty has a complete one-byte header, so it passes the check that the malformed datagrams
    // fail. It is reported by name because a connected peer is not expected to send it.
    const std::uint8_t empty = static_cast<std::uint8_t>(PacketProperty::Empty);
    server.Send({&empty, 1});
    // Serves as a marker: once this payload arrives, the Empty datagram before it has been handled
    // and its log line written.
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>{5}));
    PollUntilEvent(NetEventKind::PayloadReceived);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error! Unexpected packet type: Empty\n"), std::string::npos) << out;
}

TEST_F(NetManagerConnectTest, ConnectTwiceAndReconnect)
{
    auto peer = ConnectToServer();
    Protocol::NetDataWriter data;
    data.Put(std::string_view(""));
    // While an attempt to the same endpoint is running, Connect returns the existing peer instead
    // of starting another.
    EXPECT_EQ(manager.Connect("127.0.0.1", server.Port(), data), peer);
    EXPECT_TRUE(server.Silent()) << "no second request at once";

    // Once the attempt is over, a new Connect replaces the peer with the next connection number.
    manager.DisconnectAll();
    ASSERT_TRUE(server.ReceiveKind(PacketProperty::Disconnect));
    const std::uint8_t ok = static_cast<std::uint8_t>(PacketProperty::ShutdownOk);
    server.Send({&ok, 1});
    // The old peer must be fully disconnected before the next Connect, which would otherwise not
    // be replacing a finished attempt.
    ASSERT_TRUE(PollUntil([&] { return peer->State() == PeerState::Disconnected; }));
    auto again = manager.Connect("127.0.0.1", server.Port(), data);
    ASSERT_TRUE(again);
    EXPECT_NE(again, peer);
    // One up from the first peer's 0, so that late datagrams of the old connection can be told
    // from those of the new one.
    EXPECT_EQ(again->ConnectionNum(), 1);
    const auto request = server.ReceiveKind(PacketProperty::ConnectRequest);
    ASSERT_TRUE(request);
    // The low five bits hold the kind, 6, and the two bits above them the connection number: 6 +
    // 32 = 38.
    EXPECT_EQ((*request)[0], 6 | (1 << 5));
    EXPECT_EQ(manager.TryGetPeer(server.EndPoint()), again);
}

TEST_F(NetManagerConnectTest, IncomingRequestDoesNotBlockConnect)
{
    // The server's endpoint asks us for a connection first.
    const auto client = Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort());
    auto request =
        NetConnectRequestPacket::Make(std::vector<std::uint8_t>{0, 0}, client.NativeAddress(), UtcNowTicks(), 4);
    // The handler only copies the request and neither accepts nor rejects it, so it stays pending
    // while the repeats arrive.
    std::vector<ConnectionRequest> seen;
    listener.ConnectionRequestEvent.push_back([&seen](ConnectionRequest& r) { seen.push_back(r); });
    server.Send(request->Bytes(), client);
    ASSERT_TRUE(PollUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].RemoteEndPoint, server.EndPoint());
    EXPECT_EQ(seen[0].Request.PeerId, 4);

    // Repeats, the same and a later one, only update the pending request: no further events.
    server.Send(request->Bytes(), client);
    // Ten ticks newer and with peer id 5, so this is a different request and not just a copy of
    // the first.
    auto later =
        NetConnectRequestPacket::Make(std::vector<std::uint8_t>{0, 0}, client.NativeAddress(), UtcNowTicks() + 10, 5);
    server.Send(later->Bytes(), client);
    // The receive thread handles datagrams in order: the reply to a stray one means both were seen.
    server.Send(UnreliableBytes(0, std::vector<std::uint8_t>{1}), client);
    ASSERT_TRUE(server.ReceiveKind(PacketProperty::PeerNotFound));
    manager.PollEvents();
    EXPECT_EQ(seen.size(), 1u);
    // The endpoint still has its request pending, yet the client's own Connect to it must create a
    // peer and send a request as usual.
    auto peer = ConnectToServer();
    ASSERT_TRUE(peer);
    EXPECT_FALSE(firstRequest.empty());
}

TEST_F(NetManagerConnectTest, ConnectFailuresAreReported)
{
    Protocol::NetDataWriter data;
    // Names under .invalid are reserved never to resolve, so the lookup fails on any machine. The
    // failure is reported twice: as a null return value and as an event without a peer.
    EXPECT_EQ(manager.Connect("no-such-host.invalid", 9, data), nullptr);
    manager.PollEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Reason, DisconnectReason::UnknownHost);
    EXPECT_EQ(events[0].Peer, nullptr);

    // The manager runs on IPv4 only: an IPv6 target cannot be reached at all.
    events.clear();
    EXPECT_EQ(manager.Connect("::1", 9, data), nullptr);
    manager.PollEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Reason, DisconnectReason::ConnectionFailed);

    // Queued events do not survive Stop; Connect afterwards throws.
    ConnectToServer();
    server.Send(DisconnectBytes(TestPeer::RequestConnectTime(firstRequest), 0));
    // The confirmation shows that the rejection was handled. The test does not poll between here
    // and Stop, so an event left in the queue would surface in the PollEvents call after it.
    ASSERT_TRUE(server.ReceiveKind(PacketProperty::ShutdownOk));
    events.clear();
    manager.Stop();
    manager.PollEvents();
    EXPECT_TRUE(events.empty());
    // A try block instead of EXPECT_THROW, because the message is checked along with the type.
    try {
        manager.Connect("127.0.0.1", 9, data);
        FAIL() << "Connect after Stop";
    } catch (const Core::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Client is not running");
    }
}

TEST(NetManagerTest, ConnectBeforeStartThrows)
{
    EventBasedNetListener listener;
    NetManager manager(listener);
    Protocol::NetDataWriter data;
    // The same error type as for Connect after Stop: a manager that was never started is treated
    // like a stopped one.
    EXPECT_THROW(manager.Connect("127.0.0.1", 9, data), Core::InvalidOperationError);
    EXPECT_FALSE(manager.IsRunning());
}

TEST(NetManagerTest, ChannelsCountRange)
{
    EventBasedNetListener listener;
    NetManager manager(listener);
    NetSettings settings;
    EXPECT_EQ(settings.ChannelsCount, 1);
    // 0 and 65 lie just outside the range of 1 to 64 on either side, and -1 covers negative
    // counts.
    for (int bad : {0, 65, -1}) {
        try {
            settings.SetChannelsCount(bad);
            FAIL() << bad;
        } catch (const Core::ArgumentError& e) {
            EXPECT_STREQ(e.what(), "Channels count must be between 1 and 64");
        }
    }
    settings.SetChannelsCount(64);
    EXPECT_EQ(settings.ChannelsCount, 64);
    settings.SetChannelsCount(33);
    EXPECT_EQ(settings.ChannelsCount, 33);
    settings.UseIPv6 = false;
    ASSERT_TRUE(manager.Start(settings));
    EXPECT_EQ(manager.Settings().ChannelsCount, 33);
    // A count written straight into the field is checked when the manager starts.
    manager.Stop();
    settings.ChannelsCount = 0;
    EXPECT_THROW(manager.Start(settings), Core::ArgumentError);
}

TEST(NetManagerTest, FailedBindIsAFailedStart)
{
    RawUdpPeer holder; // holds 127.0.0.1:port
    EventBasedNetListener listener;
    NetManager manager(listener);
    testing::internal::CaptureStdout();
    // The address and port are already taken by holder, so the IPv4 bind fails. Start reports that
    // with false and a log line, not with an exception.
    const bool started = manager.Start({}, Platform::IpAddress::Loopback(Platform::AddressFamily::IPv4),
                                       Platform::IpAddress::Any(Platform::AddressFamily::IPv6), holder.Port());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(started);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_NE(out.find("[B]Bind exception: "), std::string::npos);
    EXPECT_NE(out.find("errorCode: 98"), std::string::npos) << out; // EADDRINUSE
    // A failed start leaves the manager fit for another try. False from the call after it has a
    // different cause: the manager is running by then.
    EXPECT_TRUE(manager.Start());
    EXPECT_FALSE(manager.Start()) << "already running";
}

TEST(NetManagerTest, IPv6SideFallsBackOrStaysOff)
{
    if (!Platform::HostResolver::SupportsIPv6())
        GTEST_SKIP() << "no IPv6 here";
    EventBasedNetListener listener;
    NetManager manager(listener);
    ASSERT_TRUE(manager.Start());
    EXPECT_TRUE(manager.HasIPv6Socket()); // same port, IPv6 only, beside the IPv4 socket

    // Another program holds the port on IPv6: the manager runs on IPv4 alone.
    Platform::SocketResult error;
    auto six = Platform::UdpSocket::Open(Platform::AddressFamily::IPv6, error);
    // Restricted to IPv6 so that the same port number stays free for IPv4. Binding to port 0 lets
    // the system pick the port.
    six.SetIPv6Only(true);
    ASSERT_TRUE(
        six.Bind(Platform::IPEndPoint::FromAddress(Platform::IpAddress::Any(Platform::AddressFamily::IPv6), 0)).Ok());
    NetManager other(listener);
    ASSERT_TRUE(other.Start({}, Platform::IpAddress::Any(Platform::AddressFamily::IPv4),
                            Platform::IpAddress::Any(Platform::AddressFamily::IPv6), six.LocalPort()));
    // The IPv4 side must get exactly the requested port; only the IPv6 side gives way.
    EXPECT_EQ(other.LocalPort(), six.LocalPort());
    EXPECT_FALSE(other.HasIPv6Socket());
}

TEST(NetManagerTest, ConnectRequestOverIPv6CarriesTheLongAddress)
{
    if (!Platform::HostResolver::SupportsIPv6())
        GTEST_SKIP() << "no IPv6 here";
    Platform::SocketResult error;
    auto server = Platform::UdpSocket::Open(Platform::AddressFamily::IPv6, error);
    server.SetIPv6Only(true);
    const auto loopback6 =
        Platform::IPEndPoint::FromAddress(Platform::IpAddress::Loopback(Platform::AddressFamily::IPv6), 0);
    if (!server.Bind(loopback6).Ok())
        GTEST_SKIP() << "no IPv6 loopback here";
    EventBasedNetListener listener;
    NetManager manager(listener);
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(manager.HasIPv6Socket());
    Protocol::NetDataWriter data;
    data.Put(std::string_view(""));
    ASSERT_TRUE(manager.Connect("::1", server.LocalPort(), data));
    bool ready = false, unused = false;
    Platform::UdpSocket::WaitReadable(&server, nullptr, 10'000'000, ready, unused);
    ASSERT_TRUE(ready);
    std::vector<std::uint8_t> request(2048);
    Platform::IPEndPoint from;
    const auto r = server.ReceiveFrom(request, from);
    // 18 header bytes, 28 bytes of IPv6 socket address and 2 bytes for the empty string, 12 more
    // than over IPv4.
    ASSERT_EQ(r.Bytes, 48);
    EXPECT_EQ(request[0], 6);
    EXPECT_EQ(request[17], 28);
    auto target = loopback6;
    // loopback6 was made with port 0 before the system chose one. The request carries the real
    // port, so it has to be filled in before the native forms are compared.
    target.Port = server.LocalPort();
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 18, request.begin() + 46), target.NativeAddress());
    EXPECT_TRUE(from.IsIPv6);
    // The IPv6 socket shares its port number with the IPv4 one, so LocalPort holds for both.
    EXPECT_EQ(from.Port, manager.LocalPort());
}

TEST(NetManagerTest, ThreadsCarryTheirNames)
{
    EventBasedNetListener listener;
    NetManager manager(listener);
    NetSettings settings;
    settings.UseIPv6 = false;
    ASSERT_TRUE(manager.Start(settings));
    // The name contains the port, which is known only after Start. Linux keeps at most 15
    // characters of a thread name, so the expected text is shortened before it is compared.
    const std::string receiveName =
        Platform::ShortThreadName("ReceiveThread(" + std::to_string(manager.LocalPort()) + ")");
    std::set<std::string> names;
    // The threads name themselves once they run.
    EXPECT_TRUE(TestFixtures::WaitUntil(
        [&] {
            // Each try starts from an empty set, so the result reflects the threads of one pass
            // and not names seen earlier.
            names.clear();
            // Linux lists one directory per thread here, with the thread's name in its comm file.
            // A thread may end between the listing and the read; its name is then just left out.
            if (DIR* dir = ::opendir("/proc/self/task")) {
                while (const dirent* entry = ::readdir(dir)) {
                    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                    std::string name;
                    if (std::getline(comm, name))
                        names.insert(name);
                }
                ::closedir(dir);
            }
            return names.contains("LogicThread") && names.contains(receiveName);
        },
        "the transport's threads to name themselves", [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }));
    EXPECT_TRUE(names.contains("LogicThread"));
    EXPECT_TRUE(names.contains(receiveName)) << receiveName;
}

} // namespace
} // namespace Kestrelmoor::Net
