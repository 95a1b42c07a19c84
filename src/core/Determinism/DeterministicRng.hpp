#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Core::Determinism {

// xoshiro256** seeded through SplitMix64. One owner, never shared between threads; generators
// create one per decision from a derived seed and drop it.
class DeterministicRng {
public:
    explicit DeterministicRng(std::uint64_t seed)
    {
        std::uint64_t state = seed;
        for (auto& word : m_s)
            word = SeedDerivation::SplitMix64(state);
        if (m_s[0] == 0 && m_s[1] == 0 && m_s[2] == 0 && m_s[3] == 0)
            m_s[0] = 0x9E3779B97F4A7C15ull;
    }

    std::uint64_t NextUInt64()
    {
        const std::uint64_t result = Rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = Rotl(m_s[3], 45);
        return result;
    }

    // 0..n-1 by multiply-and-shift; n <= 0 gives 0 without drawing.
    std::int32_t NextInt(std::int32_t n)
    {
        if (n <= 0)
            return 0;
        return static_cast<std::int32_t>(((NextUInt64() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
    }

    // Index picked in proportion to the weights; a non-positive total gives 0 without drawing.
    std::int32_t WeightedPick(std::span<const std::int32_t> weights);

    const std::array<std::uint64_t, 4>& State() const { return m_s; }

private:
    static constexpr std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

    std::array<std::uint64_t, 4> m_s{};
};

} // namespace Kestrelmoor::Core::Determinism
