/*
 * Adds up step times and yields a numbered hop per interval, whose offset follows from its number
 * alone.
 */
#include "client/app/ClockHop.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>
#include <glm/geometric.hpp>

namespace Kestrelmoor::Client {

std::optional<ClockHop::Hop> ClockHop::Tick(float dt)
{
    m_timer += static_cast<double>(dt);
    if (m_timer < IntervalSeconds)
        return std::nullopt;
    // Time beyond the interval is dropped, so one long step gives a single hop and no catching up.
    m_timer = 0.0;
    ++m_count;
    return Hop{m_count, OffsetOf(m_count)};
}

glm::vec3 ClockHop::OffsetOf(std::int32_t count)
{
    const double angle = static_cast<double>(count) * GoldenAngle;
    return {static_cast<float>(Reach * std::cos(angle)), Lift, static_cast<float>(Reach * std::sin(angle))};
}

std::string ClockHop::LogText(const Hop& hop)
{
    return fmt::format("HOP #{} +{:.0f}vox", hop.Count, static_cast<double>(glm::length(hop.Offset)));
}

} // namespace Kestrelmoor::Client
