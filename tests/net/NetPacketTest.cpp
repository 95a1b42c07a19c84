/*
 * Checks the wire format byte by byte, without sockets or a manager: header sizes, the bit fields
 * of byte zero, connect requests and accepts, and sequence arithmetic that wraps around. Packets
 * come from the Make functions, the constructors or literal bytes, and are read back through their
 * accessors or FromData, so that writing and parsing are held to the same layout. The remaining
 * tests cover buffer reuse in the packet pool, the statistics text, the UTC tick count and the
 * names of disconnect reasons.
 */
#include "net/NetPacket.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "RawUdpPeer.hpp"
#include "core/LittleEndian.hpp"
#include "net/DisconnectReason.hpp"
#include "net/NetConnectAcceptPacket.hpp"
#include "net/NetConnectRequestPacket.hpp"
#include "net/NetConstants.hpp"
#include "net/NetPacketPool.hpp"
#include "net/NetStatistics.hpp"
#include "net/UtcTicks.hpp"

namespace Kestrelmoor::Net {
namespace {

// Builds a packet as if the bytes had been received. The constructor sets Size from the byte
// count, then the buffer is replaced; for empty input the constructor's own buffer is kept.
NetPacket FromBytes(std::vector<std::uint8_t> bytes)
{
    NetPacket p(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        p.RawData = bytes;
    return p;
}

TEST(NetPacketTest, HeaderSizesOfEveryKind)
{
    const std::pair<PacketProperty, int> sizes[] = {
        {PacketProperty::Unreliable, 1},
        {PacketProperty::Channeled, 4},
        {PacketProperty::ReliableMerged, 4},
        {PacketProperty::Ack, 4},
        {PacketProperty::Ping, 3},
        {PacketProperty::Pong, 11},
        {PacketProperty::ConnectRequest, 18},
        {PacketProperty::ConnectAccept, 15},
        {PacketProperty::Disconnect, 9},
        {PacketProperty::Merged, 1},
        {PacketProperty::PeerNotFound, 1},
        {PacketProperty::Empty, 1},
    };
    for (const auto& [kind, size] : sizes) {
        EXPECT_EQ(HeaderSizeOf(kind), size) << PacketPropertyName(kind);
        NetPacket p(kind, 5);
        // The second constructor argument is the payload length alone; the header of the kind is
        // added to it. A Pong with 5 payload bytes is 11 + 5 = 16 long.
        EXPECT_EQ(p.Size, size + 5);
        EXPECT_EQ(p.Property(), kind);
        EXPECT_EQ(p.HeaderSize(), size);
    }
}

TEST(NetPacketTest, VerifyAcceptsOnlyWellFormedHeaders)
{
    struct Case {
        std::vector<std::uint8_t> Bytes;
        bool Valid;
    };
    const Case cases[] = {
        {{}, false},   // empty
        {{19}, false}, // kinds 19..31 do not exist
        {{31}, false},
        {{0x80 | 19}, false},
        {{0}, true},                             // Unreliable, no payload
        {{0x81, 0, 0, 0, 0, 0, 0, 0, 0}, false}, // fragmented Channeled needs 4 + 6
        {{0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {{4, 0}, false}, // Ping needs 3
        {{4, 0, 0}, true},
        {{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false}, // Pong needs 11
        {{1, 0, 0}, false},                      // Channeled needs 4
        {{6, 13, 0, 0, 0}, false},               // ConnectRequest needs 18
    };
    for (const auto& c : cases) {
        NetPacket p = FromBytes(c.Bytes);
        // Verify has to judge the length given in the table, so Size is set to it explicitly, the
        // empty case included.
        p.Size = static_cast<int>(c.Bytes.size());
        EXPECT_EQ(p.Verify(), c.Valid) << "size " << c.Bytes.size() << " byte0 " << (c.Bytes.empty() ? -1 : c.Bytes[0]);
    }
}

TEST(NetPacketTest, ByteZeroFields)
{
    NetPacket p(1);
    p.RawData[0] = 0xE5;
    // 0xE5 is 111 00101 in binary. Only the low five bits hold the kind, so setting Ack, 3, gives
    // 111 00011 = 0xE3 and leaves the fragment bit and the connection number alone.
    p.SetProperty(PacketProperty::Ack);
    EXPECT_EQ(p.RawData[0], 0xE3);
    p.RawData[0] = 0x81;
    // The number sits in bits 5 and 6: 2 becomes 0x40, and 0x81 + 0x40 = 0xC1. The fragment bit at
    // the top and the kind at the bottom survive.
    p.SetConnectionNumber(2);
    EXPECT_EQ(p.RawData[0], 0xC1);
    EXPECT_EQ(p.ConnectionNumber(), 2);
    EXPECT_TRUE(p.IsFragmented());
    EXPECT_EQ(p.Property(), PacketProperty::Channeled);

    // The payload of 6 makes room for the three 16-bit fragment fields, which follow the 4-byte
    // Channeled header.
    NetPacket q(PacketProperty::Channeled, 6);
    EXPECT_FALSE(q.IsFragmented());
    q.MarkFragmented();
    q.SetSequence(0x1234);
    q.SetChannelId(9);
    q.SetFragmentId(0xBEEF);
    q.SetFragmentPart(1);
    q.SetFragmentsTotal(3);
    // The 16-bit fields are stored low byte first, so 0x1234 appears as 0x34, 0x12. The channel
    // takes byte 3 and the fragment id, part and total start at bytes 4, 6 and 8.
    EXPECT_EQ(q.RawData, (std::vector<std::uint8_t>{0x81, 0x34, 0x12, 9, 0xEF, 0xBE, 1, 0, 3, 0}));
    EXPECT_EQ(q.Sequence(), 0x1234);
    EXPECT_EQ(q.FragmentId(), 0xBEEF);
    EXPECT_EQ(q.FragmentPart(), 1);
    EXPECT_EQ(q.FragmentsTotal(), 3);
}

TEST(NetPacketTest, RelativeSequenceNumber)
{
    using NetConstants::RelativeSequenceNumber;
    // Sequence numbers run from 0 to 32767 and then start over, so 0 is one step ahead of 32767.
    EXPECT_EQ(RelativeSequenceNumber(0, 32767), 1);
    EXPECT_EQ(RelativeSequenceNumber(32767, 0), -1);
    EXPECT_EQ(RelativeSequenceNumber(5, 5), 0);
    EXPECT_EQ(RelativeSequenceNumber(16383, 0), 16383);
    // The tipping point: up to 16383 steps count as ahead, while 16384 is half the range and
    // counts as behind, 16384 - 32768 = -16384.
    EXPECT_EQ(RelativeSequenceNumber(16384, 0), -16384);
    EXPECT_EQ(RelativeSequenceNumber(70, 10), 60);
}

TEST(NetConnectRequestPacketTest, MakeAndParse)
{
    const std::vector<std::uint8_t> address = Platform::IPEndPoint::V4(127, 0, 0, 1, 9050).NativeAddress();
    const std::vector<std::uint8_t> data{0, 0};
    // Each byte of the time stamp is different, so a wrong byte order or offset cannot go
    // unnoticed.
    auto packet = NetConnectRequestPacket::Make(data, address, 0x0102030405060708, 3);
    ASSERT_EQ(packet->Size, 36);
    const auto& b = packet->RawData;
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(Core::LittleEndian::ReadI32(&b[1]), 13);
    EXPECT_EQ(Core::LittleEndian::ReadU64(&b[5]), 0x0102030405060708u);
    EXPECT_EQ(Core::LittleEndian::ReadI32(&b[13]), 3);
    EXPECT_EQ(b[17], 16);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 18, b.begin() + 34), address);
    EXPECT_EQ(b[34], 0);
    EXPECT_EQ(b[35], 0);

    // Make leaves the connection number at 0. It lives in byte zero and can be set afterwards; the
    // parser must read it from there.
    packet->SetConnectionNumber(2);
    const auto parsed = NetConnectRequestPacket::FromData(*packet);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ConnectionTime, 0x0102030405060708);
    EXPECT_EQ(parsed->PeerId, 3);
    EXPECT_EQ(parsed->ConnectionNumber, 2);
    EXPECT_EQ(parsed->TargetAddress, address);
    EXPECT_EQ(parsed->Data, data);

    // Address sizes other than 16 and 28, and an address past the end, are refused.
    auto bad = NetConnectRequestPacket::Make({}, address, 1, 0);
    bad->RawData[17] = 20;
    EXPECT_FALSE(NetConnectRequestPacket::FromData(*bad));
    // The address would end at byte 18 + 28 = 46, but the packet has only 34 bytes.
    bad->RawData[17] = 28; // 28 announced, 16 present
    EXPECT_FALSE(NetConnectRequestPacket::FromData(*bad));
    bad->RawData[17] = 16;
    const auto noData = NetConnectRequestPacket::FromData(*bad);
    ASSERT_TRUE(noData);
    EXPECT_TRUE(noData->Data.empty());
}

TEST(NetConnectAcceptPacketTest, ParsesExactlyFifteenValidBytes)
{
    auto accept = TestPeer::ConnectAcceptBytes(123456789, 2, 77);
    const auto ok = NetConnectAcceptPacket::FromData(FromBytes(accept));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->ConnectionTime, 123456789);
    EXPECT_EQ(ok->ConnectionNumber, 2);
    EXPECT_EQ(ok->PeerId, 77);
    EXPECT_FALSE(ok->PeerNetworkChanged);

    auto longer = accept;
    longer.push_back(0);
    EXPECT_FALSE(NetConnectAcceptPacket::FromData(FromBytes(longer)));
    auto badNumber = accept;
    // Connection numbers have two bits, 0 to 3, so 4 is the first invalid one.
    badNumber[9] = 4;
    EXPECT_FALSE(NetConnectAcceptPacket::FromData(FromBytes(badNumber)));
    auto badFlag = accept;
    badFlag[10] = 2;
    EXPECT_FALSE(NetConnectAcceptPacket::FromData(FromBytes(badFlag)));
    auto negativeId = accept;
    // Byte 14 is the highest byte of the little-endian peer id, so 0x80 sets its sign bit and
    // makes the id negative.
    negativeId[14] = 0x80;
    EXPECT_FALSE(NetConnectAcceptPacket::FromData(FromBytes(negativeId)));

    const auto notice = NetConnectAcceptPacket::MakeNetworkChanged(123456789, 2, 77);
    ASSERT_EQ(notice->Size, 15);
    EXPECT_EQ(notice->Property(), PacketProperty::PeerNotFound);
    // The parser takes the same 15 bytes under the PeerNotFound kind too; the flag in byte 10
    // comes back as PeerNetworkChanged.
    const auto changed = NetConnectAcceptPacket::FromData(*notice);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->PeerNetworkChanged);
    EXPECT_EQ(changed->PeerId, 77);
}

TEST(NetPacketPoolTest, ReusesBuffersUpToTheLimit)
{
    int limit = 2;
    NetPacketPool pool(limit);
    auto a = pool.Get(100);
    EXPECT_EQ(a->Size, 100);
    a->RawData[0] = 0x45;
    a->RawData[5] = 9;
    // The buffer's address is remembered to prove below that the pool handed out the same memory
    // again.
    const auto* buffer = a->RawData.data();
    pool.Recycle(std::move(a));
    EXPECT_EQ(pool.Count(), 1);

    auto b = pool.Get(50); // the same packet, byte 0 cleared, the rest stale
    EXPECT_EQ(b->RawData.data(), buffer);
    EXPECT_EQ(b->Size, 50);
    EXPECT_EQ(b->RawData[0], 0);
    EXPECT_EQ(b->RawData[5], 9);
    pool.Recycle(std::move(b));

    auto c = pool.Get(1432); // a short buffer grows
    EXPECT_GE(c->RawData.size(), 1432u);
    // One byte over the largest pooled size of 1432. The count stays 0 because c is still in use
    // and this packet is let go.
    auto big = pool.Get(1433); // never pooled
    pool.Recycle(std::move(big));
    EXPECT_EQ(pool.Count(), 0);
    pool.Recycle(std::move(c));
    // Get takes c out again before it is put back, so the count goes 1, 0, 1. The next packet
    // makes it 2, and the last one finds the pool full.
    pool.Recycle(pool.Get(10));
    pool.Recycle(std::make_unique<NetPacket>(10));
    pool.Recycle(std::make_unique<NetPacket>(10)); // past the limit: let go
    EXPECT_EQ(pool.Count(), 2);

    auto withKind = pool.GetWithProperty(PacketProperty::Disconnect, 5);
    EXPECT_EQ(withKind->Size, 14);
    EXPECT_EQ(withKind->Property(), PacketProperty::Disconnect);
}

TEST(NetStatisticsTest, TextFormAndLossPercent)
{
    NetStatistics s;
    // With nothing sent the loss is 0; there must be no division by the zero packet count.
    EXPECT_EQ(s.PacketLossPercent(), 0);
    s.AddSent(10);
    s.AddSent(30);
    s.AddSent(5);
    s.AddSent(5);
    s.AddReceived(7);
    s.PacketLoss = 1;
    // Four AddSent calls are four packets, so one lost packet is 1 * 100 / 4 = 25 percent.
    EXPECT_EQ(s.PacketLossPercent(), 25);
    EXPECT_EQ(
        s.ToString(),
        "BytesReceived: 7\nPacketsReceived: 1\nBytesSent: 50\nPacketsSent: 4\nPacketLoss: 1\nPacketLossPercent: 25\n");
}

TEST(UtcTicksTest, CountsFromYearOne)
{
    // 2020-01-01 00:00:00 UTC is 1577836800 s after 1970.
    const std::int64_t y2020 = UnixEpochTicks + 1'577'836'800LL * 10'000'000;
    const std::int64_t now = UtcNowTicks();
    EXPECT_GT(now, y2020);
    // A tick is 100 ns, 10,000,000 to the second. The window of about a hundred years is wide
    // enough for any sensible clock but still catches a wrong unit or starting year.
    EXPECT_LT(now, y2020 + 100LL * 365 * 24 * 3600 * 10'000'000);
}

TEST(DisconnectReasonTest, Names)
{
    EXPECT_EQ(DisconnectReasonName(DisconnectReason::ConnectionFailed), "ConnectionFailed");
    EXPECT_EQ(DisconnectReasonName(DisconnectReason::RemoteConnectionClose), "RemoteConnectionClose");
    EXPECT_EQ(DisconnectReasonName(DisconnectReason::UnknownHost), "UnknownHost");
    EXPECT_EQ(DisconnectReasonName(DisconnectReason::PeerNotFound), "PeerNotFound");
}

} // namespace
} // namespace Kestrelmoor::Net
