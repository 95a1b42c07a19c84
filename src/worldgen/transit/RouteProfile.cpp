/*
 * Answers height queries on a route's sampled deck. The constructor takes over the sample arrays
 * and computes their maximum once, which holds because nothing alters them afterwards. Point and
 * range queries both fetch a leg's samples through one checked accessor, then turn a voxel
 * coordinate into a sample index by dividing by 64 and subtracting the leg's base.
 */
#include "worldgen/transit/RouteProfile.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

RouteProfile::RouteProfile(std::vector<std::int64_t> legBase, std::vector<std::vector<std::int32_t>> levels,
                           std::int32_t levelF, std::int32_t levelS)
    : m_legBase(std::move(legBase)),
      m_levels(std::move(levels)),
      m_levelF(levelF),
      m_levelS(levelS),
      m_max(std::numeric_limits<std::int32_t>::min())
{
    if (m_legBase.size() != m_levels.size())
        throw std::invalid_argument("levels: one sample array per leg base");
    for (const auto& samples : m_levels)
        for (const std::int32_t s : samples)
            m_max = std::max(m_max, s);
}

const std::vector<std::int32_t>& RouteProfile::Samples(std::int32_t leg) const
{
    if (leg < 0 || static_cast<std::size_t>(leg) >= m_levels.size())
        throw std::out_of_range("leg");
    return m_levels[static_cast<std::size_t>(leg)];
}

std::int32_t RouteProfile::At(std::int32_t leg, std::int64_t along) const
{
    const auto& s = Samples(leg);
    if (s.empty())
        throw std::out_of_range("leg has no samples");
    const std::int64_t n = static_cast<std::int64_t>(s.size());
    // The shift floors, so negative coordinates also land on the sample at or before them.
    const std::int64_t i = (along >> 6) - m_legBase[static_cast<std::size_t>(leg)];
    if (i < 0)
        return s.front();
    if (i >= n - 1)
        return s.back();
    // With base 10, along 700 gives i = 0 and remainder 60: samples 20 and 24 yield 20 + (240 >>
    // 6) = 23.
    const std::int32_t lo = s[static_cast<std::size_t>(i)];
    const std::int32_t hi = s[static_cast<std::size_t>(i + 1)];
    // Arithmetic shift: a falling pair rounds down, as the rising one does.
    return lo + static_cast<std::int32_t>((static_cast<std::int64_t>(hi - lo) * (along & 63)) >> 6);
}

std::int32_t RouteProfile::MinOver(std::int32_t leg, std::int64_t a, std::int64_t b) const
{
    const auto& s = Samples(leg);
    if (s.empty())
        throw std::invalid_argument("leg has no samples");
    const std::int64_t base = m_legBase[static_cast<std::size_t>(leg)];
    const std::int64_t last = static_cast<std::int64_t>(s.size()) - 1;
    const std::int64_t lo = std::clamp((std::min(a, b) >> 6) - base, std::int64_t{0}, last);
    // Adding 63 rounds the upper end up: with base 0, 70..130 reads samples 1 to 3, standing at 64
    // to 192.
    const std::int64_t hi = std::clamp(((std::max(a, b) + 63) >> 6) - base, std::int64_t{0}, last);
    return *std::min_element(s.begin() + lo, s.begin() + hi + 1);
}

std::string RouteProfile::ToString() const
{
    return Core::RecordText("RouteProfile")
        .Field("LegBase", "Int64[]")
        .Field("Levels", "Int32[][]")
        .Field("LevelF", m_levelF)
        .Field("LevelS", m_levelS)
        .Field("Max", m_max)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
