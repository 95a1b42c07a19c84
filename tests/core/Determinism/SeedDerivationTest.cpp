/*
 * Fixes how seeds are derived from a parent seed, a label or three integers, and a salt. Derive is
 * shown to be a chain of Mix calls, with a label first reduced to one 64-bit number by LabelHash.
 * The expected constants pin the results bit for bit, so reordering or adding a mixing step
 * changes derived seeds.
 */
#include "core/Determinism/SeedDerivation.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Core::Determinism {
namespace {

TEST(SeedDerivationTest, ReferenceValues)
{
    EXPECT_EQ(SeedDerivation::Mix(0, 0), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(SeedDerivation::Mix(1, 2), 0xE9EF5E7BA7738315ull);
    EXPECT_EQ(SeedDerivation::Derive(0, "abc", 0), 0x3F86432B3745B8F0ull);
    EXPECT_EQ(SeedDerivation::Derive(1, -1, 2, 3, 0), 0x4239F99E83FDA315ull);
    EXPECT_EQ(SeedDerivation::Derive(1, -1, 2, 3, 7), 0xC5418654924747B4ull);
}

TEST(SeedDerivationTest, SplitMixAdvancesBeforeOutput)
{
    std::uint64_t state = 0;
    EXPECT_EQ(SeedDerivation::SplitMix64(state), 0xE220A8397B1DCDAFull);
    // From state 0, one step leaves exactly the increment in the state, and the output above is
    // computed from that new value.
    EXPECT_EQ(state, 0x9E3779B97F4A7C15ull);
}

TEST(SeedDerivationTest, SaltRules)
{
    // The label form mixes a zero salt; the integer form does not.
    EXPECT_NE(SeedDerivation::Derive(5, "route", 0), SeedDerivation::Mix(5, SeedDerivation::LabelHash("route")));
    EXPECT_EQ(SeedDerivation::Derive(5, "route", 0),
              SeedDerivation::Mix(SeedDerivation::Mix(5, SeedDerivation::LabelHash("route")), 0));
    // Negative arguments are widened to 64 bits before mixing, so -7 enters as 0xFFFFFFFFFFFFFFF9.
    EXPECT_EQ(SeedDerivation::Derive(9, 4, -7, 11, 0),
              SeedDerivation::Mix(SeedDerivation::Mix(SeedDerivation::Mix(9, 4), static_cast<std::uint64_t>(-7)), 11));
    EXPECT_NE(SeedDerivation::Derive(9, 4, -7, 11, 0), SeedDerivation::Derive(9, 4, -7, 11, 1));
    EXPECT_EQ(SeedDerivation::LabelHash(""), 0xCBF29CE484222325ull);
}

TEST(SeedDerivationTest, LabelUsesLowByteOfEachUtf16Unit)
{
    // U+00E9 and U+01E9 share their low byte; each is one UTF-16 unit.
    EXPECT_EQ(SeedDerivation::Derive(3, "\xC3\xA9", 0), SeedDerivation::Derive(3, "\xC7\xA9", 0));
    EXPECT_NE(SeedDerivation::Derive(3, "\xC3\xA9", 0), SeedDerivation::Derive(3, "\xC3\xAA", 0));
    // Two UTF-8 bytes are one unit, not two.
    const std::uint64_t oneUnit = (0xCBF29CE484222325ull ^ 0xE9) * 0x100000001B3ull;
    // This is one FNV-1a step from the empty-label value: xor with the byte, then multiply by the
    // prime.
    EXPECT_EQ(SeedDerivation::LabelHash("\xC3\xA9"), oneUnit);
}

} // namespace
} // namespace Kestrelmoor::Core::Determinism
