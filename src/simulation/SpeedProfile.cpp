/*
 * Turns nodes of arc and speed cap into the timetable of one leg. LimitAcceleration lowers the
 * speeds, ComputeTicks derives node times from the result, and ArcAt interpolates between nodes,
 * so they must run in that order. ArcAt reads the first and last entries unchecked and therefore
 * needs nodes and ticks.
 */
#include "simulation/SpeedProfile.hpp"

#include <algorithm>

#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

// From v^2 = w^2 + 2 a d, rounded down: speed 4096 with twiceAcceleration 2560 over 16384 units
// gives 7662.
std::int64_t Reachable(std::int64_t fromSpeed, std::int64_t twiceAcceleration, std::int64_t distance)
{
    const __int128 square =
        static_cast<__int128>(fromSpeed) * fromSpeed + static_cast<__int128>(twiceAcceleration) * distance;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(SimMath::ISqrt(square), INT64_MAX));
}

} // namespace

void SpeedProfile::LimitAcceleration(std::int64_t twiceAcceleration)
{
    const std::size_t m = m_speeds.size();
    for (std::size_t j = 1; j < m; ++j)
        m_speeds[j] = std::min(m_speeds[j], Reachable(m_speeds[j - 1], twiceAcceleration, m_arcs[j] - m_arcs[j - 1]));
    // Braking is acceleration seen from the far end. A node lowered here is still at least as fast
    // as its successor, so the forward limit keeps holding.
    for (std::size_t j = m; j-- > 1;)
        m_speeds[j - 1] =
            std::min(m_speeds[j - 1], Reachable(m_speeds[j], twiceAcceleration, m_arcs[j] - m_arcs[j - 1]));
}

void SpeedProfile::ComputeTicks()
{
    m_ticks.assign(m_arcs.size(), 0);
    for (std::size_t j = 1; j < m_arcs.size(); ++j) {
        // The minimum of 1 avoids a division by zero between two nodes at rest.
        const std::int64_t mean = std::max<std::int64_t>((m_speeds[j - 1] + m_speeds[j]) / 2, 1);
        const __int128 scaled = static_cast<__int128>(m_arcs[j] - m_arcs[j - 1]) * SimMath::TicksPerSecond;
        // Rounded up: 16384 units at a mean of 4096 take 960 ticks.
        const auto dt = static_cast<std::int64_t>((scaled + mean - 1) / mean);
        // Strictly rising ticks keep span above 0 in ArcAt.
        m_ticks[j] = m_ticks[j - 1] + std::max<std::int64_t>(dt, 1);
    }
}

std::int64_t SpeedProfile::ArcAt(std::int64_t ticks) const
{
    if (ticks <= 0)
        return m_arcs.front();
    if (ticks >= m_ticks.back())
        return m_arcs.back();
    // The interval i with Ticks[i] <= ticks < Ticks[i + 1].
    const auto i =
        static_cast<std::size_t>(std::upper_bound(m_ticks.begin(), m_ticks.end(), ticks) - m_ticks.begin()) - 1;
    const __int128 d = ticks - m_ticks[i];
    const __int128 span = m_ticks[i + 1] - m_ticks[i];
    const __int128 v0 = m_speeds[i];
    const __int128 v1 = m_speeds[i + 1];
    // Uniform acceleration from v0 to v1 over the interval; speeds per second, times in ticks.
    const __int128 s = (2 * d * span * v0 + (v1 - v0) * d * d) / (span * 2 * SimMath::TicksPerSecond);
    // Rounded-up ticks can make s overshoot the interval, so it is held at the next node.
    return m_arcs[i] + static_cast<std::int64_t>(std::min<__int128>(m_arcs[i + 1] - m_arcs[i], s));
}

} // namespace Kestrelmoor::Simulation
