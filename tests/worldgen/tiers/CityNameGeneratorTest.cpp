/*
 * Checks generated city names against an independent list of syllables: the tests rebuild all
 * possible spellings and require each sampled name to be among them. Sampling over many seeds also
 * bounds how often a middle syllable appears and how varied the names are. The name depends on the
 * seed alone, so a seed found during sampling must give the same name later. The label record that
 * carries a town's name is checked for its printed form and equality.
 */
#include "worldgen/tiers/CityNameGenerator.hpp"

#include <array>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "worldgen/tiers/TownLabel.hpp"

namespace Kestrelmoor::WorldGen::Tiers {
namespace {

constexpr std::array<std::string_view, 16> Prefixes{"vel", "mar", "os",  "bel", "cor", "dun", "el",  "fen",
                                                    "gal", "hol", "ist", "kar", "lor", "nor", "pel", "tor"};
constexpr std::array<std::string_view, 9> Middles{"", "a", "e", "i", "o", "ar", "en", "il", "um"};
constexpr std::array<std::string_view, 16> Suffixes{"ton",   "ville", "holm", "port", "gate", "mead", "stad",   "burgh",
                                                    "field", "haven", "wick", "mont", "ford", "dale", "cester", "by"};

// Every name of the 16 x 9 x 16 combinations, capitalised.
std::set<std::string> AllNames()
{
    std::set<std::string> names;
    for (auto p : Prefixes)
        for (auto m : Middles)
            for (auto s : Suffixes) {
                std::string name = std::string(p) + std::string(m) + std::string(s);
                // Shifts the first letter to upper case by its ASCII offset, which works only
                // because each prefix is non-empty and starts with a lower-case letter.
                name[0] = static_cast<char>(name[0] - 'a' + 'A');
                names.insert(name);
            }
    return names;
}

TEST(CityNameGeneratorTest, NamesComeFromTheSyllables)
{
    const std::set<std::string> all = AllNames();
    std::set<std::string> seen;
    int withMiddle = 0;
    // Zero doubles as "not found yet", so a hit at seed 0 would not be recorded and a later one is
    // needed.
    std::uint64_t velton = 0;
    constexpr int Count = 20000;
    for (std::uint64_t seed = 0; seed < Count; ++seed) {
        // The unsigned product wraps modulo 2^64. The multiplier is odd, so different loop seeds
        // stay different while being spread over the whole range.
        const std::string name = CityNameGenerator::Generate(seed * 0x9E3779B97F4A7C15ull);
        ASSERT_TRUE(all.count(name)) << name;
        seen.insert(name);
        // Without a middle the name is a prefix and a suffix only.
        bool plain = false;
        // The first letter is skipped because the name is capitalised and the prefix is not.
        // Velton has 6 = 3 + 3 letters, "el" matches the rest of vel, and it ends with ton. Belton
        // matches vel as well as bel, which does no harm since either match means plain.
        for (auto p : Prefixes)
            for (auto s : Suffixes)
                plain = plain || (name.size() == p.size() + s.size() && name.substr(1, p.size() - 1) == p.substr(1) &&
                                  name.ends_with(s));
        withMiddle += !plain;
        if (name == "Velton" && velton == 0)
            velton = seed;
    }
    EXPECT_NE(velton, 0u) << "Velton: the prefix vel and the suffix ton without a middle";
    // The tolerance accepts 7400 to 8600 names with a middle among the 20000.
    EXPECT_NEAR(withMiddle / double(Count), 0.40, 0.03);
    // At most 16 x 9 x 16 = 2304 spellings exist, so this asks for well over half of them.
    EXPECT_GT(seen.size(), 1500u);
    EXPECT_EQ(CityNameGenerator::Generate(velton * 0x9E3779B97F4A7C15ull), "Velton");
}

TEST(CityNameGeneratorTest, SameSeedSameName)
{
    EXPECT_EQ(CityNameGenerator::Generate(12345), CityNameGenerator::Generate(12345));
    std::set<std::string> names;
    // These seeds are passed as they are, so neighbouring small values must already lead to
    // different names; a few repeats are allowed.
    for (std::uint64_t seed = 0; seed < 16; ++seed)
        names.insert(CityNameGenerator::Generate(seed));
    EXPECT_GT(names.size(), 10u);
}

TEST(TownLabelTest, RecordForm)
{
    const TownLabel label{-512, 4608, "Marholm", true};
    EXPECT_EQ(label.ToString(), "TownLabel { X = -512, Z = 4608, Name = Marholm, Big = True }");
    EXPECT_EQ(label, (TownLabel{-512, 4608, "Marholm", true}));
    // Only the last field differs, which shows that the flag takes part in equality.
    EXPECT_NE(label, (TownLabel{-512, 4608, "Marholm", false}));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Tiers
