/*
 * Hashes a label to 64 bits and mixes it into a parent seed, with the salt last, to give a child
 * seed.
 */
#include "core/Determinism/SeedDerivation.hpp"

#include "core/Utf16.hpp"

namespace Kestrelmoor::Core::Determinism {

std::uint64_t SeedDerivation::LabelHash(std::string_view label)
{
    std::uint64_t f = 0xCBF29CE484222325ull;
    bool ascii = true;
    for (char c : label)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        // Labels are short lower-case ASCII words: one byte is one code unit.
        for (char c : label)
            f = (f ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        return f;
    }
    // Only the low byte of each unit counts, so U+0141 adds the same 0x41 as 'A'.
    ForEachUtf16Unit(label,
                     [&](char16_t unit) { f = (f ^ (static_cast<std::uint64_t>(unit) & 0xFF)) * 0x100000001B3ull; });
    return f;
}

std::uint64_t SeedDerivation::Derive(std::uint64_t seed, std::string_view label, std::uint64_t salt)
{
    return Mix(Mix(seed, LabelHash(label)), salt);
}

} // namespace Kestrelmoor::Core::Determinism
