#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrelmoor::WorldGen::Transit {

// The deck-top heights of one route, sampled every 64 voxels along each leg. Sample k of leg i
// stands at along = (LegBase[i] + k) * 64. Immutable.
class RouteProfile {
public:
    RouteProfile(std::vector<std::int64_t> legBase, std::vector<std::vector<std::int32_t>> levels, std::int32_t levelF,
                 std::int32_t levelS);

    // The deck top at `along` on the leg, interpolated between its two samples and clamped to the
    // end samples; an unknown leg or one without samples is an out-of-range error.
    std::int32_t At(std::int32_t leg, std::int64_t along) const;
    // The lowest sample covering a..b (either order), the ends rounded outward to the sample
    // grid; a leg without samples is an argument error.
    std::int32_t MinOver(std::int32_t leg, std::int64_t a, std::int64_t b) const;

    const std::vector<std::int64_t>& LegBase() const { return m_legBase; }
    const std::vector<std::vector<std::int32_t>>& Levels() const { return m_levels; }
    std::int32_t LevelF() const { return m_levelF; }
    std::int32_t LevelS() const { return m_levelS; }
    // The largest sample of all legs; the smallest 32-bit value without samples.
    std::int32_t Max() const { return m_max; }

    std::string ToString() const;

private:
    const std::vector<std::int32_t>& Samples(std::int32_t leg) const;

    std::vector<std::int64_t> m_legBase;
    std::vector<std::vector<std::int32_t>> m_levels;
    std::int32_t m_levelF;
    std::int32_t m_levelS;
    std::int32_t m_max;
};

} // namespace Kestrelmoor::WorldGen::Transit
