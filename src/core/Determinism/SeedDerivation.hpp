#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Core::Determinism {

// Pure derivation of child seeds. Labels, salts and argument orders used by the generators are
// part of the world's definition: changing any of them changes the world.
class SeedDerivation {
public:
    // One SplitMix64 step: advances the state, then returns the mixed output.
    static constexpr std::uint64_t SplitMix64(std::uint64_t& state)
    {
        state += 0x9E3779B97F4A7C15ull;
        return Finalize(state);
    }

    static constexpr std::uint64_t Mix(std::uint64_t a, std::uint64_t b)
    {
        const std::uint64_t x = a ^ ((a << 12) + b + (a >> 4) + 0x9E3779B97F4A7C15ull);
        return Finalize(x);
    }

    // Integer form; a salt of 0 adds no fourth mixing step.
    static constexpr std::uint64_t Derive(std::uint64_t seed, std::int32_t i, std::int64_t j, std::int64_t k,
                                          std::uint64_t salt)
    {
        std::uint64_t h = Mix(seed, static_cast<std::uint64_t>(static_cast<std::int64_t>(i)));
        h = Mix(h, static_cast<std::uint64_t>(j));
        h = Mix(h, static_cast<std::uint64_t>(k));
        if (salt != 0)
            h = Mix(h, salt);
        return h;
    }

    // Label form: FNV-1a over the low byte of each UTF-16 code unit; the salt is always mixed.
    static std::uint64_t Derive(std::uint64_t seed, std::string_view label, std::uint64_t salt);

    // The label hash used by the label form of Derive.
    static std::uint64_t LabelHash(std::string_view label);

private:
    static constexpr std::uint64_t Finalize(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

} // namespace Kestrelmoor::Core::Determinism
