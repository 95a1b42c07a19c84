/*
 * Checks the binary form of a chunk: a 36-byte little-endian header followed by a raw deflate
 * stream of the voxel ids. Serialize stores the checksum its caller passes. Decode checks the
 * header, hands the stored checksum back, inflates the payload and checks the ids, reporting
 * failure as a Status where TryDeserialize gives a bool. MakeBlob and RawDeflate build payloads of
 * the wrong size or content, and DecodeStatus adds the rule that a chunk comes back exactly when
 * the status is Ok.
 */
#include "core/Worlds/ChunkBlob.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/LittleEndian.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Core::Worlds {
namespace {

using Voxels::Chunk32;
using Voxels::Chunk32Ptr;
namespace Le = LittleEndian;

// An independent raw deflate (no header), for hand-made payloads.
std::vector<std::uint8_t> RawDeflate(const std::vector<std::uint8_t>& bytes, int level = 1)
{
    // Zeroed allocator fields make zlib use its default allocator.
    z_stream s{};
    // The negative 15 asks for a 32 KiB window with no zlib header or trailer. The terrain test
    // compares this output with that of Serialize byte for byte, so the settings must stay in step
    // with the ones used there.
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream, and its size is enough for a single Z_FINISH call
    // to complete.
    std::vector<std::uint8_t> out(deflateBound(&s, bytes.size()));
    s.next_in = const_cast<Bytef*>(bytes.data());
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

// Writes the low byte first with a mask and a shift, so the result does not depend on the byte
// order of the machine. Id 0x0102 becomes 02 01.
std::vector<std::uint8_t> VoxelBytes(const Chunk32& chunk)
{
    std::vector<std::uint8_t> bytes(Chunk32::ByteCount);
    for (std::size_t i = 0; i < chunk.Voxels.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(chunk.Voxels[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(chunk.Voxels[i] >> 8);
    }
    return bytes;
}

// A blob assembled by hand around any payload.
std::vector<std::uint8_t> MakeBlob(const ChunkCoord& c, std::uint64_t checksum,
                                   const std::vector<std::uint8_t>& payload, std::int32_t version = 33)
{
    // Offsets: magic 0, format 4, generator version 8, X 12, Y 16, Z 20, checksum 24 and payload
    // length 32, with the payload from 36. The length counts the payload alone, and the checksum
    // is stored as passed, whether or not it fits the payload.
    std::vector<std::uint8_t> blob(36 + payload.size());
    std::memcpy(blob.data(), "KMC1", 4);
    Le::WriteU32(blob.data() + 4, 1);
    Le::WriteI32(blob.data() + 8, version);
    Le::WriteI32(blob.data() + 12, c.X);
    Le::WriteI32(blob.data() + 16, c.Y);
    Le::WriteI32(blob.data() + 20, c.Z);
    Le::WriteU64(blob.data() + 24, checksum);
    Le::WriteI32(blob.data() + 32, static_cast<std::int32_t>(payload.size()));
    std::memcpy(blob.data() + 36, payload.data(), payload.size());
    return blob;
}

ChunkBlob::Status DecodeStatus(const ChunkCoord& c, const std::vector<std::uint8_t>& blob, std::int32_t version = 33)
{
    Chunk32Ptr chunk;
    std::uint64_t checksum = 0;
    const auto status = ChunkBlob::Decode(c, blob, chunk, checksum, version);
    // Holds for each status tested through this helper: a failed decode leaves no chunk and a good
    // one yields one.
    EXPECT_EQ(chunk == nullptr, status != ChunkBlob::Status::Ok);
    return status;
}

TEST(ChunkBlobTest, TerrainChunkRoundTripsWithTheDocumentedHeader)
{
    const ChunkCoord coord(3, 1, -5);
    const auto chunk = TestFixtures::MakeTerrainChunk(42, coord);
    const std::uint64_t sum = chunk->ComputeChecksum();
    const auto blob = ChunkBlob::Serialize(*chunk, sum, 33);

    ASSERT_GE(blob.size(), 36u);
    EXPECT_EQ(std::memcmp(blob.data(), "KMC1", 4), 0);
    EXPECT_EQ(Le::ReadU32(blob.data() + 4), 1u);
    EXPECT_EQ(Le::ReadI32(blob.data() + 8), 33);
    EXPECT_EQ(Le::ReadI32(blob.data() + 12), 3);
    EXPECT_EQ(Le::ReadI32(blob.data() + 16), 1);
    EXPECT_EQ(Le::ReadI32(blob.data() + 20), -5);
    EXPECT_EQ(Le::ReadU64(blob.data() + 24), sum);
    EXPECT_EQ(static_cast<std::size_t>(Le::ReadI32(blob.data() + 32)) + 36, blob.size());
    // The payload is zlib's raw deflate at level 1 of the little-endian voxel bytes.
    const std::vector<std::uint8_t> payload(blob.begin() + 36, blob.end());
    EXPECT_EQ(payload, RawDeflate(VoxelBytes(*chunk), 1));
    // 16384 is a quarter of the 65536 raw bytes.
    EXPECT_LT(payload.size(), 16384u) << "terrain compresses well";

    Chunk32Ptr back;
    std::uint64_t stored = 0;
    ASSERT_TRUE(ChunkBlob::TryDeserialize(coord, blob, back, stored, 33));
    EXPECT_EQ(stored, sum);
    EXPECT_EQ(back->Voxels, chunk->Voxels);
    EXPECT_EQ(back->Coord(), coord);
    EXPECT_FALSE(back->IsEmpty);
    EXPECT_EQ(back->ComputeChecksum(), sum);
}

TEST(ChunkBlobTest, RandomChunkRoundTrips)
{
    const auto chunk = TestFixtures::MakeRandomChunk(7, {0, 0, 0});
    const auto blob = ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33);
    Chunk32Ptr back;
    std::uint64_t stored = 0;
    ASSERT_TRUE(ChunkBlob::TryDeserialize({0, 0, 0}, blob, back, stored, 33));
    EXPECT_EQ(back->Voxels, chunk->Voxels);
}

TEST(ChunkBlobTest, EmptinessFollowsContentAndChecksumIsKept)
{
    const Chunk32 air(ChunkCoord(1, 2, 3));
    Chunk32Ptr back;
    std::uint64_t stored = 0;
    ASSERT_TRUE(
        ChunkBlob::TryDeserialize({1, 2, 3}, ChunkBlob::Serialize(air, air.ComputeChecksum(), 33), back, stored, 33));
    EXPECT_TRUE(back->IsEmpty);

    Chunk32 one(ChunkCoord(1, 2, 3));
    // A single non-zero id is enough to make the decoded chunk non-empty. back still holds the air
    // chunk at this point and must be replaced.
    one.Set(31, 0, 17, 5);
    ASSERT_TRUE(
        ChunkBlob::TryDeserialize({1, 2, 3}, ChunkBlob::Serialize(one, one.ComputeChecksum(), 33), back, stored, 33));
    EXPECT_FALSE(back->IsEmpty);
    EXPECT_EQ(stored, one.ComputeChecksum());
    EXPECT_EQ(back->ComputeChecksum(), one.ComputeChecksum());
}

TEST(ChunkBlobTest, HeaderOnlyBlobFailsToInflateButKeepsItsChecksum)
{
    const auto blob = MakeBlob({0, 0, 0}, 0x1234, {});
    ASSERT_EQ(blob.size(), 36u);
    Chunk32Ptr chunk;
    std::uint64_t checksum = 99;
    // A length of 0 agrees with the size of the blob, so the header passes and the failure comes
    // from inflating.
    EXPECT_EQ(ChunkBlob::Decode({0, 0, 0}, blob, chunk, checksum, 33), ChunkBlob::Status::ShortPayload);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(checksum, 0x1234u);
}

TEST(ChunkBlobTest, OtherChunkFailsBeforeTheChecksumIsRead)
{
    const Chunk32 air(ChunkCoord(1, 2, 3));
    const auto blob = ChunkBlob::Serialize(air, 0xABCD, 33);
    Chunk32Ptr chunk;
    std::uint64_t checksum = 99;
    EXPECT_FALSE(ChunkBlob::TryDeserialize({1, 2, 4}, blob, chunk, checksum, 33));
    // The output is reset to 0, so neither the earlier 99 nor the stored 0xABCD remains.
    EXPECT_EQ(checksum, 0u);
    EXPECT_EQ(chunk, nullptr);
}

TEST(ChunkBlobTest, WrongLengthFieldFailsWithTheStoredChecksumSet)
{
    const Chunk32 air(ChunkCoord(0, 0, 0));
    auto blob = ChunkBlob::Serialize(air, 0xFEED, 33);
    // The field now claims one byte more than the blob holds.
    Le::WriteI32(blob.data() + 32, Le::ReadI32(blob.data() + 32) + 1);
    Chunk32Ptr chunk;
    std::uint64_t checksum = 0;
    EXPECT_EQ(ChunkBlob::Decode({0, 0, 0}, blob, chunk, checksum, 33), ChunkBlob::Status::BadLength);
    EXPECT_EQ(checksum, 0xFEEDu);
    Le::WriteI32(blob.data() + 32, -1);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, blob), ChunkBlob::Status::BadLength);
    // Bytes after the payload are not allowed either.
    blob = ChunkBlob::Serialize(air, 0xFEED, 33);
    blob.push_back(0);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, blob), ChunkBlob::Status::BadLength);
}

TEST(ChunkBlobTest, HeaderChecksInOrder)
{
    const Chunk32 air(ChunkCoord(0, 0, 0));
    const auto good = ChunkBlob::Serialize(air, air.ComputeChecksum(), 33);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, good), ChunkBlob::Status::Ok);
    // The blob is unchanged and holds version 33, but the caller asks for 34.
    EXPECT_EQ(DecodeStatus({0, 0, 0}, good, 34), ChunkBlob::Status::WrongGeneratorVersion);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, {good.begin(), good.begin() + 35}), ChunkBlob::Status::TooShort);
    // Each broken copy has a single wrong field, so the status can be tied to that one check.
    auto bad = good;
    bad[3] = '2';
    EXPECT_EQ(DecodeStatus({0, 0, 0}, bad), ChunkBlob::Status::BadMagic);
    bad = good;
    Le::WriteU32(bad.data() + 4, 2);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, bad), ChunkBlob::Status::BadFormat);
}

TEST(ChunkBlobTest, PayloadMustInflateToExactly65536Bytes)
{
    const ChunkCoord c(0, 0, 0);
    std::vector<std::uint8_t> bytes(65536, 0);
    EXPECT_EQ(DecodeStatus(c, MakeBlob(c, 0, RawDeflate(bytes))), ChunkBlob::Status::Ok);
    // One byte less and one byte more than 65536 get different statuses.
    EXPECT_EQ(DecodeStatus(c, MakeBlob(c, 0, RawDeflate(std::vector<std::uint8_t>(65535, 0)))),
              ChunkBlob::Status::ShortPayload);
    EXPECT_EQ(DecodeStatus(c, MakeBlob(c, 0, RawDeflate(std::vector<std::uint8_t>(65537, 0)))),
              ChunkBlob::Status::TrailingData);
    // The low three bits mark a final block of the reserved type 3, which inflate rejects.
    EXPECT_EQ(DecodeStatus(c, MakeBlob(c, 0, {0xFF, 0xFF, 0xFF, 0xFF})), ChunkBlob::Status::BadDeflate);
    // A stream cut short never ends.
    auto cut = RawDeflate(bytes);
    // MakeBlob writes the shortened length, so the length check passes and the stream itself has
    // to fail.
    cut.resize(cut.size() - 2);
    EXPECT_NE(DecodeStatus(c, MakeBlob(c, 0, cut)), ChunkBlob::Status::Ok);
}

TEST(ChunkBlobTest, VoxelIdOutsideTheMaterialTableIsCorrupt)
{
    Chunk32 chunk(ChunkCoord(0, 0, 0));
    // 511 is the last slot of the material table and decodes, while 512 is the first id outside
    // it. Set and Serialize take both, so the limit is applied on decoding.
    chunk.Set(4, 5, 6, 511);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, ChunkBlob::Serialize(chunk, chunk.ComputeChecksum(), 33)), ChunkBlob::Status::Ok);
    chunk.Set(4, 5, 6, 512);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, ChunkBlob::Serialize(chunk, chunk.ComputeChecksum(), 33)),
              ChunkBlob::Status::MaterialOutOfRange);
    chunk.Set(4, 5, 6, 0xFFFF);
    EXPECT_EQ(DecodeStatus({0, 0, 0}, ChunkBlob::Serialize(chunk, chunk.ComputeChecksum(), 33)),
              ChunkBlob::Status::MaterialOutOfRange);
}

} // namespace
} // namespace Kestrelmoor::Core::Worlds
