/*
 * Tests the layer around the message bodies: which ids exist, how each is delivered, how a payload
 * is packed and unpacked, and how list counts are guarded. The registry turns an id byte into an
 * empty message, the serializer has the message read its body, and the guard checks counts against
 * a cap and against the bytes that remain. Some lists refuse a count over their cap, while others
 * are cut to it and the surplus is skipped. The two kinds are tested separately because they leave
 * the reader in different states.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "core/Errors.hpp"
#include "protocol/Channels.hpp"
#include "protocol/MessageRegistry.hpp"
#include "protocol/MessageSerializer.hpp"
#include "protocol/Messages/ActorDespawnMsg.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "protocol/Messages/ChunkOkMsg.hpp"
#include "protocol/Messages/InventorySyncMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"
#include "protocol/Messages/QueueStatusMsg.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"
#include "protocol/NetDataExtensions.hpp"
#include "protocol/WireGuard.hpp"
#include "WireTestSupport.hpp"

namespace Kestrelmoor::Protocol {
namespace {

using namespace Testing;
using namespace Messages;

// A run of ids that share one delivery method; First and Last both belong to it.
struct PolicyRow {
    std::uint8_t First;
    std::uint8_t Last;
    DeliveryMethod Method;
};

// The id table: every used id with its delivery method.
constexpr PolicyRow Policy[] = {
    {1, 3, DeliveryMethod::ReliableOrdered},   {10, 12, DeliveryMethod::ReliableUnordered},
    {20, 21, DeliveryMethod::Sequenced},       {22, 22, DeliveryMethod::ReliableOrdered},
    {30, 55, DeliveryMethod::ReliableOrdered},
};

// Walks through all 256 byte values, so the gaps are tested as well as the used ids. The registry
// and the delivery policy have to agree: an id outside the table gives a null message and also an
// error from DeliveryFor.
TEST(MessageRegistryTest, SlotsMatchTheIdTable)
{
    int used = 0;
    for (int id = 0; id < 256; ++id) {
        SCOPED_TRACE(id);
        const auto byte = static_cast<std::uint8_t>(id);
        // Stays null when no range contains the id, which marks it as unused.
        const PolicyRow* row = nullptr;
        for (const PolicyRow& r : Policy)
            if (id >= r.First && id <= r.Last)
                row = &r;
        const std::unique_ptr<INetMessage> message = MessageRegistry::Create(byte);
        if (row == nullptr) {
            EXPECT_EQ(message, nullptr);
            EXPECT_THROW(Channels::DeliveryFor(byte), Core::ArgumentOutOfRangeError);
            continue;
        }
        ++used;
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(static_cast<int>(message->Id()), id);
        EXPECT_EQ(Channels::DeliveryFor(byte), row->Method);
        // The overload taking the enumeration must give the same answer as the one taking the raw
        // byte.
        EXPECT_EQ(Channels::DeliveryFor(message->Id()), row->Method);
    }
    // The ranges hold 3 + 3 + 2 + 1 + 26 ids.
    EXPECT_EQ(used, 35);
}

TEST(MessageRegistryTest, DeliveryErrorNamesTheParameter)
{
    // These ids sit at the edges of the ranges: 0 before the first, 4 after 3, 19 before 20, 56
    // after 55, and 255 as the largest byte.
    for (const std::uint8_t id : {0, 4, 19, 56, 255}) {
        try {
            Channels::DeliveryFor(id);
            // Without this line a call that does not throw would pass unnoticed.
            ADD_FAILURE() << "no error for " << int{id};
        } catch (const Core::ArgumentOutOfRangeError& e) {
            EXPECT_STREQ(e.what(), "Message id has no delivery policy.");
            EXPECT_EQ(e.ParamName(), "id");
            EXPECT_EQ(e.ActualValue(), std::optional<std::int64_t>(id));
        }
    }
    EXPECT_EQ(Channels::DeliveryFor(21), DeliveryMethod::Sequenced);
    EXPECT_EQ(Channels::DeliveryFor(12), DeliveryMethod::ReliableUnordered);
}

// Most fields start at zero or empty, but TimeScale starts at 24 and FocusIndex at 255. Created
// messages must carry these defaults, since a sender may leave the fields untouched.
TEST(MessageRegistryTest, NewMessagesAreEmptyExceptTheirDefaults)
{
    const auto welcome = MessageRegistry::Create(2);
    EXPECT_EQ(static_cast<WelcomeMsg&>(*welcome).TimeScale, 24);
    const auto quest = MessageRegistry::Create(46);
    EXPECT_EQ(static_cast<QuestStateMsg&>(*quest).FocusIndex, 255);
    EXPECT_EQ(
        quest->ToString(),
        "QuestStateMsg { QuestId = 0, Title = , Completed = False, Flag = False, FocusIndex = 255, Objectives = [], "
        "WaypointX = 0, WaypointY = 0, WaypointZ = 0, Marks = [] }");
    // Every create is a fresh object.
    EXPECT_NE(MessageRegistry::Create(1).get(), MessageRegistry::Create(1).get());
}

TEST(MessageRegistryTest, FirstUseFromManyThreads)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own element. Separate bool objects in an array can be written at
    // the same time without a race, which the packed bits of a std::vector<bool> would not allow.
    std::array<bool, 8> ok{};
    for (std::size_t t = 0; t < ok.size(); ++t)
        threads.emplace_back([&ok, t] {
            bool all = true;
            for (int id = 0; id < 256; ++id)
                all = all && (MessageRegistry::Create(static_cast<std::uint8_t>(id)) != nullptr) ==
                                 ((id >= 1 && id <= 3) || (id >= 10 && id <= 12) || (id >= 20 && id <= 22) ||
                                  (id >= 30 && id <= 55));
            ok[t] = all;
        });
    // Joining comes before reading the results, so the threads' writes are complete and visible,
    // and the array outlives the threads that refer to it.
    for (auto& t : threads)
        t.join();
    for (bool b : ok)
        EXPECT_TRUE(b);
}

TEST(MessageSerializerTest, DropsWhatDoesNotUnpack)
{
    EXPECT_EQ(Unpacked({}), nullptr);
    EXPECT_EQ(Unpacked({0}), nullptr);       // slot 0 is empty
    EXPECT_EQ(Unpacked({4, 1, 2}), nullptr); // no type for 4; the rest is ignored
    EXPECT_EQ(Unpacked({44}), nullptr);      // the 4-byte queue status body is missing
    EXPECT_EQ(Unpacked({44, 1, 0, 2}), nullptr);

    // Extra bytes after a complete body are ignored.
    const auto message = Unpacked({44, 1, 0, 2, 0, 0xEE, 0xFF});
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->ToString(), "QueueStatusMsg { Position = 1, Size = 2 }");

    // A failed unpack leaves no message behind.
    const Bytes bad{44};
    NetDataReader reader(bad);
    // Starts with a real message, so the null afterwards shows that the failed unpack cleared it.
    std::unique_ptr<INetMessage> out = MessageRegistry::Create(1);
    EXPECT_FALSE(MessageSerializer::TryUnpack(reader, out));
    EXPECT_EQ(out, nullptr);
}

TEST(MessageSerializerTest, PackAppendsWithoutResetting)
{
    NetDataWriter writer;
    writer.Put(std::uint8_t{0xAA});
    QueueStatusMsg m;
    m.Position = 2;
    MessageSerializer::Pack(m, writer);
    // The byte already in the writer stays in front, followed by id 0x2c, position 2 and the unset
    // size.
    EXPECT_EQ(ToHex(writer.Data()), "aa2c02000000");
}

TEST(NetDataExtensionsTest, ChunkCoordIsTwelveBytes)
{
    NetDataWriter writer;
    PutChunkCoord(writer, {-1, 2, 0x01020304});
    EXPECT_EQ(ToHex(writer.Data()), "ffffffff0200000004030201");
    NetDataReader reader(writer.Data());
    EXPECT_EQ(GetChunkCoord(reader), (Core::Worlds::ChunkCoord{-1, 2, 0x01020304}));

    // Ten bytes hold two coordinates and half of the third, so the read fails at position 8 with
    // only two bytes left.
    const Bytes shortCoord(10, 0);
    NetDataReader s(shortCoord);
    try {
        GetChunkCoord(s);
        FAIL();
    } catch (const Core::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Not enough data to read 4 byte(s). Position=8, DataSize=10");
    }
}

TEST(WireGuardTest, ReadAndWriteCaps)
{
    // 65 checks exceed the cap of 64.
    ChunkCheckMsg check;
    // The body is the count byte alone, so the entries are missing too. The error names the cap,
    // which means the cap is checked before the remaining bytes.
    EXPECT_EQ(ReadError<Core::InvalidDataError>(check, {65}), "Count 65 exceeds cap 64.");

    // Three coordinates need 36 bytes; 24 are there.
    ChunkOkMsg ok;
    Bytes body{3};
    // One count byte and 24 bytes of data, enough for two coordinates.
    body.resize(25, 0);
    EXPECT_EQ(ReadError<Core::InvalidDataError>(ok, body), "Count 3 not payable by 24 available bytes.");

    ActorDespawnMsg despawn;
    despawn.ActorIds.assign(1025, 7);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(despawn),
              "ActorDespawn batch: 1025 exceeds cap 1024. Split into multiple messages.");
    // Exactly the cap is still written, as a two-byte count and 1024 ids of eight bytes.
    despawn.ActorIds.resize(1024);
    EXPECT_EQ(WriteError(despawn), "");
    EXPECT_EQ(BodyOf(despawn).size(), 2u + 1024 * 8);

    // The count is compared unsigned.
    const Bytes empty;
    NetDataReader reader(empty);
    // Taken as unsigned, -1 becomes a huge number and exceeds the cap, so a negative count cannot
    // slip through as a small one. A count of 0 passes even with no bytes left.
    EXPECT_THROW(WireGuard::CheckReadCount(-1, 10, 1, reader), Core::InvalidDataError);
    EXPECT_NO_THROW(WireGuard::CheckReadCount(0, 10, 1, reader));
}

TEST(WireGuardTest, GuardFailsBeforeAnyByteOfTheBody)
{
    ActorDespawnMsg despawn;
    despawn.ActorIds.assign(2000, 1);
    NetDataWriter writer;
    EXPECT_THROW(despawn.Write(writer), Core::InvalidOperationError);
    // Not even the count was written, so the guard runs before the first Put of the body.
    EXPECT_EQ(writer.Length(), 0);
}

TEST(WireGuardTest, ClampedListsCutToTheirCap)
{
    InventorySyncMsg m;
    for (int i = 0; i < 70; ++i)
        m.Entries.push_back({static_cast<std::uint16_t>(i), i * 10});
    const Bytes body = BodyOf(m);
    // The count and 64 entries of six bytes, a two-byte id and a four-byte amount. The next two
    // lines read the count as 64, low byte first.
    EXPECT_EQ(body.size(), 2u + 64 * 6);
    EXPECT_EQ(body[0], 64);
    EXPECT_EQ(body[1], 0);

    // A count of 70 on the wire reads 64 items.
    NetDataWriter w;
    w.Put(std::uint16_t{70});
    for (int i = 0; i < 70; ++i) {
        w.Put(static_cast<std::uint16_t>(i));
        w.Put(std::int32_t{i});
    }
    InventorySyncMsg read;
    NetDataReader r(w.Data());
    read.Read(r);
    ASSERT_EQ(read.Entries.size(), 64u);
    // The first 64 items are kept in order and the last six dropped.
    EXPECT_EQ(read.Entries[63], (InventorySyncMsg::Entry{63, 63}));
    // The surplus is read and discarded, not left for later fields.
    EXPECT_TRUE(r.EndOfData());
}

// The body is put together by hand because the writer would cut the list to 16 itself. If reading
// stopped after 16 objectives without consuming the other four, WaypointX would be taken from the
// text of objective 16 and not be 111.
TEST(WireGuardTest, FieldsAfterAnOverfullClampedListComeFromWhereTheyAre)
{
    // 20 objectives on the wire, then the waypoint and the marks.
    NetDataWriter w;
    w.Put(std::uint8_t{9});
    w.Put("title");
    w.Put(false);
    w.Put(false);
    w.Put(std::uint8_t{0});
    w.Put(std::uint8_t{20});
    for (int i = 0; i < 20; ++i) {
        w.Put(fmt::format("objective {}", i));
        w.Put(true);
        w.Put(i % 2 == 0);
    }
    w.Put(std::int64_t{111});
    w.Put(std::int64_t{222});
    w.Put(std::int64_t{333});
    // No marks, so this count is the last byte and the reader must end exactly here.
    w.Put(std::uint8_t{0});

    QuestStateMsg m;
    NetDataReader r(w.Data());
    m.Read(r);
    EXPECT_EQ(m.Objectives.size(), 16u);
    EXPECT_EQ(m.Objectives[15].Text, "objective 15");
    EXPECT_EQ(m.WaypointX, 111);
    EXPECT_EQ(m.WaypointY, 222);
    EXPECT_EQ(m.WaypointZ, 333);
    EXPECT_TRUE(m.Marks.empty());
    EXPECT_TRUE(r.EndOfData());
}

} // namespace
} // namespace Kestrelmoor::Protocol
