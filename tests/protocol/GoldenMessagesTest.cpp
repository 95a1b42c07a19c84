/*
 * Holds the message classes to fixed wire bytes kept as hex in a table. A row pairs a function
 * that builds a filled message with the payload it must give. The one test packs the built
 * message, unpacks the stored hex and packs the result again, so writing and reading are both
 * checked against the same constant and not only against each other. The ids met on the way
 * collect in a set that must equal the list of known ids at the end, so an id added to that list
 * needs a row here and a higher expected count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <memory>
#include <string>

#include "core/Uuid.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "protocol/MessageRegistry.hpp"
#include "protocol/MessageTypes.hpp"
#include "WireTestSupport.hpp"

namespace Kestrelmoor::Protocol::Messages {
namespace {

using namespace Protocol::Testing;

// One filled message of every type and its payload (id byte and body), encoded independently.
struct GoldenCase {
    // Used only to label failures through the trace in the test loop.
    const char* Name;
    // Returns the message behind its base pointer, so rows of different types fit in one array.
    std::function<std::unique_ptr<INetMessage>()> Make;
    // Lower-case hex without separators, because the test compares it with the text from ToHex.
    const char* Hex;
};

// Integers are little-endian with fixed widths. A string is a two-byte prefix and its characters;
// the prefix is the length plus one, or 0 for an empty string, so "Ada" becomes 0400 416461. The
// width of a list count depends on the message: after the id byte, ChunkCheck has 02 while
// ActorDespawn has 0200.
const GoldenCase GoldenCases[] = {
    {"Hello",
     [] {
         HelloMsg m;
         m.ProtocolVersion = 19;
         m.Name = "Ada";
         // The id travels as its 36-character text and not as 16 raw bytes, so its prefix is 2500,
         // which is 37. The parse result is dereferenced without a check, so this literal must be
         // one that parses.
         m.ClientUuid = *Core::Uuid::TryParse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
         // Copies the message under its concrete type, and the pointer then converts to the base
         // pointer that Make returns.
         return std::make_unique<decltype(m)>(m);
     },
     "0113000400416461250030613162326333642d346535662d363037312d383239332d613462356336643765386639"},
    {"Welcome",
     [] {
         WelcomeMsg m;
         m.Seed = 0x0102030405060708;
         m.ActorId = 42;
         m.SpawnX = -5;
         m.SpawnY = 64;
         m.SpawnZ = 1000;
         // 1571 is 0x0623 and takes two bytes, 2306, while the spawn coordinates before it take
         // eight each.
         m.SpawnYawMr = 1571;
         m.ServerTick = 123456789;
         m.Extra1 = 1;
         m.Extra2 = 2;
         // The four bytes after this value, 18000000, belong to TimeScale, which is not set here
         // and keeps its default of 24.
         m.Extra3 = 3;
         return std::make_unique<decltype(m)>(m);
     },
     "0208070605040302012a00000000000000fbffffffffffffff4000000000000000e803000000000000230615cd5b0700"
     "00000001000000000000000200000000000000030000000000000018000000"},
    {"Reject",
     [] {
         RejectMsg m;
         m.Reason = "server full";
         return std::make_unique<decltype(m)>(m);
     },
     "030c007365727665722066756c6c"},
    {"ChunkCheck",
     [] {
         ChunkCheckMsg m;
         // An entry is three four-byte coordinates and an eight-byte value, so the zero entry
         // still adds 20 bytes.
         m.Entries = {{{1, -2, 3}, 0x0123456789ABCDEFull}, {{0, 0, 0}, 0}};
         return std::make_unique<decltype(m)>(m);
     },
     "0a0201000000feffffff03000000efcdab89674523010000000000000000000000000000000000000000"},
    {"ChunkOk",
     [] {
         ChunkOkMsg m;
         m.Coords = {{-1, 0, 1}};
         return std::make_unique<decltype(m)>(m);
     },
     "0b01ffffffff0000000001000000"},
    {"ChunkCorrection",
     [] {
         ChunkCorrectionMsg m;
         m.Coord = {2, 1, -3};
         // Mode keeps its default, written as 00 ahead of the two-byte count. A delta takes five
         // bytes: 31, 0, 31 and Stone give 1f 00 1f 0300.
         m.Deltas = {{31, 0, 31, Core::Voxels::MaterialIds::Stone}, {0, 5, 1, 0}};
         return std::make_unique<decltype(m)>(m);
     },
     "0c0200000001000000fdffffff0002001f001f03000005010000"},
    {"MoveIntent",
     [] {
         MoveIntentMsg m;
         m.Seq = 1;
         m.X = 2560;
         m.Y = -512;
         m.Z = 7;
         m.Flags = 17;
         // 5783 is 0x1697, so the payload ends in 9716, right after the single flags byte 11.
         m.YawMr = 5783;
         return std::make_unique<decltype(m)>(m);
     },
     "1401000000000a00000000000000feffffffffffff0700000000000000119716"},
    {"ActorSnapshot",
     [] {
         ActorSnapshotMsg m;
         m.Tick = 1000;
         m.Actors = {{7, 1, 2, 3, 100, 0x85, 2}};
         return std::make_unique<decltype(m)>(m);
     },
     "15e803000001070000000000000001000000000000000200000000000000030000000000000064008502"},
    {"ActorDespawn",
     [] {
         ActorDespawnMsg m;
         // The negative id checks the sign over the full width: -1 is eight bytes of ff.
         m.ActorIds = {5, -1};
         return std::make_unique<decltype(m)>(m);
     },
     "1602000500000000000000ffffffffffffffff"},
    {"Interact",
     [] {
         InteractMsg m;
         m.Verb = InteractVerb::CallLift;
         m.Y = 3;
         return std::make_unique<decltype(m)>(m);
     },
     "1e000000000000000004000000000000000003000000000000000000000000000000"},
    {"WorldEvent",
     [] {
         WorldEventMsg m;
         m.Kind = 9;
         m.Value1 = 1;
         m.Value2 = 2;
         m.Value3 = 3;
         m.Value4 = 4;
         m.Value5 = 5;
         m.Text = "bell";
         return std::make_unique<decltype(m)>(m);
     },
     "1f0901000000000000000200000000000000030000000000000004000000000000000500000000000000050062656c6c"},
    {"Chat",
     [] {
         ChatMsg m;
         m.Text = "hi";
         return std::make_unique<decltype(m)>(m);
     },
     "20000000000000000000000003006869"},
    {"RideState",
     [] {
         RideStateMsg m;
         m.VehicleId = 77;
         m.X = 256;
         m.Y = 512;
         m.Z = -256;
         return std::make_unique<decltype(m)>(m);
     },
     "214d000000000000000001000000000000000200000000000000ffffffffffffff"},
    {"TeleportRequest",
     [] {
         TeleportRequestMsg m;
         m.X = 1;
         m.Y = 2;
         m.Z = 3;
         m.Code = 8;
         return std::make_unique<decltype(m)>(m);
     },
     "2201000000000000000200000000000000030000000000000008"},
    {"TransitSchedule",
     [] {
         TransitScheduleMsg m;
         m.Reset = true;
         // 0x123456789 does not fit in 32 bits, so it proves an eight-byte field:
         // 8967452301000000. The -4 after it takes only four bytes, fcffffff.
         m.Entries = {{9, 1, 2, 0x123456789, -4, 100, 200, -300, 400}};
         return std::make_unique<decltype(m)>(m);
     },
     "230101090000000000000001028967452301000000fcffffff6400000000000000c800000000000000d4feffffffffff"
     "ff9001000000000000"},
    {"LiftState",
     [] {
         LiftStateMsg m;
         m.Entries = {{3, 0, 5, 9999}};
         return std::make_unique<decltype(m)>(m);
     },
     "2401030000000000000000050f27000000000000"},
    {"LiftRide",
     [] {
         LiftRideMsg m;
         // Fields left unset are still written, so the body is 32 bytes long although only its
         // first byte is not zero.
         m.LiftId = 3;
         return std::make_unique<decltype(m)>(m);
     },
     "250300000000000000000000000000000000000000000000000000000000000000"},
    {"TaxiHail",
     [] {
         TaxiHailMsg m;
         m.HasDestination = true;
         m.DestX = 100;
         m.DestZ = -200;
         return std::make_unique<decltype(m)>(m);
     },
     "2601640000000000000038ffffffffffffff"},
    {"ContactRide",
     [] {
         ContactRideMsg m;
         // Unset fields put 32 zero bytes before these coordinates and one zero byte after them.
         m.WorldX = 10;
         m.WorldY = 20;
         m.WorldZ = 30;
         return std::make_unique<decltype(m)>(m);
     },
     "2700000000000000000000000000000000000000000000000000000000000000000a0000000000000014000000000000"
     "001e0000000000000000"},
    {"NpcMotion",
     [] {
         NpcMotionMsg m;
         m.Tick = 5;
         // With Moving at 0 an entry ends after its position: 8 bytes of id, Moving, Anim and 24
         // bytes of coordinates, 34 in total. The next entry starts right there.
         NpcMotionEntry standing;
         standing.NpcId = 1;
         standing.X = 256;
         standing.Z = -256;
         NpcMotionEntry walking;
         walking.NpcId = 2;
         // With Moving at 1 the entry goes on after its position with StartTick 0a000000, Aux
         // 0700, Flags 03 and a two-byte point count, 0100.
         walking.Moving = 1;
         walking.Anim = 3;
         walking.StartTick = 10;
         walking.Aux = 7;
         walking.Flags = 3;
         // Points are packed tighter than the entry's own position: four bytes per coordinate and
         // two for the last value, here 00010000 00000000 00ffffff 1800.
         walking.Points = {{256, 0, -256, 24}};
         m.Npcs = {standing, walking};
         return std::make_unique<decltype(m)>(m);
     },
     "280500000002010000000000000000000001000000000000000000000000000000ffffffffffffff0200000000000000"
     "01030000000000000000000000000000000000000000000000000a0000000700030100000100000000000000ffffff18"
     "00"},
    {"NpcDetailsRequest",
     [] {
         NpcDetailsRequestMsg m;
         m.ActorId = 12;
         m.X = 1;
         m.Y = 2;
         m.Z = 3;
         m.Ambient = true;
         return std::make_unique<decltype(m)>(m);
     },
     "290c0000000000000001000000000000000200000000000000030000000000000001"},
    {"NpcDetails",
     [] {
         NpcDetailsMsg m;
         m.ActorId = 12;
         m.Name = "Bo";
         m.Line1 = "a";
         // Line2 and Line4 stay empty and still cost their two-byte prefix, so 0000 stands before
         // and after this line's 0200 63.
         m.Line3 = "c";
         m.Mood = "calm";
         m.Greeting = "hey";
         // The list has a one-byte count, giving 01 0300 6631. The two zero bytes at the end are
         // the empty Lately list and Ambient.
         m.Facts = {"f1"};
         return std::make_unique<decltype(m)>(m);
     },
     "2a0c000000000000000000000000000000000000000000000000000000000000000300426f0200610000020063000005"
     "0063616c6d040068657901030066310000"},
    {"GodGrant",
     [] {
         GodGrantMsg m;
         m.Granted = true;
         return std::make_unique<decltype(m)>(m);
     },
     "2b01"},
    {"QueueStatus",
     [] {
         QueueStatusMsg m;
         m.Position = 3;
         m.Size = 10;
         return std::make_unique<decltype(m)>(m);
     },
     "2c03000a00"},
    {"TimeChange",
     [] {
         TimeChangeMsg m;
         // An unset eight-byte field comes first, then 4800, which is 0x12C0, as c012 and six zero
         // bytes.
         m.ToTick = 4800;
         m.DurationMs = 1000;
         return std::make_unique<decltype(m)>(m);
     },
     "2d0000000000000000c012000000000000e8030000"},
    {"QuestState",
     [] {
         QuestStateMsg m;
         m.QuestId = 2;
         m.Title = "Q";
         m.Flag = true;
         // FocusIndex is not set, so its default of 255 appears as ff just before the objective
         // count.
         m.Objectives = {{"o", true, false}};
         m.WaypointX = 10;
         m.WaypointZ = -10;
         m.Marks = {{5, QuestMarkKind::Available, 7, 8}};
         return std::make_unique<decltype(m)>(m);
     },
     "2e020200510001ff0102006f01000a000000000000000000000000000000f6ffffffffffffff01050000000000000001"
     "07000000000000000800000000000000"},
    {"InventorySync",
     [] {
         InventorySyncMsg m;
         m.Entries = {{1, 5}, {2, -1}};
         return std::make_unique<decltype(m)>(m);
     },
     "2f02000100050000000200ffffffff"},
    {"Currency",
     [] {
         CurrencyMsg m;
         m.Cents = 12345;
         return std::make_unique<decltype(m)>(m);
     },
     "303930000000000000"},
    {"QuestOffer",
     [] {
         QuestOfferMsg m;
         m.QuestId = 2;
         m.Title = "T";
         m.Giver = "G";
         m.SubtitleA = "A";
         m.SubtitleB = "B";
         m.Body = "Body";
         m.Objectives = {{"x", false}};
         m.RewardCents = 500;
         return std::make_unique<decltype(m)>(m);
     },
     "31020200540200470200410200420500426f64790102007800f401000000000000"},
    {"QuestAccept",
     [] {
         QuestAcceptMsg m;
         m.QuestId = 2;
         return std::make_unique<decltype(m)>(m);
     },
     "3202"},
    {"QuestTurnIn",
     [] {
         QuestTurnInMsg m;
         m.QuestId = 2;
         m.Title = "T";
         m.Giver = "G";
         m.SubtitleA = "A";
         m.SubtitleB = "B";
         m.Body = "Body";
         // The layout follows QuestOffer without the objective list, so the reward stands directly
         // after the body text.
         m.RewardCents = 500;
         return std::make_unique<decltype(m)>(m);
     },
     "33020200540200470200410200420500426f6479f401000000000000"},
    {"QuestHandIn",
     [] {
         QuestHandInMsg m;
         m.QuestId = 2;
         return std::make_unique<decltype(m)>(m);
     },
     "3402"},
    {"LogoVisibility",
     [] {
         LogoVisibilityMsg m;
         return std::make_unique<decltype(m)>(m);
     },
     "3500"},
    {"LandmarkPois",
     [] {
         LandmarkPoisMsg m;
         // An entry takes 19 bytes: two eight-byte coordinates, one byte for the 3 and two for the
         // 12.
         m.Entries = {{100, -100, 3, 12}};
         return std::make_unique<decltype(m)>(m);
     },
     "36010064000000000000009cffffffffffffff030c00"},
    {"ForceTeleport",
     [] {
         ForceTeleportMsg m;
         m.X = 1;
         m.Y = 65;
         m.Z = -1;
         return std::make_unique<decltype(m)>(m);
     },
     "3701000000000000004100000000000000ffffffffffffffff"},
};

TEST(GoldenMessagesTest, EveryMessageWritesAndReadsItsBytes)
{
    std::set<MessageId> ids;
    for (const GoldenCase& c : GoldenCases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<INetMessage> message = c.Make();
        ids.insert(message->Id());
        EXPECT_EQ(ToHex(Packed(*message)), c.Hex);

        // Reads the stored hex and not the bytes just packed, so a mistake shared by writer and
        // reader still shows up.
        const std::unique_ptr<INetMessage> read = Unpacked(FromHex(c.Hex));
        // The lines below dereference the pointer, so a null must stop here. ASSERT leaves the
        // whole test, and later rows and the id checks then do not run.
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Id(), message->Id());
        // The text stands in for a comparison of fields through the base pointer. Packing again
        // afterwards would also catch a wrong field that the text leaves out.
        EXPECT_EQ(read->ToString(), message->ToString());
        EXPECT_EQ(ToHex(Packed(*read)), c.Hex);
    }
    // The set drops duplicates, so two rows with the same id would leave it short.
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(ids, std::set<MessageId>(AllMessageIds.begin(), AllMessageIds.end()))
        << "a golden case per listed message";
}

} // namespace
} // namespace Kestrelmoor::Protocol::Messages
