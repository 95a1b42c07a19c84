/*
 * Builds a name by joining table syllables chosen by successive draws from the caller's generator,
 * then capitalizing both parts. The tables' contents and order, and the order of the draws, decide
 * which name a given state yields, so changing any of them changes the names.
 */
#include "core/NameGenerator.hpp"

#include <array>

#include "core/Errors.hpp"

namespace Kestrelmoor::Core {

namespace {

using Syllables = std::array<std::string_view, 16>;

constexpr Syllables GivenStarts = {"ka", "ri", "ta", "mo", "el", "an", "is", "or",
                                   "be", "lu", "ny", "sa", "ve", "do", "fi", "ga"};
constexpr Syllables GivenEnds = {"ra", "lin", "mar", "dee", "son", "na",  "to", "vey",
                                 "mi", "ken", "bel", "der", "sha", "nia", "lo", "win"};
constexpr Syllables SurnameStarts = {"ash",  "brook", "cole", "dun",   "fair", "gold", "hart",  "iron",
                                     "kirk", "lang",  "mill", "north", "oak",  "pen",  "stone", "wex"};
constexpr Syllables SurnameEnds = {"berg", "by",   "field", "ford",  "gate", "ham",  "hall", "ley",
                                   "mont", "more", "shaw",  "smith", "ton",  "wick", "wood", "worth"};

std::string_view Pick(const Syllables& table, Determinism::DeterministicRng& rng)
{
    return table[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(table.size())))];
}

} // namespace

std::string NameGenerator::Generate(Determinism::DeterministicRng& rng)
{
    // Each pick is a statement of its own to fix the order of the draws; C++ leaves the evaluation
    // order of the operands of + unspecified.
    const std::string_view a = Pick(GivenStarts, rng);
    const std::string_view b = Pick(GivenEnds, rng);
    // About three names in ten get a middle syllable: the same test as NextInt(1001) < 300.
    const std::uint64_t draw = rng.NextUInt64();
    // The draw is spent even when no middle syllable follows. An upper half of 0x40000000 scales
    // to 250 and adds one; 0x80000000 scales to 500 and does not.
    const std::string_view m = (((draw >> 32) * 1001) >> 32) < 300 ? Pick(GivenStarts, rng) : std::string_view();
    const std::string_view c = Pick(SurnameStarts, rng);
    const std::string_view d = Pick(SurnameEnds, rng);
    std::string given(a);
    given.append(m).append(b);
    std::string surname(c);
    surname.append(d);
    return Capitalize(given) + " " + Capitalize(surname);
}

std::string NameGenerator::Capitalize(std::string_view text)
{
    if (text.empty())
        throw ArgumentError("The text to capitalize must not be empty.", "s");
    std::string out(text);
    // Clearing bit 0x20 turns 'k' (0x6B) into 'K' (0x4B); the range test keeps other characters,
    // such as '{', from being altered.
    if (out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] & ~0x20);
    return out;
}

} // namespace Kestrelmoor::Core
