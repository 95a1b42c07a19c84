/*
 * Pins down the byte layout, batch caps and refusals of the motion messages and their records. A
 * test builds a message or entry and passes it to EntryBytes or to the helpers of
 * WireTestSupport.hpp: these give back the bytes, the error text, or null when the serializer
 * refuses a payload. Sizes and error texts are compared literally, so changing a field's width, a
 * cap or a wording means changing the numbers and texts here too.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_set>

#include "core/Errors.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"
#include "protocol/Messages/ContactRideMsg.hpp"
#include "protocol/Messages/ForceTeleportMsg.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "protocol/Messages/MoveIntentMsg.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "protocol/WireLimits.hpp"
#include "WireTestSupport.hpp"

namespace Kestrelmoor::Protocol::Messages {
namespace {

using namespace Protocol::Testing;

Bytes EntryBytes(const NpcMotionEntry& entry)
{
    NetDataWriter w;
    entry.Write(w);
    return Bytes(w.Data().begin(), w.Data().end());
}

TEST(NpcMotionMsgTest, EntrySizes)
{
    NpcMotionEntry standing;
    standing.StartTick = 5; // not on the wire while standing
    EXPECT_EQ(EntryBytes(standing).size(), 34u);
    NpcMotionEntry walking;
    walking.Moving = 1;
    // The nine bytes beyond the standing 34 hold StartTick, Aux, Flags and the point count, which
    // is sent even for an empty path. Three steps then add 3 x 14 = 42.
    EXPECT_EQ(EntryBytes(walking).size(), 43u);
    walking.Points.resize(3);
    EXPECT_EQ(EntryBytes(walking).size(), 43u + 3 * 14);
}

// Only a Moving value of 1 announces a path. A 2 is written and read in the standing form, yet the
// raw 2 survives in the field, so callers have to ask IsMoving() instead of testing for non-zero.
TEST(NpcMotionMsgTest, MovingOtherThanOneStands)
{
    NpcMotionEntry entry;
    entry.NpcId = 9;
    entry.Moving = 2;
    entry.X = 7;
    Bytes bytes = EntryBytes(entry);
    ASSERT_EQ(bytes.size(), 34u);
    bytes.push_back(0xEE); // whatever follows is not a path

    NpcMotionEntry read;
    read.Points.resize(2); // left over from an earlier use
    read.Aux = 4;
    NetDataReader r(bytes);
    read.Read(r);
    EXPECT_EQ(read.Moving, 2);
    EXPECT_FALSE(read.IsMoving());
    EXPECT_EQ(read.X, 7);
    // A standing entry has no path bytes that could overwrite old values, so Read itself has to
    // reset Points and Aux.
    EXPECT_TRUE(read.Points.empty());
    EXPECT_EQ(read.Aux, 0);
    EXPECT_EQ(r.AvailableBytes(), 1);
}

TEST(NpcMotionMsgTest, BatchAndPointCaps)
{
    NpcMotionMsg m;
    m.Npcs.resize(16);
    EXPECT_EQ(WriteError(m), "");
    EXPECT_NE(Unpacked(Packed(m)), nullptr);
    m.Npcs.resize(17);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(m),
              "NpcMotion batch: 17 exceeds cap 16. Split into multiple messages.");
    NpcMotionMsg read;
    // The fifth byte is the count. The body has room for 17 minimal entries, so the cap alone
    // causes this refusal.
    Bytes body{0, 0, 0, 0, 17};
    body.resize(5 + 17 * 34, 0);
    EXPECT_EQ(ReadError<Core::InvalidDataError>(read, body), "Count 17 exceeds cap 16.");
    // Three entries need at least 3 x 34 = 102 bytes and 68 follow, so the count is refused before
    // an entry is read.
    body[4] = 3;
    body.resize(5 + 2 * 34);
    EXPECT_EQ(ReadError<Core::InvalidDataError>(read, body), "Count 3 not payable by 68 available bytes.");

    NpcMotionMsg paths;
    paths.Npcs.resize(1);
    paths.Npcs[0].Moving = 1;
    paths.Npcs[0].Points.resize(512);
    EXPECT_EQ(WriteError(paths), "");
    paths.Npcs[0].Points.resize(513);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(paths),
              "NpcMotion points: 513 exceeds cap 512. Split into multiple messages.");

    NpcMotionEntry shortPath;
    shortPath.Moving = 1;
    shortPath.Points.resize(2);
    Bytes entry = EntryBytes(shortPath);
    // Two steps take 28 bytes and 27 are left after the count, so Read refuses the count up front
    // instead of failing inside the second step.
    entry.pop_back();
    NpcMotionEntry readEntry;
    NetDataReader r(entry);
    try {
        readEntry.Read(r);
        FAIL();
    } catch (const Core::InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Count 2 not payable by 27 available bytes.");
    }
}

// Steps are offsets added up from the entry's start position. The writer lets an overflowing path
// through, which is how the test gets such a body; the reader refuses it.
TEST(NpcMotionMsgTest, PathWhoseRunningSumOverflowsIsRefused)
{
    NpcMotionMsg m;
    NpcMotionEntry& e = m.Npcs.emplace_back();
    e.NpcId = 3;
    e.Moving = 1;
    e.X = std::numeric_limits<std::int64_t>::max() - 10;
    e.Points = {{5, 0, 0, 1}, {5, 0, 0, 1}};
    EXPECT_NE(Unpacked(Packed(m)), nullptr); // ends exactly at the maximum
    // Two steps reach max - 10 + 5 + 5 = max, which is legal; one more unit overflows. Points
    // count from zero, so the third step is point 2.
    e.Points.push_back({1, 0, 0, 1});
    NpcMotionMsg read;
    EXPECT_EQ(ReadError<Core::InvalidDataError>(read, BodyOf(m)),
              "NpcMotion path of NPC 3 leaves the position range at point 2.");

    e.X = 0;
    e.Z = std::numeric_limits<std::int64_t>::min() + 1;
    // The lower end of Z: min + 1 - 1 = min is accepted, and the second step, point 1, falls below
    // it.
    e.Points = {{0, 0, -1, 1}, {0, 0, -1, 1}};
    EXPECT_EQ(ReadError<Core::InvalidDataError>(read, BodyOf(m)),
              "NpcMotion path of NPC 3 leaves the position range at point 1.");
}

TEST(TransitScheduleMsgTest, TwentyFourEntriesAndTheCap)
{
    TransitScheduleMsg m;
    m.Entries.resize(24);
    EXPECT_EQ(BodyOf(m).size(), 1298u);
    m.Entries.resize(25);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(m),
              "TransitSchedule batch: 25 exceeds cap 24. Split into multiple messages.");
    LiftStateMsg lifts;
    lifts.Entries.resize(33);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(lifts),
              "LiftState batch: 33 exceeds cap 32. Split into multiple messages.");
    ActorSnapshotMsg actors;
    actors.Actors.resize(129);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(actors),
              "ActorSnapshot batch: 129 exceeds cap 128. Split into multiple messages.");
}

TEST(MoveIntentMsgTest, YawAndSize)
{
    // Negative angles wrap into one turn: 2 pi x 1000 - 500 = 5783.185, stored as 5783.
    EXPECT_EQ(MoveIntentMsg::YawMrFromRadians(-0.5), 5783);
    EXPECT_EQ(MoveIntentMsg::YawMrFromRadians(0.0), 0);
    EXPECT_EQ(MoveIntentMsg::YawMrFromRadians(3.0), 3000);
    EXPECT_EQ(MoveIntentMsg::YawMrFromRadians(2 * 3.141592653589793 + 1.0), 1000);
    EXPECT_EQ(MoveIntentMsg::YawMrFromRadians(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(BodyOf(MoveIntentMsg{}).size(), 31u);
}

TEST(ActorStateTest, VendorBitEqualityHashAndText)
{
    // 0x85 = 133 packs two values: bit 0x80 marks a vendor, and the rest is pose 5.
    ActorState a{1, 2, 3, 4, 5, 0x85, 6};
    EXPECT_TRUE(a.IsVendor());
    EXPECT_EQ(a.Pose(), 5);
    EXPECT_EQ(a.ToString(),
              "ActorState { ActorId = 1, X = 2, Y = 3, Z = 4, YawMr = 5, Anim = 133, Kind = 6, IsVendor = True }");
    ActorState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ActorState>{}(a), std::hash<ActorState>{}(b));
    b.Anim = 0x05;
    EXPECT_FALSE(b.IsVendor());
    EXPECT_NE(a, b);
}

TEST(TransitScheduleEntryTest, EqualityHashAndTextAsDictionaryKeys)
{
    const TransitScheduleEntry e{9, 1, 2, 0x123456789, -4, 100, 200, -300, 400};
    EXPECT_EQ(e.ToString(),
              "TransitScheduleEntry { VehicleId = 9, Kind = 1, Flags = 2, LineId = 4886718345, StationA = -4, "
              "PhaseOffsetTicks = 100, DwellTicks = 200, TimeShiftTicks = -300, HoldStartedTicks = 400 }");
    std::unordered_set<TransitScheduleEntry> set{e};
    TransitScheduleEntry other = e;
    EXPECT_TRUE(set.contains(other));
    other.HoldStartedTicks = 401;
    EXPECT_FALSE(set.contains(other));
    EXPECT_EQ((LiftStateEntry{3, 0, 5, 9999}).ToString(),
              "LiftStateEntry { LiftId = 3, FromFloor = 0, ToFloor = 5, DepartTick = 9999 }");
}

TEST(ContactRideMsgTest, ReleaseCarriesZerosTheStepOffPointAndFalse)
{
    ContactRideMsg release;
    release.WorldX = -1;
    release.WorldY = 2;
    release.WorldZ = 3;
    // The 64 digits are 32 zero bytes. The coordinates follow as little-endian 64-bit integers, so
    // -1 is eight ff bytes, and the closing byte is the false.
    EXPECT_EQ(ToHex(BodyOf(release)), std::string(64, '0') + "ffffffffffffffff"
                                                             "0200000000000000"
                                                             "0300000000000000"
                                                             "00");
}

TEST(ForceTeleportMsgTest, PositionRange)
{
    ForceTeleportMsg m;
    m.X = MaxVoxelMagnitude;
    EXPECT_NE(Unpacked(Packed(m)), nullptr);
    // X stays on its limit, which was just accepted, so the refusal comes from Y, one unit past
    // the negative bound. Packing still succeeds; the reading side refuses.
    m.Y = -MaxVoxelMagnitude - 1;
    EXPECT_EQ(Unpacked(Packed(m)), nullptr);
}

} // namespace
} // namespace Kestrelmoor::Protocol::Messages
