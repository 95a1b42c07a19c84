// The channels, the send path, pings and the MTU of a client peer, against a raw server that
// builds and reads every datagram byte by byte. Time moves only through Step.
#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientFixture.hpp"
#include "core/LittleEndian.hpp"
#include "fixtures/WaitUntil.hpp"
#include "net/NetConstants.hpp"
#include "net/TooBigPacketException.hpp"

namespace Kestrelmoor::Net {
namespace {

using TestPeer::AckBytes;
using TestPeer::ChanneledBytes;
using TestPeer::ClientFixture;
using TestPeer::FragmentHeader;
using TestPeer::Ms;
using TestPeer::RawUdpPeer;
using TestPeer::UnreliableBytes;

constexpr std::uint8_t ReliableUnorderedIndex = 0;
constexpr std::uint8_t SequencedIndex = 1;
constexpr std::uint8_t ReliableOrderedIndex = 2;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> out(size);
    std::mt19937 random(seed);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

class NetChannelsTest : public ClientFixture {
protected:
    // The payloads received so far, in order.
    std::vector<std::vector<std::uint8_t>> Payloads() const
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& e : events)
            if (e.Kind == NetEventKind::PayloadReceived)
                out.push_back(e.Payload);
        return out;
    }

    // Waits until the receive thread has handled everything the server sent before: a stray
    // datagram from a stranger sent afterwards is answered only then.
    void Sync()
    {
        stranger.Send(Bytes({1, 0, 0, 2}), Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort()));
        ASSERT_TRUE(stranger.ReceiveKind(PacketProperty::PeerNotFound));
        manager.PollEvents();
    }

    // The next datagram from the client that is not a ping (pings leave on their own schedule).
    std::optional<std::vector<std::uint8_t>> NextNonPing(std::chrono::milliseconds wait = TestFixtures::HangGuard)
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            auto d = server.Receive(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
            if (d && !d->empty() && ((*d)[0] & 0x1F) != static_cast<std::uint8_t>(PacketProperty::Ping))
                return d;
        }
        return std::nullopt;
    }

    RawUdpPeer stranger;
};

TEST_F(NetChannelsTest, AckOfAReliableChannelHasThirteenBytes)
{
    ASSERT_TRUE(Connected());
    server.Send(ChanneledBytes(0, 0, ReliableOrderedIndex, Bytes({1, 2, 3})));
    ASSERT_TRUE(PollUntilEvent(NetEventKind::PayloadReceived));
    EXPECT_EQ(Payloads()[0], Bytes({1, 2, 3}));
    EXPECT_EQ(Find(NetEventKind::PayloadReceived)->Method, DeliveryMethod::ReliableOrdered);
    LetLogicRun();
    const auto ack = server.ReceiveKind(PacketProperty::Ack);
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, Bytes({3, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(NetChannelsTest, ReceiveWindowOrdersOrDeliversAtOnceAndDropsDuplicates)
{
    struct Case {
        std::uint8_t Index;
        std::vector<int> DeliveredAfterFive; // first payload bytes seen after 5, then 0..4 arrived
    };
    const Case cases[] = {{ReliableOrderedIndex, {0, 1, 2, 3, 4, 5}}, {ReliableUnorderedIndex, {5, 0, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Index));
        events.clear();
        ASSERT_TRUE(Connected());
        server.Send(ChanneledBytes(0, 5, c.Index, Bytes({5})));
        Sync();
        EXPECT_EQ(Payloads().size(), c.Index == ReliableOrderedIndex ? 0u : 1u);
        for (int s = 0; s < 5; ++s)
            server.Send(ChanneledBytes(0, static_cast<std::uint16_t>(s), c.Index, Bytes({s})));
        server.Send(ChanneledBytes(0, 2, c.Index, Bytes({2}))); // a duplicate
        Sync();
        std::vector<int> seen;
        for (const auto& p : Payloads())
            seen.push_back(p[0]);
        EXPECT_EQ(seen, c.DeliveredAfterFive);
        // Every sequence, the duplicate included, is acknowledged.
        // The logic thread may have acknowledged 5 alone before 0..4 arrived: the last ack counts.
        LetLogicRun();
        std::optional<std::vector<std::uint8_t>> ack;
        while (auto more = server.ReceiveKind(PacketProperty::Ack, Ms(200)))
            ack = more;
        ASSERT_TRUE(ack);
        EXPECT_EQ((*ack)[4], 0x3F);
        manager.Stop();
        ASSERT_TRUE(manager.Start(settings));
    }
}

// A packet exactly one window ahead of the next expected one shares its acknowledgement bit: it
// must not acknowledge the packet still expected.
TEST_F(NetChannelsTest, APacketAWholeWindowAheadIsDropped)
{
    ASSERT_TRUE(Connected());
    server.Send(ChanneledBytes(0, 64, ReliableOrderedIndex, Bytes({64})));
    server.Send(ChanneledBytes(0, 63, ReliableOrderedIndex, Bytes({63})));
    Sync();
    LetLogicRun();
    const auto ack = server.ReceiveKind(PacketProperty::Ack);
    ASSERT_TRUE(ack);
    EXPECT_EQ(Core::LittleEndian::Read<std::uint16_t>(ack->data() + 1), 0); // the window did not slide
    EXPECT_EQ((*ack)[4] & 1, 0) << "sequence 0 acknowledged without arriving";
    EXPECT_EQ((*ack)[11], 0x80); // 63 only
    // 65 ahead is dropped as before; 60 ahead of a later point slides the window.
    server.Send(ChanneledBytes(0, 65, ReliableOrderedIndex, Bytes({65})));
    for (int s = 0; s < 10; ++s)
        server.Send(ChanneledBytes(0, static_cast<std::uint16_t>(s), ReliableOrderedIndex, Bytes({s})));
    server.Send(ChanneledBytes(0, 70, ReliableOrderedIndex, Bytes({70})));
    Sync();
    LetLogicRun();
    std::optional<std::vector<std::uint8_t>> last;
    while (auto more = server.ReceiveKind(PacketProperty::Ack, Ms(200)))
        last = more;
    ASSERT_TRUE(last);
    EXPECT_EQ(Core::LittleEndian::Read<std::uint16_t>(last->data() + 1), 7);
}

TEST_F(NetChannelsTest, SmallReliablePayloadsShareOneMergedDatagram)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    peer->Send(Bytes({1}), 0, DeliveryMethod::ReliableOrdered);
    peer->Send(Bytes({2, 2}), 0, DeliveryMethod::ReliableOrdered);
    peer->Send(Bytes({3, 3, 3}), 0, DeliveryMethod::ReliableOrdered);
    LetLogicRun();
    const auto d = NextNonPing();
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, Bytes({2, 0, 0, 2, 1, 0, 1, 2, 0, 2, 2, 3, 0, 3, 3, 3}));

    // Packet sizes at the MTU: Mtu - 1 goes as a channeled packet, Mtu - 6 of payload fills a merged one.
    const int mtu = peer->Mtu();
    ASSERT_EQ(mtu, 1024);
    server.Send(AckBytes(0, 0, ReliableOrderedIndex, std::vector<int>{0}));
    Sync();
    peer->Send(Pattern(static_cast<std::size_t>(mtu - 5), 1), 0, DeliveryMethod::ReliableUnordered);
    LetLogicRun();
    auto big = NextNonPing();
    ASSERT_TRUE(big);
    EXPECT_EQ((*big)[0] & 0x1F, static_cast<int>(PacketProperty::Channeled));
    EXPECT_EQ(big->size(), static_cast<std::size_t>(mtu - 1));
    peer->Send(Pattern(static_cast<std::size_t>(mtu - 6), 2), 0, DeliveryMethod::Sequenced);
    peer->Send(Pattern(static_cast<std::size_t>(mtu - 6), 3), 0, DeliveryMethod::ReliableOrdered);
    LetLogicRun();
    std::vector<std::vector<std::uint8_t>> sent;
    while (auto more = NextNonPing(Ms(300)))
        sent.push_back(*more);
    ASSERT_EQ(sent.size(), 2u);
    const auto merged = std::find_if(sent.begin(), sent.end(), [](const auto& x) { return (x[0] & 0x1F) == 2; });
    ASSERT_NE(merged, sent.end());
    EXPECT_EQ(merged->size(), static_cast<std::size_t>(mtu));
}

TEST_F(NetChannelsTest, ResendsAfterTheDelayUntilAcknowledged)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->ResendDelayMs(), 27.0f); // before any pong
    peer->Send(Bytes({9}), 0, DeliveryMethod::ReliableOrdered);
    LetLogicRun();
    const auto first = NextNonPing();
    ASSERT_TRUE(first);
    Step(26);
    EXPECT_TRUE(server.Silent(Ms(50)));
    Step(1);
    const auto again = NextNonPing();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    server.Send(AckBytes(0, 0, ReliableOrderedIndex, std::vector<int>{0}));
    Sync();
    Step(100);
    EXPECT_FALSE(NextNonPing(Ms(150)));
}

TEST_F(NetChannelsTest, WindowOfSixtyFourHoldsFurtherPayloadsBack)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    // Payloads of Mtu - 5 bytes travel one per sequence number.
    for (int i = 0; i < 70; ++i)
        peer->Send(Pattern(1019, static_cast<unsigned>(i)), 0, DeliveryMethod::ReliableOrdered);
    LetLogicRun();
    std::set<int> sequences;
    while (auto d = NextNonPing(Ms(300)))
        sequences.insert(Core::LittleEndian::Read<std::uint16_t>(d->data() + 1));
    EXPECT_EQ(sequences.size(), 64u);
    EXPECT_EQ(*sequences.rbegin(), 63);
    std::vector<int> all(64);
    std::iota(all.begin(), all.end(), 0);
    server.Send(AckBytes(0, 0, ReliableOrderedIndex, all));
    Sync();
    LetLogicRun();
    sequences.clear();
    while (auto d = NextNonPing(Ms(300)))
        sequences.insert(Core::LittleEndian::Read<std::uint16_t>(d->data() + 1));
    EXPECT_EQ(sequences, (std::set<int>{64, 65, 66, 67, 68, 69}));
}

TEST_F(NetChannelsTest, LargeReliablePayloadsAreFragmentedOthersThrow)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    peer->Send(Pattern(1021, 5), 0, DeliveryMethod::ReliableOrdered);
    LetLogicRun();
    std::vector<std::vector<std::uint8_t>> sent;
    while (auto d = NextNonPing(Ms(300)))
        sent.push_back(*d);
    ASSERT_EQ(sent.size(), 2u);
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    EXPECT_EQ(sent[0].size(), 10u + 1014u);
    EXPECT_EQ(sent[1].size(), 10u + 7u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i][0], 0x81);
        EXPECT_EQ(Core::LittleEndian::Read<std::uint16_t>(sent[i].data() + 4), 1); // the peer's first group
        EXPECT_EQ(Core::LittleEndian::Read<std::uint16_t>(sent[i].data() + 6), i);
        EXPECT_EQ(Core::LittleEndian::Read<std::uint16_t>(sent[i].data() + 8), 2);
    }
    try {
        peer->Send(Pattern(1021, 6), 0, DeliveryMethod::Sequenced);
        FAIL() << "no exception";
    } catch (const TooBigPacketException& e) {
        EXPECT_STREQ(e.what(), "Unreliable or ReliableSequenced packet size exceeded maximum of 1020 bytes, Check "
                               "allowed size by GetMaxSinglePacketSize()");
    }
}

// 65,550 bytes in 65 fragments of 1,014 bytes, arriving in shuffled orders; a fragment that
// lands a whole window ahead is dropped and comes again, as a sender's resend would.
TEST_F(NetChannelsTest, FragmentsReassembleInAnyArrivalOrder)
{
    const auto payload = Pattern(65550, 11);
    const int share = 1014;
    const int total = (65550 + share - 1) / share;
    ASSERT_EQ(total, 65);
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        events.clear();
        ASSERT_TRUE(Connected());
        std::vector<int> order(static_cast<std::size_t>(total));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (int round = 0; round < 3 && Payloads().empty(); ++round) {
            for (const int part : order) {
                const auto begin = payload.begin() + part * share;
                const auto end = payload.begin() + std::min<int>(65550, (part + 1) * share);
                const std::vector<std::uint8_t> piece(begin, end);
                server.Send(ChanneledBytes(
                    0, static_cast<std::uint16_t>(part), ReliableUnorderedIndex, piece,
                    FragmentHeader{7, static_cast<std::uint16_t>(part), static_cast<std::uint16_t>(total)}));
            }
            Sync();
        }
        ASSERT_EQ(Payloads().size(), 1u);
        EXPECT_TRUE(Payloads()[0] == payload);
        manager.Stop();
        ASSERT_TRUE(manager.Start(settings));
    }
}

TEST_F(NetChannelsTest, FragmentTotalsBeyondTheLargestMessageAreRefused)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    const int limit = NetPeer::MaxFragmentsOfAMessage();
    EXPECT_GE(limit * 1014, 65550);
    EXPECT_LT(limit, 65535);
    testing::internal::CaptureStdout();
    server.Send(ChanneledBytes(0, 0, ReliableUnorderedIndex, Bytes({1}), FragmentHeader{1, 0, 0}));
    server.Send(ChanneledBytes(0, 1, ReliableUnorderedIndex, Bytes({1}),
                               FragmentHeader{2, 0, static_cast<std::uint16_t>(limit + 1)}));
    server.Send(ChanneledBytes(0, 2, ReliableUnorderedIndex, Bytes({1}), FragmentHeader{3, 4, 4}));
    Sync();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Invalid FragmentsTotal: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid FragmentsTotal: " + std::to_string(limit + 1) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("FragmentPart 4 >= FragmentsTotal 4\n"), std::string::npos) << out;
    EXPECT_EQ(peer->BufferedFragmentBytes(), 0);
}

// Groups that never complete: the peer keeps at most its byte cap of them, drops none before
// the silence time-out, and takes new groups again once the old ones have gone quiet that long.
TEST_F(NetChannelsTest, AFloodOfFragmentGroupsStaysWithinTheCap)
{
    settings.SetChannelsCount(33);
    Restart();
    auto peer = Connected();
    ASSERT_TRUE(peer);
    const std::vector<std::uint8_t> share(1000, 0xAB);
    std::uint16_t seq = 0;
    for (int group = 0; group < 3000; ++group, ++seq) {
        server.Send(ChanneledBytes(0, seq, ReliableUnorderedIndex, share,
                                   FragmentHeader{static_cast<std::uint16_t>(group), 0, 2}));
        if (group % 50 == 49)
            Sync(); // in batches the socket's receive buffer holds
    }
    Sync();
    EXPECT_GT(peer->BufferedFragmentBytes(), 0);
    EXPECT_LE(peer->BufferedFragmentBytes(), NetPeer::MaxBufferedFragmentBytes);
    // A new group finds no room while the old ones are fresh.
    server.Send(ChanneledBytes(0, seq++, ReliableUnorderedIndex, share, FragmentHeader{5000, 0, 2}));
    server.Send(ChanneledBytes(0, seq++, ReliableUnorderedIndex, Bytes({3}), FragmentHeader{5000, 1, 2}));
    Sync();
    EXPECT_TRUE(Payloads().empty());
    // The first groups are still there: their second halves complete them.
    server.Send(ChanneledBytes(0, seq++, ReliableUnorderedIndex, Bytes({1, 2}), FragmentHeader{0, 1, 2}));
    Sync();
    ASSERT_EQ(Payloads().size(), 1u);
    EXPECT_EQ(Payloads()[0].size(), 1002u);
    // Once the old groups have been quiet for the silence time-out, new ones are taken again.
    // They age in two halves with a ping between, so the connection itself never falls silent
    // for the time-out, whenever the logic thread's own passes run.
    clock->Advance(2500);
    server.Send(Bytes({4, 100, 0}));
    Sync();
    clock->Advance(2501);
    server.Send(UnreliableBytes(0, Bytes({0}))); // keeps the connection from timing out
    server.Send(ChanneledBytes(0, seq++, ReliableUnorderedIndex, share, FragmentHeader{5001, 0, 2}));
    server.Send(ChanneledBytes(0, seq++, ReliableUnorderedIndex, Bytes({4}), FragmentHeader{5001, 1, 2}));
    Sync();
    ASSERT_EQ(Payloads().size(), 3u);
    EXPECT_EQ(Payloads()[2].size(), 1001u);
    EXPECT_LE(peer->BufferedFragmentBytes(), NetPeer::MaxBufferedFragmentBytes);
}

TEST_F(NetChannelsTest, SequencedPayloadsNeverGoBackwards)
{
    ASSERT_TRUE(Connected());
    for (int s : {9, 7, 10, 10, 3})
        server.Send(ChanneledBytes(0, static_cast<std::uint16_t>(s), SequencedIndex, Bytes({s})));
    Sync();
    std::vector<int> seen;
    for (const auto& p : Payloads())
        seen.push_back(p[0]);
    EXPECT_EQ(seen, (std::vector<int>{9, 10}));
    EXPECT_EQ(Find(NetEventKind::PayloadReceived)->Method, DeliveryMethod::Sequenced);
}

TEST_F(NetChannelsTest, PingsEverySecondFromSequenceTwoAndPongsAnswerNewerPings)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    Step(999);
    EXPECT_FALSE(server.ReceiveKind(PacketProperty::Ping, Ms(50)));
    Step(1);
    auto ping = server.ReceiveKind(PacketProperty::Ping);
    ASSERT_TRUE(ping);
    EXPECT_EQ(*ping, Bytes({4, 2, 0}));
    Step(1000);
    ping = server.ReceiveKind(PacketProperty::Ping);
    ASSERT_TRUE(ping);
    EXPECT_EQ(*ping, Bytes({4, 3, 0}));

    server.Send(Bytes({4, 5, 0}));
    const auto pong = server.ReceiveKind(PacketProperty::Pong);
    ASSERT_TRUE(pong);
    ASSERT_EQ(pong->size(), 11u);
    EXPECT_EQ(Core::LittleEndian::Read<std::uint16_t>(pong->data() + 1), 5);
    server.Send(Bytes({4, 5, 0})); // repeated
    server.Send(Bytes({4, 4, 0})); // older
    EXPECT_FALSE(server.ReceiveKind(PacketProperty::Pong, Ms(200)));
}

TEST_F(NetChannelsTest, RoundTripTimeAndResendDelayFromPongs)
{
    std::vector<int> latencies;
    listener.NetworkLatencyUpdateEvent.push_back(
        [&](const std::shared_ptr<NetPeer>&, int ms) { latencies.push_back(ms); });
    auto peer = Connected();
    ASSERT_TRUE(peer);
    Step(1000);
    int sequence = 2;
    for (const int rtt : {40, 60, 50}) {
        ASSERT_TRUE(server.ReceiveKind(PacketProperty::Ping));
        clock->Advance(rtt);
        std::vector<std::uint8_t> pong(11, 0);
        pong[0] = static_cast<std::uint8_t>(PacketProperty::Pong);
        Core::LittleEndian::WriteU16(pong.data() + 1, static_cast<std::uint16_t>(sequence++));
        server.Send(pong);
        const std::size_t before = latencies.size();
        ASSERT_TRUE(PollUntil([&] { return latencies.size() > before; }));
        Step(1000 - rtt);
    }
    EXPECT_EQ(latencies, (std::vector<int>{20, 30, 25}));
    EXPECT_EQ(peer->RoundTripTimeMs(), 50);
    EXPECT_FLOAT_EQ(peer->ResendDelayMs(), 130.0f);
}

TEST_F(NetChannelsTest, MtuChecksAreEchoedBrokenOnesLogged)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Mtu(), 1024);
    std::vector<std::uint8_t> check(1164, 0);
    check[0] = static_cast<std::uint8_t>(PacketProperty::MtuCheck);
    Core::LittleEndian::WriteI32(check.data() + 1, 1164);
    Core::LittleEndian::WriteI32(check.data() + 1160, 1164);
    server.Send(check);
    const auto ok = server.ReceiveKind(PacketProperty::MtuOk);
    ASSERT_TRUE(ok);
    auto expected = check;
    expected[0] = static_cast<std::uint8_t>(PacketProperty::MtuOk);
    EXPECT_EQ(*ok, expected);

    testing::internal::CaptureStdout();
    Core::LittleEndian::WriteI32(check.data() + 1160, 1163);
    server.Send(check);
    Sync();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[MTU] Broken packet. RMTU 1164, EMTU 1163, PSIZE 1164\n"), std::string::npos) << out;
    EXPECT_FALSE(server.ReceiveKind(PacketProperty::MtuOk, Ms(150)));
    // Probing is off: no check of our own after many seconds.
    for (int i = 0; i < 5; ++i) {
        Step(1000);
        server.Send(UnreliableBytes(0, Bytes({0})));
    }
    EXPECT_FALSE(server.ReceiveKind(PacketProperty::MtuCheck, Ms(150)));
    EXPECT_EQ(peer->Mtu(), 1024);

    settings.FixedMtu = 1200;
    Restart();
    auto fixed = Connected();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->Mtu(), 1200);
}

// A server that keeps talking but never confirms our disconnect: the peer stops closing after
// the silence time-out all the same, and not before. Passes while the clock stands still (as the
// logic thread makes between two steps) bring the deadline no closer.
TEST_F(NetChannelsTest, ClosingEndsByItsOwnDeadline)
{
    auto peer = Connected();
    ASSERT_TRUE(peer);
    manager.DisconnectAll();
    for (int i = 0; i < 5; ++i) {
        server.Send(Bytes({4, static_cast<int>(10 + i), 0}));
        Sync();
        for (int idle = 0; idle < 3; ++idle)
            LetLogicRun();
        Step(1000);
        EXPECT_EQ(peer->State(), PeerState::Closing) << i;
    }
    Step(1);
    EXPECT_EQ(peer->State(), PeerState::Disconnected);
}

TEST_F(NetChannelsTest, MergedInsideMergedIsDropped)
{
    ASSERT_TRUE(Connected());
    // The outer datagram holds a Merged datagram (itself holding an unreliable one) and an
    // unreliable one of its own.
    const auto inner = Bytes({13, 3, 0, 0, 7, 8});
    std::vector<std::uint8_t> outer{13, static_cast<std::uint8_t>(inner.size()), 0};
    outer.insert(outer.end(), inner.begin(), inner.end());
    const auto plain = Bytes({0, 9});
    outer.push_back(static_cast<std::uint8_t>(plain.size()));
    outer.push_back(0);
    outer.insert(outer.end(), plain.begin(), plain.end());
    server.Send(outer);
    Sync();
    ASSERT_EQ(Payloads().size(), 1u);
    EXPECT_EQ(Payloads()[0], Bytes({9}));
}

TEST_F(NetChannelsTest, PendingConnectionRequestsAreBoundedAndExpire)
{
    int requests = 0;
    listener.ConnectionRequestEvent.push_back([&](ConnectionRequest&) { ++requests; });
    const auto client = Platform::IPEndPoint::V4(127, 0, 0, 1, manager.LocalPort());
    std::vector<std::unique_ptr<RawUdpPeer>> senders;
    const auto ask = [&] {
        senders.push_back(std::make_unique<RawUdpPeer>());
        auto request = NetConnectRequestPacket::Make(Bytes({0, 0}), client.NativeAddress(), 5, 1);
        senders.back()->Send(request->Bytes(), client);
    };
    for (int i = 0; i < 70; ++i)
        ask();
    Sync();
    EXPECT_EQ(requests, 64);
    Step(5001);
    ask();
    Sync();
    EXPECT_EQ(requests, 65);
}

} // namespace
} // namespace Kestrelmoor::Net
