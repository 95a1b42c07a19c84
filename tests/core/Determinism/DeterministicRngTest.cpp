/*
 * Pins the exact output of DeterministicRng and the rules for when it consumes a draw. Several
 * tests copy State() before a call and compare it afterwards, because a draw shows up as a changed
 * state even when the returned number is the same. Any change to seeding, stepping or bounding
 * alters the sequence for a given seed and breaks the fixed values here.
 */
#include "core/Determinism/DeterministicRng.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Core::Determinism {
namespace {

TEST(DeterministicRngTest, ReferenceValues)
{
    DeterministicRng rng(0);
    const std::array<std::uint64_t, 4> expected{0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full,
                                                0xF88BB8A8724C81ECull};
    EXPECT_EQ(rng.State(), expected);
    EXPECT_EQ(rng.NextUInt64(), 0x99EC5F36CB75F2B4ull);

    // A second generator starts from the same seed because the first has already advanced by one
    // draw.
    DeterministicRng draws(0);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(draws.NextInt(10));
    EXPECT_EQ(got, (std::vector<int>{6, 7, 1, 4, 7}));
}

TEST(DeterministicRngTest, NonPositiveBoundsDoNotDraw)
{
    for (int n : {0, -5}) {
        DeterministicRng rng(77);
        const auto before = rng.State();
        EXPECT_EQ(rng.NextInt(n), 0);
        EXPECT_EQ(rng.State(), before) << n;
    }
    // A bound of 1 can only yield 0 but still takes a draw, unlike the bounds 0 and -5 above.
    DeterministicRng rng(77);
    const auto before = rng.State();
    EXPECT_EQ(rng.NextInt(1), 0);
    EXPECT_NE(rng.State(), before);
}

TEST(DeterministicRngTest, BoundedDrawsStayInRange)
{
    DeterministicRng rng(123);
    for (int n : {1, 2, 3, 1001, 0x7FFFFFFF})
        for (int i = 0; i < 1000; ++i) {
            const int v = rng.NextInt(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
        }
}

TEST(DeterministicRngTest, WeightedPickCases)
{
    // Empty, all zero, negative total: no draw.
    const std::vector<std::vector<std::int32_t>> noDraw{{}, {0, 0, 0}, {3, -5}};
    // The last list sums to 3 - 5 = -2. The returned 0 looks like a pick of the first entry, so
    // only the unchanged state shows that nothing was drawn.
    for (const auto& weights : noDraw) {
        DeterministicRng rng(5);
        const auto before = rng.State();
        EXPECT_EQ(rng.WeightedPick(weights), 0);
        EXPECT_EQ(rng.State(), before);
    }
    DeterministicRng rng(5);
    const std::int32_t onlyLast[] = {0, 0, 5};
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(rng.WeightedPick(onlyLast), 2);

    // Proportions follow the weights; a zero weight is never picked.
    const std::int32_t weights[] = {1, 0, 3};
    std::array<int, 3> counts{};
    for (int i = 0; i < 4000; ++i)
        ++counts[static_cast<std::size_t>(rng.WeightedPick(weights))];
    EXPECT_EQ(counts[1], 0);
    // Weights 1 and 3 predict about 1000 and 3000 of the 4000 picks, so a factor of 2 leaves wide
    // room.
    EXPECT_GT(counts[2], 2 * counts[0]);
}

TEST(DeterministicRngTest, SameSeedSameSequenceDifferentSeedDiffers)
{
    DeterministicRng a(99), b(99), c(100);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const auto va = a.NextUInt64();
        EXPECT_EQ(va, b.NextUInt64());
        // The short circuit stops drawing from c after the first difference, while a and b go on
        // through all 16 steps.
        differs = differs || va != c.NextUInt64();
    }
    EXPECT_TRUE(differs);
}

} // namespace
} // namespace Kestrelmoor::Core::Determinism
