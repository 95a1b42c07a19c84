/*
 * Pins the coordinate arithmetic that turns voxels into chunks and chunks into regions, mostly by
 * tables of known answers on both sides of zero. A chunk is 32 voxels along an axis and a region
 * is 16 by 4 by 16 chunks, with floor division at both steps. The tests also hold the conversion
 * back to an origin, the ordering, the exact text forms, the behaviour at the 32-bit limits, and
 * hashing as a set key.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/Worlds/ChunkCoord.hpp"
#include "core/Worlds/RegionCoord.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Core::Worlds {
namespace {

TEST(CoordsTest, VoxelToChunkAndLocalUseFloorArithmetic)
{
    struct Case {
        std::int64_t v;
        std::int32_t chunk;
        std::int32_t local;
    };
    // Negative values tell floor from truncation: -33 lies in chunk -2, whose origin is -64, so
    // its local position is -33 + 64 = 31. Truncation would give chunk -1 and a local position of
    // -1, outside 0 to 31.
    const Case cases[] = {
        {0, 0, 0},     {31, 0, 31},  {32, 1, 0},    {-1, -1, 31},     {-32, -1, 0},
        {-33, -2, 31}, {-64, -2, 0}, {1000, 31, 8}, {-1000, -32, 24},
    };
    for (const auto& c : cases) {
        // Each axis on its own, the others fixed, so a mix-up of axes shows.
        const VoxelCoord v(c.v, 5, -5);
        EXPECT_EQ(v.ToChunk(), ChunkCoord(c.chunk, 0, -1)) << c.v;
        EXPECT_EQ(v.LocalInChunk(), (LocalVoxel{c.local, 5, 27})) << c.v;
        const VoxelCoord w(3, c.v, 40);
        EXPECT_EQ(w.ToChunk().Y, c.chunk);
        EXPECT_EQ(w.LocalInChunk().Y, c.local);
        const VoxelCoord z(3, 0, c.v);
        EXPECT_EQ(z.ToChunk().Z, c.chunk);
        EXPECT_EQ(z.LocalInChunk().Z, c.local);
        // Origin plus local position gives the voxel back.
        const VoxelCoord o = v.ToChunk().Origin();
        EXPECT_EQ(o.X + v.LocalInChunk().X, v.X);
    }
    EXPECT_EQ(VoxelCoord(-1, -1, -1).ToChunk(), ChunkCoord(-1, -1, -1));
    EXPECT_EQ(VoxelCoord(-1, -1, -1).LocalInChunk(), (LocalVoxel{31, 31, 31}));
    EXPECT_EQ(VoxelCoord(32, 0, -32).ToChunk(), ChunkCoord(1, 0, -1));
    EXPECT_EQ(VoxelCoord(32, 0, -32).LocalInChunk(), (LocalVoxel{0, 0, 0}));
    // Far from the origin the chunk index is truncated to 32 bits.
    EXPECT_EQ(VoxelCoord(std::int64_t{1} << 40, 0, 0).ToChunk().X,
              static_cast<std::int32_t>((std::int64_t{1} << 40) >> 5));
}

TEST(CoordsTest, RegionOfChunk)
{
    struct Case {
        ChunkCoord chunk;
        RegionCoord region;
    };
    // Y divides by 4 where X and Z divide by 16, so chunk {-17, 7, 31} is in region {-2, 1, 1}.
    const Case cases[] = {
        {{-1, -1, -1}, {-1, -1, -1}}, {{16, 4, 16}, {1, 1, 1}},       {{15, 3, -16}, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 0}},       {{-16, -4, -17}, {-1, -1, -2}}, {{-17, 7, 31}, {-2, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegionCoord::Of(c.chunk), c.region) << c.chunk.ToString();
}

TEST(CoordsTest, CompareOriginOffsetAndText)
{
    EXPECT_EQ(ChunkCoord::Compare({1, 9, 9}, {2, 0, 0}), -1);
    EXPECT_EQ(ChunkCoord::Compare({1, 2, 3}, {1, 2, 3}), 0);
    EXPECT_EQ(ChunkCoord::Compare({1, 2, 4}, {1, 2, 3}), 1);
    // The first axis that differs decides, here -2 against 2 on Y, so the larger Z on the left
    // plays no part.
    EXPECT_EQ(ChunkCoord::Compare({1, -2, 9}, {1, 2, 0}), -1);
    EXPECT_EQ(ChunkCoord(-1, 0, 2).Origin(), VoxelCoord(-32, 0, 64));
    // The product needs more than 32 bits, so Origin has to widen before it multiplies.
    EXPECT_EQ(ChunkCoord(0x7FFFFFFF, 0, 0).Origin().X, std::int64_t{0x7FFFFFFF} * 32);
    EXPECT_EQ(ChunkCoord(1, 2, 3).Offset(-2, 0, 5), ChunkCoord(-1, 2, 8));
    // Offset wraps at the top of the 32-bit range instead of widening.
    EXPECT_EQ(ChunkCoord(0x7FFFFFFF, 0, 0).Offset(1, 0, 0).X, std::numeric_limits<std::int32_t>::min());

    EXPECT_EQ(ChunkCoord(3, -1, 7).ToString(), "ChunkCoord { X = 3, Y = -1, Z = 7 }");
    EXPECT_EQ(VoxelCoord(-32, 0, 64).ToString(), "VoxelCoord { X = -32, Y = 0, Z = 64 }");
    EXPECT_EQ((RegionCoord{0, -1, 3}).ToString(), "RegionCoord { Rx = 0, Ry = -1, Rz = 3 }");
}

TEST(CoordsTest, ChebyshevDistanceIsTheLargestAxisAndNeverOverflows)
{
    static_assert(ChunkCoord::ChebyshevDistance({0, 0, 0}, {0, 0, 0}) == 0);
    EXPECT_EQ(ChunkCoord::ChebyshevDistance({1, -2, 3}, {-1, 5, 4}), 7);
    EXPECT_EQ(ChunkCoord::ChebyshevDistance({-1, 5, 4}, {1, -2, 3}), 7);
    EXPECT_EQ(ChunkCoord::ChebyshevDistance({0, 0, -9}, {0, 0, 0}), 9);
    // The axis difference is 2^32 - 1, which fits only if the subtraction itself is done in 64
    // bits.
    EXPECT_EQ(ChunkCoord::ChebyshevDistance({INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}), 4294967295ll);
}

TEST(CoordsTest, HashesAreConsistentWithEquality)
{
    std::unordered_set<ChunkCoord> set;
    for (int x = -4; x < 4; ++x)
        for (int y = -4; y < 4; ++y)
            for (int z = -4; z < 4; ++z)
                set.insert({x, y, z});
    // 8 * 8 * 8 distinct coordinates; a smaller set would mean two different chunks compared
    // equal.
    EXPECT_EQ(set.size(), 512u);
    EXPECT_TRUE(set.contains({-4, 3, 0}));
    EXPECT_FALSE(set.contains({4, 0, 0}));
}

} // namespace
} // namespace Kestrelmoor::Core::Worlds
