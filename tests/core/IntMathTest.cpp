/*
 * Checks the integer helpers at the edges of their ranges: flooring a double into an integer type,
 * integer square roots in 64 and 128 bits, and counting set bits. The square root cases are built
 * from a known root, so the expected result follows from arithmetic and not from a floating-point
 * root.
 */
#include "core/IntMath.hpp"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Kestrelmoor::Core {
namespace {

TEST(IntMathTest, SaturatingFloorRoundsDownAndClampsWhatDoesNotFit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double Value;
        std::int32_t Expected;
    };
    // -2147483647.5 floors exactly to INT32_MIN, while -3e9 gets there by clamping. NaN has no
    // nearest integer and gives 0.
    const Case cases[] = {
        {0.0, 0},
        {2.7, 2},
        {-2.7, -3},
        {-3.0, -3},
        {-0.25, -1},
        {nan, 0},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {2147483646.5, 2147483646},
        {-2147483647.5, INT32_MIN},
        {2147483647.0, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaturatingFloor<std::int32_t>(c.Value), c.Expected) << c.Value;
    EXPECT_EQ(SaturatingFloor<std::int64_t>(-1e30), INT64_MIN);
    EXPECT_EQ(SaturatingFloor<std::int64_t>(9.3e18), INT64_MAX);
    // Doubles of this size are spaced 0.5 apart, so the half is held exactly and the floor must go
    // one lower.
    EXPECT_EQ(SaturatingFloor<std::int64_t>(-4e15 - 0.5), -4000000000000001);
}

// Exact at and beside the squares where a rounding or overflowing root would slip, in both widths.
TEST(IntMathTest, FloorSqrtIsExactBesideEverySquareUpToTheTopOfBothWidths)
{
    using U128 = unsigned __int128;
    for (std::uint64_t r : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3037000499}, std::uint64_t{4294967295}}) {
        const std::uint64_t square = r * r;
        EXPECT_EQ(FloorSqrtUnsigned(square), r);
        EXPECT_EQ(FloorSqrtUnsigned(square - 1), r - 1);
        // square + 2r is (r + 1)² - 1, the last value whose root is still r. For the largest r it
        // equals 2^64 - 1, which is checked after the loop.
        if (r < 4294967295u) {
            EXPECT_EQ(FloorSqrtUnsigned(square + 2 * r), r);
        }
    }
    EXPECT_EQ(FloorSqrtUnsigned(~std::uint64_t{0}), 4294967295u);
    for (std::uint64_t r : {std::uint64_t{4294967296}, std::uint64_t{1000000000000}, ~std::uint64_t{0}}) {
        // The cast comes before the multiplication, since the product of two 64-bit values would
        // wrap. The smallest r here, 2^32, already has a square of 2^64.
        const U128 square = static_cast<U128>(r) * r;
        EXPECT_EQ(FloorSqrtUnsigned(square), static_cast<U128>(r));
        EXPECT_EQ(FloorSqrtUnsigned(square - 1), static_cast<U128>(r - 1));
    }
    EXPECT_EQ(FloorSqrtUnsigned(~U128{0}), static_cast<U128>(~std::uint64_t{0}));
    EXPECT_EQ(FloorSqrt(0), 0);
    EXPECT_EQ(FloorSqrt(-5), 0);
    EXPECT_EQ(FloorSqrt(INT64_MAX), 3037000499);
}

// Every single bit, runs of bits from either end and a spread of mixed words, against the
// library's count.
TEST(IntMathTest, BitCountMatchesTheLibrarysCount)
{
    std::uint64_t mixed = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 64; ++i) {
        // For i = 3 the bit is 8, bit - 1 is 7 with 3 bits set, and its complement has 61. At i =
        // 0 the same expressions cover zero and all ones.
        const std::uint64_t bit = std::uint64_t{1} << i;
        EXPECT_EQ(BitCount(bit), 1) << "bit " << i;
        EXPECT_EQ(BitCount(bit - 1), i) << "the " << i << " low bits";
        EXPECT_EQ(BitCount(~(bit - 1)), 64 - i) << "the " << 64 - i << " high bits";
        mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
        EXPECT_EQ(BitCount(mixed), std::popcount(mixed)) << std::hex << mixed;
    }
    // The static_assert also requires BitCount to be usable in constant expressions.
    static_assert(BitCount(0) == 0 && BitCount(~std::uint64_t{0}) == 64);
}

} // namespace
} // namespace Kestrelmoor::Core
