/*
 * Checks a cube of 32 by 32 by 32 voxel ids of 16 bits: how coordinates map to the flat array, how
 * IsEmpty follows writes, and what the checksum covers. Code that writes Voxels directly must call
 * Reindex to bring IsEmpty up to date, while Set clears the flag itself for a non-zero id.
 */
#include "core/Voxels/Chunk32.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"

namespace Kestrelmoor::Core::Voxels {
namespace {

TEST(Chunk32Test, NewChunkIsEmptyAirWithCoordinate)
{
    const Chunk32 chunk(Worlds::ChunkCoord(4, -2, 9));
    EXPECT_TRUE(chunk.IsEmpty);
    EXPECT_EQ(chunk.Coord(), Worlds::ChunkCoord(4, -2, 9));
    // 32 * 32 * 32 voxels at 2 bytes each make 65536 bytes.
    const std::vector<std::uint8_t> zeros(65536, 0);
    EXPECT_EQ(chunk.ComputeChecksum(), Determinism::Checksum::Hash(std::span<const std::uint8_t>(zeros), 0));
}

TEST(Chunk32Test, ReindexFollowsContent)
{
    Chunk32 chunk(Worlds::ChunkCoord(0, 0, 0));
    // This is the last element, 31 + 31 * 32 + 31 * 1024 = 32767, so a scan that stops early would
    // miss it.
    chunk.Voxels[Chunk32::Index(31, 31, 31)] = 3;
    chunk.Reindex();
    EXPECT_FALSE(chunk.IsEmpty);
    chunk.Voxels[Chunk32::Index(31, 31, 31)] = 0;
    chunk.Reindex();
    EXPECT_TRUE(chunk.IsEmpty);

    chunk.Set(1, 2, 3, 7);
    EXPECT_FALSE(chunk.IsEmpty);
    chunk.Set(1, 2, 3, 0); // writers never set IsEmpty back
    EXPECT_FALSE(chunk.IsEmpty);
}

TEST(Chunk32Test, IndexOrderAndLittleEndianChecksum)
{
    // x runs fastest, then z, then y: x + 32 * z + 1024 * y.
    EXPECT_EQ(Chunk32::Index(1, 0, 0), 1);
    EXPECT_EQ(Chunk32::Index(0, 0, 1), 32);
    EXPECT_EQ(Chunk32::Index(0, 1, 0), 1024);

    Chunk32 chunk(Worlds::ChunkCoord(0, 0, 0));
    chunk.Set(1, 0, 0, 0x0102);
    std::vector<std::uint8_t> bytes(65536, 0);
    bytes[2] = 0x02; // element 1, low byte first
    bytes[3] = 0x01;
    EXPECT_EQ(chunk.ComputeChecksum(), Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0));

    // The checksum depends on the ids alone, not on the coordinate or IsEmpty.
    Chunk32 other(Worlds::ChunkCoord(5, 5, 5));
    other.Voxels = chunk.Voxels;
    EXPECT_EQ(other.ComputeChecksum(), chunk.ComputeChecksum());
}

} // namespace
} // namespace Kestrelmoor::Core::Voxels
