/*
 * Checks the integer and angle helpers: a 128-bit square root, a multiply-divide with a wide
 * product, rounding to milliradians, yaw and the voxel range check. Tables pin exact edges, such
 * as the values on both sides of a perfect square, and seeded random values cover the magnitudes
 * between them.
 */
#include "simulation/SimMath.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"

namespace Kestrelmoor::Simulation {
namespace {

// 2^127 - 1: the shift is done unsigned, so a zero enters at the top and the result is positive.
constexpr __int128 Int128Max = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);

TEST(SimMathTest, IntegerSquareRootTable)
{
    const auto p2 = [](int bits) { return static_cast<__int128>(1) << bits; };
    const __int128 k = 3037000499; // the largest root whose square fits 63 bits
    const struct {
        __int128 value;
        std::uint64_t root;
    } cases[] = {
        {0, 0},
        {-5, 0},
        {-Int128Max, 0},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 2},
        {99, 9},
        {100, 10},
        {p2(64), std::uint64_t{1} << 32},
        {static_cast<__int128>(1000000000000) * 1000000000000, 1000000000000}, // 10^24
        {k * k - 1, k - 1},
        {k * k, k},
        {(k + 1) * (k + 1) - 1, k},
        {p2(126) - 1, (std::uint64_t{1} << 63) - 1},
        {p2(126), std::uint64_t{1} << 63},
        {Int128Max, 13043817825332782212ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimMath::ISqrt(c.value), c.root) << static_cast<double>(c.value);
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1 still fits in 128 bits, so the largest input has a root that
    // just fills 64 bits.
    EXPECT_EQ(SimMath::ISqrtUnsigned(~static_cast<unsigned __int128>(0)), std::numeric_limits<std::uint64_t>::max());
}

// The root r of any value v satisfies r^2 <= v < (r + 1)^2, over the whole 128-bit range.
TEST(SimMathTest, IntegerSquareRootBracketsRandomValues)
{
    Core::Determinism::DeterministicRng rng(108);
    for (int i = 0; i < 20000; ++i) {
        auto v = (static_cast<unsigned __int128>(rng.NextUInt64()) << 64) | rng.NextUInt64();
        v >>= rng.NextInt(127) + 1; // every magnitude, always below 2^127
        // Widened before squaring, since r * r would wrap in 64-bit arithmetic.
        const auto r = static_cast<unsigned __int128>(SimMath::ISqrt(static_cast<__int128>(v)));
        ASSERT_LE(r * r, v);
        ASSERT_GT((r + 1) * (r + 1), v);
    }
}

TEST(SimMathTest, MulDivTruncatesAndSaturates)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(SimMath::MulDiv(7, 3, 2), 10);
    EXPECT_EQ(SimMath::MulDiv(-7, 3, 2), -10);
    // The product needs 126 bits; only the quotient has to fit in 64.
    EXPECT_EQ(SimMath::MulDiv(Max, Max, Max), Max);
    EXPECT_EQ(SimMath::MulDiv(Max, 4, 2), Max);
    EXPECT_EQ(SimMath::MulDiv(Max, -4, 2), std::numeric_limits<std::int64_t>::min());
}

TEST(SimMathTest, MilliradiansRoundHalfToEvenAndSaturate)
{
    // 62.5 and 187.5 milliradians are exact in binary: ties go to the even neighbour.
    EXPECT_EQ(SimMath::MilliradianBits(0.0625), 62u);
    EXPECT_EQ(SimMath::MilliradianBits(0.1875), 188u);
    // -62.5 rounds to -62, returned as its two's complement bits, 0xFFFFFFC2.
    EXPECT_EQ(SimMath::MilliradianBits(-0.0625), static_cast<std::uint32_t>(-62));
    // 3.0e6 rad is 3e9 mr, which would fit 32 unsigned bits but exceeds the signed maximum
    // 2147483647, so the result is all ones, as for NaN.
    EXPECT_EQ(SimMath::MilliradianBits(3.0e6), 0xFFFFFFFFu);
    EXPECT_EQ(SimMath::MilliradianBits(std::nan("")), 0xFFFFFFFFu);
}

TEST(SimMathTest, YawRunsFromPlusXTowardsPlusZ)
{
    EXPECT_EQ(SimMath::YawMr(1, 0), 0);
    EXPECT_EQ(SimMath::YawMr(0, 1), 1571);
    EXPECT_EQ(SimMath::YawMr(-1, 0), 3142);
    // 3 pi / 2 is 4712.4 mr: yaw counts up through a full turn instead of going negative past half
    // a turn.
    EXPECT_EQ(SimMath::YawMr(0, -1), 4712);
    // Just below a full turn the rounded yaw is 6283.
    EXPECT_EQ(SimMath::YawMr(1e6, -1), 6283);
}

TEST(SimMathTest, PathRangeBoundsEveryAxis)
{
    constexpr std::int64_t M = SimMath::MaxPathVoxel;
    EXPECT_TRUE(SimMath::InPathRange({M, -M, 0}));
    EXPECT_FALSE(SimMath::InPathRange({M + 1, 0, 0}));
    EXPECT_FALSE(SimMath::InPathRange({0, -M - 1, 0}));
    // The minimum has no positive counterpart, so a check through its absolute value would
    // overflow.
    EXPECT_FALSE(SimMath::InPathRange({0, 0, std::numeric_limits<std::int64_t>::min()}));
    EXPECT_EQ(SimMath::ToFixed({-3, 1, 2}), (FixedPos{-768, 256, 512}));
}

} // namespace
} // namespace Kestrelmoor::Simulation
