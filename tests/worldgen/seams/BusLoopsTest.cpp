#include "worldgen/seams/BusLoops.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace Kestrelmoor::WorldGen::Seams {
namespace {

TEST(BusLoopsTest, LineIdsPackBlockAndLoop)
{
    struct Case {
        std::int64_t BlockX, BlockZ;
        std::int32_t Loop;
        std::int64_t Id;
        BusLoops::LineKey Decoded;
    };
    const Case cases[] = {
        // The metro line of block (5, -7).
        {5, -7, 0, 402653072, {5, -7, 0}},
        {-1, -2, 3, (std::int64_t{0x3FFFFF} << 26) | (std::int64_t{0x3FFFFE} << 4) | 3, {-1, -2, 3}},
        {0, 0, 0, 0, {0, 0, 0}},
        {1, 1, 15, (1ll << 26) | (1ll << 4) | 15, {1, 1, 15}},
        {2097151, -2097152, 2, (0x1FFFFFll << 26) | (0x200000ll << 4) | 2, {2097151, -2097152, 2}},
        // Beyond the 22-bit fields the blocks wrap.
        {2097152, -2097153, 1, (0x200000ll << 26) | (0x1FFFFFll << 4) | 1, {-2097152, 2097151, 1}},
        {0x400000 + 9, -0x400000 - 9, 0, (9ll << 26) | (0x3FFFF7ll << 4), {9, -9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.BlockX << "," << c.BlockZ << "," << c.Loop);
        EXPECT_EQ(BusLoops::EncodeLineId(c.BlockX, c.BlockZ, c.Loop), c.Id);
        EXPECT_EQ(BusLoops::DecodeLineId(c.Id), c.Decoded);
        EXPECT_EQ(c.Id >> 48, 0) << "the top 16 bits stay clear";
    }
    EXPECT_EQ(BusLoops::EncodeLineId(5, -7, 0), 335544320 + 67108752);
}

TEST(BusLoopsTest, SignExtend22)
{
    struct Case {
        std::int64_t In, Out;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {0x1FFFFF, 2097151}, {0x200000, -2097152}, {0x3FFFFF, -1}, {0x3FFFF9, -7}};
    for (const Case& c : cases)
        EXPECT_EQ(BusLoops::SignExtend22(c.In), c.Out) << c.In;
}

// The count comes from the city seed: Mix(seed, 0xC60001) mod 3, plus 2; the recorded values guard
// the mixer and the salt.
TEST(BusLoopsTest, LoopCountOfSeeds)
{
    struct Case {
        std::uint64_t Seed;
        std::int32_t Loops;
    };
    const Case cases[] = {{0, 2}, {1, 3}, {2, 4}, {77, 2}, {0xFFFFFFFFFFFFFFFFull, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(BusLoops::LoopCount(c.Seed), c.Loops) << c.Seed;
    // Loop i keeps two cells between rings.
    EXPECT_EQ(BusLoops::HalfSize(0), 2);
    EXPECT_EQ(BusLoops::HalfSize(3), 8);
}

// The ring of half-size 2 around (10, -20): 16 cells clockwise from the north-west corner, every
// side starting at its corner, stop cells at odd positions.
TEST(BusLoopsTest, RingTables)
{
    struct Case {
        std::int32_t J;
        BusLoops::Cell Cell;
        BusLoops::Step Travel, Outward;
    };
    const Case cases[] = {
        {0, {8, -22}, {1, 0}, {0, -1}},   {1, {9, -22}, {1, 0}, {0, -1}},  {3, {11, -22}, {1, 0}, {0, -1}},
        {4, {12, -22}, {0, 1}, {1, 0}},   {6, {12, -20}, {0, 1}, {1, 0}},  {7, {12, -19}, {0, 1}, {1, 0}},
        {8, {12, -18}, {-1, 0}, {0, 1}},  {11, {9, -18}, {-1, 0}, {0, 1}}, {12, {8, -18}, {0, -1}, {-1, 0}},
        {15, {8, -21}, {0, -1}, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.J);
        EXPECT_EQ(BusLoops::RingCell(10, -20, 2, c.J), c.Cell);
        EXPECT_EQ(BusLoops::Travel(c.J, 2), c.Travel);
        EXPECT_EQ(BusLoops::Outward(c.J, 2), c.Outward);
    }
    // Past the last side everything counts as the west side.
    EXPECT_EQ(BusLoops::Outward(16, 2), (BusLoops::Step{-1, 0}));
    EXPECT_EQ(BusLoops::Travel(21, 2), (BusLoops::Step{0, -1}));
    // Sides come from a truncating division: -1 still counts as the north side, -5 as the west.
    EXPECT_EQ(BusLoops::SideOf(-1, 2), 0);
    EXPECT_EQ(BusLoops::SideOf(-5, 2), 3);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Seams
