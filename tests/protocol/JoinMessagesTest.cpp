/*
 * Covers the messages for joining and for checking chunks, mostly at the edges of what they
 * accept. Bodies are built by hand or by writing a message and then damaged or pushed past a
 * limit, and the exact error text is compared, with an empty text meaning success. Failures while
 * reading raise InvalidDataError and failures while writing raise InvalidOperationError. Where a
 * test unpacks a whole payload, a bad body gives a null message instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "protocol/Messages/ChunkCorrectionMsg.hpp"
#include "protocol/Messages/HelloMsg.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"
#include "protocol/WireLimits.hpp"
#include "WireTestSupport.hpp"

namespace Kestrelmoor::Protocol::Messages {
namespace {

using namespace Protocol::Testing;

// A nil id is written as its full text and not as an empty string. 0x25 is 37, the 36 characters
// plus one, and the empty name before it is just 0x00 0x00.
TEST(HelloMsgTest, ProtocolNineteenEmptyNameNilUuid)
{
    HelloMsg m;
    m.ProtocolVersion = HelloMsg::CurrentProtocolVersion;
    const std::string zeros = "00000000-0000-0000-0000-000000000000";
    Bytes expected{0x13, 0x00, 0x00, 0x00, 0x25, 0x00};
    expected.insert(expected.end(), zeros.begin(), zeros.end());
    EXPECT_EQ(BodyOf(m), expected);
}

TEST(HelloMsgTest, UuidTextThatDoesNotParseReadsAsNil)
{
    NetDataWriter w;
    // The explicit integer type picks how many bytes Put writes, so it has to match the width of
    // the field. The first byte is the message id that Unpacked expects.
    w.Put(std::uint8_t{1});
    w.Put(std::uint16_t{19});
    w.Put("Ada");
    w.Put("definitely-not-a-uuid");
    const auto message = Unpacked(Bytes(w.Data().begin(), w.Data().end()));
    ASSERT_NE(message, nullptr);
    const auto& hello = static_cast<const HelloMsg&>(*message);
    EXPECT_EQ(hello.Name, "Ada");
    // A bad id text does not cost the whole message: the name is kept and only the id falls back
    // to nil.
    EXPECT_TRUE(hello.ClientUuid.IsNil());

    // Any usual form is accepted on reading.
    w.Reset();
    w.Put(std::uint16_t{19});
    w.Put("");
    w.Put("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // Read takes the body alone, so this time no id byte was written in front.
    HelloMsg braced;
    NetDataReader r(w.Data());
    braced.Read(r);
    EXPECT_EQ(braced.ClientUuid.ToString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
}

TEST(WelcomeMsgTest, BodyIs78BytesAndShortOnesAreDropped)
{
    WelcomeMsg m;
    Bytes payload = Packed(m);
    // The 78 bytes are seed 8, actor id 8, spawn 24, yaw 2, tick 8, the three extras 24 and time
    // scale 4. The 1 is the id byte.
    EXPECT_EQ(payload.size(), 1u + 78);
    EXPECT_NE(Unpacked(payload), nullptr);
    payload.pop_back();
    EXPECT_EQ(Unpacked(payload), nullptr);
}

TEST(WelcomeMsgTest, SpawnThatWouldOverflowInSubVoxelsIsRefused)
{
    WelcomeMsg m;
    // The limit itself is still allowed on both sides; one step beyond it is refused below.
    m.SpawnY = MaxVoxelMagnitude;
    m.SpawnX = -MaxVoxelMagnitude;
    EXPECT_NE(Unpacked(Packed(m)), nullptr);
    // INT64_MIN has no positive counterpart, so a range check that negates the value would
    // overflow on it. Writing lets these values through, and it is the read that refuses them.
    for (std::int64_t bad : {MaxVoxelMagnitude + 1, -MaxVoxelMagnitude - 1, INT64_MIN}) {
        WelcomeMsg far;
        far.SpawnZ = bad;
        EXPECT_EQ(ReadError<Core::InvalidDataError>(far, BodyOf(far)),
                  fmt::format("Voxel position (0,0,{}) out of range.", bad));
    }
}

TEST(ChunkCheckMsgTest, SixtyFourEntriesFitSixtyFiveDoNot)
{
    ChunkCheckMsg m;
    // 64 entries of 20 bytes and a one-byte count make 1281.
    m.Entries.assign(64, {{1, 2, 3}, 99});
    EXPECT_EQ(BodyOf(m).size(), 1281u);
    // One more entry makes the write fail. This list is not cut to its cap as the quest lists are.
    m.Entries.emplace_back();
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(m),
              "ChunkCheck batch: 65 exceeds cap 64. Split into multiple messages.");
}

// A correction body: coordinate (0,0,0), the mode byte, then `rest`.
Bytes CorrectionBody(std::uint8_t mode, const Bytes& rest)
{
    // Three four-byte coordinates, all zero.
    Bytes body(12, 0);
    body.push_back(mode);
    body.insert(body.end(), rest.begin(), rest.end());
    return body;
}

TEST(ChunkCorrectionMsgTest, DeltaBoundsAndMaterials)
{
    struct Case {
        Bytes Delta; // X, Y, Z, material (little-endian)
        // Empty when the delta must decode.
        std::string Error;
    };
    const Case cases[] = {
        {{31, 0, 31, 3, 0}, ""},
        {{0, 31, 0, 0, 0}, ""},
        {{32, 0, 0, 3, 0}, "Voxel delta position (32,0,0) outside chunk."},
        {{0, 255, 0, 3, 0}, "Voxel delta position (0,255,0) outside chunk."},
        {{0, 0, 40, 3, 0}, "Voxel delta position (0,0,40) outside chunk."},
        // An id the table leaves unused reads as the default material: it decodes.
        {{1, 1, 1, 21, 0}, ""},
        {{1, 1, 1, 0xFF, 0x01}, ""},
        {{1, 1, 1, 0x00, 0x02}, "Material id 512 outside the material table."},
        {{1, 1, 1, 0xFF, 0xFF}, "Material id 65535 outside the material table."},
    };
    for (const Case& c : cases) {
        // The two-byte count 1, followed by the five bytes of a single delta. Coordinates may run
        // from 0 to 31 and material ids from 0 to 511, so 0xFF, 0x01 is the last id that passes
        // and 0x00, 0x02 is 512.
        Bytes rest{1, 0};
        rest.insert(rest.end(), c.Delta.begin(), c.Delta.end());
        ChunkCorrectionMsg m;
        EXPECT_EQ(ReadError<Core::InvalidDataError>(m, CorrectionBody(0, rest)), c.Error) << c.Error;
        if (c.Error.empty()) {
            ASSERT_EQ(m.Deltas.size(), 1u);
            EXPECT_EQ(m.Deltas[0].X, c.Delta[0]);
            EXPECT_TRUE(m.Full.empty());
        }
    }
}

TEST(ChunkCorrectionMsgTest, FullChunk)
{
    ChunkCorrectionMsg m;
    m.Coord = {4, -1, 9};
    m.Mode = ChunkCorrectionMsg::FullMode;
    m.Full.assign(32768, Core::Voxels::MaterialIds::Stone);
    // One voxel differs from the rest, at index 1 + 64 + 3072 = 3137, so a shifted or reordered
    // array would not compare equal.
    m.Full[1 + 32 * 2 + 1024 * 3] = Core::Voxels::MaterialIds::Water;
    const Bytes body = BodyOf(m);
    // Full mode writes no count: after the coordinate and the mode byte come 32768 ids of two
    // bytes.
    EXPECT_EQ(body.size(), 12u + 1 + 65536);
    ChunkCorrectionMsg read;
    // Reading a full chunk must clear the delta list, or a reused message would keep old deltas
    // beside the new voxels.
    read.Deltas.push_back({}); // left over from an earlier use
    EXPECT_EQ(ReadError(read, body), "");
    EXPECT_EQ(read, m);
    EXPECT_TRUE(read.Deltas.empty());

    // One byte short of the 65,536 the chunk needs.
    Bytes shortBody = body;
    shortBody.pop_back();
    EXPECT_EQ(ReadError<Core::InvalidDataError>(read, shortBody), "Count 32768 not payable by 65535 available bytes.");

    // An unused slot of the table (21) and the last slot (511) decode as they are.
    Bytes unusedSlots = body;
    // Voxel i starts at byte 13 + 2 * i, after 12 bytes of coordinate and the mode. For voxel 7
    // only the low byte at 27 changes, since the high byte of Stone is already 0.
    unusedSlots[13 + 2 * 7] = 21;
    unusedSlots[13 + 2 * 8] = 0xFF;
    unusedSlots[13 + 2 * 8 + 1] = 0x01;
    EXPECT_EQ(ReadError(read, unusedSlots), "");
    EXPECT_EQ(read.Full[7], 21);
    EXPECT_EQ(read.Full[8], 511);

    // An id past the material table.
    Bytes badMaterial = body;
    // The low byte comes first, so 0x34, 0x12 is 0x1234, or 4660.
    badMaterial[13 + 2 * 100] = 0x34;
    badMaterial[13 + 2 * 100 + 1] = 0x12;
    EXPECT_EQ(ReadError<Core::InvalidDataError>(read, badMaterial), "Material id 4660 outside the material table.");
}

TEST(VoxelDeltaTest, Text)
{
    EXPECT_EQ((VoxelDelta{1, 2, 3, 64}).ToString(), "VoxelDelta { X = 1, Y = 2, Z = 3, Material = 64 }");
}

TEST(ChunkCorrectionMsgTest, ModeErrors)
{
    ChunkCorrectionMsg m;
    EXPECT_EQ(ReadError<Core::InvalidDataError>(m, CorrectionBody(2, {})), "Unknown correction mode 2.");

    m.Mode = 2;
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(m), "Unknown correction mode 2.");
    m.Mode = 1;
    m.Full.assign(100, 0);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(m), "Full payload must be exactly 32768 voxels, got 100.");
    m.Mode = 0;
    // The cap equals the voxel count of a chunk, 32 * 32 * 32, and this is one more.
    m.Deltas.resize(32769);
    EXPECT_EQ(WriteError<Core::InvalidOperationError>(m),
              "ChunkCorrection deltas: 32769 exceeds cap 32768. Split into multiple messages.");
    // Delta coordinates are not checked when writing.
    m.Deltas.assign(1, {40, 0, 0, 3});
    // Full still holds its 100 entries from above, which shows that its size matters only in full
    // mode.
    EXPECT_EQ(WriteError(m), "");
}

} // namespace
} // namespace Kestrelmoor::Protocol::Messages
