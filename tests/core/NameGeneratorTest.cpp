/*
 * Checks the shape, repeatability and draw count of names from NameGenerator::Generate, and the
 * edge cases of Capitalize. The number of draws matters because a caller's generator continues
 * from wherever Generate leaves it. The tests therefore compare generator states as well as the
 * text.
 */
#include "core/NameGenerator.hpp"

#include <set>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Core {
namespace {

using Determinism::DeterministicRng;

// The number of draws one Generate takes from the generator.
int DrawsOf(std::uint64_t seed, std::string& name)
{
    // The probe starts from the same seed and steps one raw value at a time until its state
    // matches. A result of -1 means no match within nine steps, which the caller's check for 5 or
    // 6 rejects.
    DeterministicRng rng(seed);
    name = NameGenerator::Generate(rng);
    DeterministicRng probe(seed);
    for (int draws = 0; draws < 10; ++draws) {
        if (probe.State() == rng.State())
            return draws;
        probe.NextUInt64();
    }
    return -1;
}

TEST(NameGeneratorTest, NamesAreAGivenNameAndASurnameFromTheTables)
{
    bool sawFive = false;
    bool sawSix = false;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        std::string name;
        const int draws = DrawsOf(seed, name);
        const auto space = name.find(' ');
        ASSERT_NE(space, std::string::npos) << name;
        const std::string given = name.substr(0, space);
        // The cast is needed because std::isupper is undefined for negative char values.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(given[0]))) << name;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[space + 1]))) << name;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (i != space + 1) {
                EXPECT_TRUE(name[i] == ' ' || std::islower(static_cast<unsigned char>(name[i]))) << name;
            }
        }
        // Six draws exactly when the given name got a middle syllable (it then has 6 letters or more).
        EXPECT_TRUE(draws == 5 || draws == 6) << name;
        if (draws == 5) {
            sawFive = true;
            EXPECT_LE(given.size(), 5u) << name;
        } else {
            sawSix = true;
            EXPECT_GE(given.size(), 6u) << name;
        }
    }
    // Both lengths must turn up among the 200 seeds, or one of the two branches above would never
    // have been exercised.
    EXPECT_TRUE(sawFive && sawSix);
}

TEST(NameGeneratorTest, SameSeedSameNamesAndOtherSeedsDiffer)
{
    DeterministicRng a(42), b(42), c(43);
    std::set<std::string> names;
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        const std::string name = NameGenerator::Generate(a);
        EXPECT_EQ(name, NameGenerator::Generate(b));
        // Unlike ||, the |= operator evaluates its right side every time, so c generates a name in
        // each round.
        differs |= name != NameGenerator::Generate(c);
        names.insert(name);
    }
    EXPECT_TRUE(differs);
    // Repeats among the 20 names are allowed, but at least 16 must be distinct.
    EXPECT_GT(names.size(), 15u);
}

TEST(NameGeneratorTest, CapitalizeTouchesOnlyAnAsciiFirstLetter)
{
    EXPECT_EQ(NameGenerator::Capitalize("stonefield"), "Stonefield");
    EXPECT_EQ(NameGenerator::Capitalize("Kara"), "Kara");
    EXPECT_EQ(NameGenerator::Capitalize("1ab"), "1ab");
    // An empty text has no first letter to change, so it is refused with an exception instead of
    // returned as is.
    EXPECT_THROW(NameGenerator::Capitalize(""), ArgumentError);
}

} // namespace
} // namespace Kestrelmoor::Core
