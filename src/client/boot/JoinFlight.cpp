/*
 * Moves a camera between two poses along a straight line raised by a sine arc. Between settles
 * duration and lift once, from the distance and the terrain heights, and Sample then turns elapsed
 * seconds into a pose without changing state, so times may be asked for in any order.
 */
#include "client/boot/JoinFlight.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

namespace Kestrelmoor::Client {

JoinFlight::JoinFlight(const Pose& start, const Pose& end, float durationSeconds, float arcLiftVoxels)
    : m_start(start),
      m_end(end),
      m_duration(durationSeconds),
      m_arcLift(arcLiftVoxels)
{}

JoinFlight JoinFlight::Between(const Pose& start, const Pose& end, std::span<const float> heights)
{
    const float duration =
        std::clamp(glm::distance(start.Eye, end.Eye) / SpeedVoxelsPerSecond, ShortestSeconds, LongestSeconds);
    return {start, end, duration, std::min(RequiredLift(start.Eye, end.Eye, heights), MaxArcLiftVoxels)};
}

JoinFlight::Pose JoinFlight::Sample(double t) const
{
    // A duration of zero or less counts as already landed, which also avoids the division.
    const double u = m_duration > 0.0f ? std::clamp(t / m_duration, 0.0, 1.0) : 1.0;
    if (u <= 0.0)
        return m_start;
    if (u >= 1.0)
        return m_end;
    // Smootherstep: no jolt when the flight leaves and when it lands.
    const auto g = static_cast<float>(u * u * u * (u * (6.0 * u - 15.0) + 10.0));
    Pose pose;
    pose.Eye = m_start.Eye * (1.0f - g) + m_end.Eye * g;
    // Line and arc share the eased g, so easing changes the speed but not the path that
    // RequiredLift measured.
    pose.Eye.y += std::sin(g * std::numbers::pi_v<float>) * m_arcLift;
    pose.Target = m_start.Target * (1.0f - g) + m_end.Target * g;
    return pose;
}

float JoinFlight::RequiredLift(const glm::vec3& from, const glm::vec3& to, std::span<const float> heights)
{
    float lift = std::min(glm::distance(from, to) * DistanceLiftShare, DistanceLiftCap);
    if (heights.size() < 3)
        return lift;
    const auto n = static_cast<float>(heights.size() - 1);
    for (std::size_t i = 1; i + 1 < heights.size(); ++i) {
        const float s = static_cast<float>(i) / n;
        const float w = std::sin(s * std::numbers::pi_v<float>);
        // Near the ends the arc cannot rise; those samples would demand absurd lifts.
        if (w < 0.05f)
            continue;
        const float line = from.y + s * (to.y - from.y);
        // The arc adds only lift * w here, so the shortfall is divided by w: 30 voxels missing a
        // quarter of the way along (w about 0.71) need a lift of about 42.
        lift = std::max(lift, (heights[i] + ClearanceVoxels - line) / w);
    }
    return lift;
}

} // namespace Kestrelmoor::Client
