/*
 * Moves a character along straight keyframe segments by integer interpolation. The constructor
 * checks array lengths, tick order and step sizes once, and PositionAt relies on that: it finds
 * the segment by binary search, interpolates each axis, then shifts the point sideways into its
 * lane.
 */
#include "simulation/MoveTimeline.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

bool StepFits(std::int64_t from, std::int64_t to)
{
    std::int64_t d = 0;
    // The builtin returns true on overflow, hence the negation.
    return !__builtin_sub_overflow(to, from, &d);
}

constexpr std::int64_t FadeUnits = 1024;

} // namespace

MoveTimeline::MoveTimeline(std::vector<FixedPos> points, std::vector<std::int64_t> pointTicks, std::int64_t startTick,
                           bool followsGround, FixedPos start)
    : m_points(std::move(points)),
      m_pointTicks(std::move(pointTicks)),
      m_startTick(startTick),
      m_followsGround(followsGround),
      m_start(start)
{
    if (m_points.size() != m_pointTicks.size())
        throw Core::ArgumentError("Points and PointTicks must have the same length.", "pointTicks");
    FixedPos previous = m_start;
    std::int64_t previousTick = m_startTick;
    for (std::size_t k = 0; k < m_points.size(); ++k) {
        if (k > 0 && m_pointTicks[k] < m_pointTicks[k - 1])
            throw Core::ArgumentError("PointTicks must be non-decreasing.", "pointTicks");
        // Interpolation and lane offsets work on the differences of consecutive keyframes; they
        // must be 64-bit values so that every product stays inside 128 bits.
        const FixedPos& p = m_points[k];
        if (!StepFits(previous.X, p.X) || !StepFits(previous.Y, p.Y) || !StepFits(previous.Z, p.Z))
            throw Core::ArgumentError("Consecutive timeline points are too far apart.", "points");
        if (!StepFits(previousTick, m_pointTicks[k]))
            throw Core::ArgumentError("Consecutive timeline ticks are too far apart.", "pointTicks");
        previous = p;
        previousTick = m_pointTicks[k];
    }
}

const FixedPos& MoveTimeline::End() const
{
    return m_points.empty() ? m_start : m_points.back();
}

std::int64_t MoveTimeline::EndTick() const
{
    return m_pointTicks.empty() ? m_startTick : m_pointTicks.back();
}

FixedPos MoveTimeline::PositionAt(std::int64_t tick, std::int32_t laneOffset) const
{
    if (m_points.empty())
        return m_start;
    // Tested before the start tick, so a timeline whose keyframes all share the start tick answers
    // with its end.
    if (tick >= EndTick())
        return End();
    if (tick <= m_startTick)
        return m_start;
    // The first keyframe after the tick; an exact hit on keyframe k starts segment k + 1 at e = 0.
    const auto i = static_cast<std::size_t>(std::upper_bound(m_pointTicks.begin(), m_pointTicks.end(), tick) -
                                            m_pointTicks.begin());
    if (i == m_points.size())
        return End();
    // Keyframes sharing a tick are passed together, so p0 is the last of them and the position
    // jumps there.
    const FixedPos& p0 = i == 0 ? m_start : m_points[i - 1];
    const std::int64_t t0 = i == 0 ? m_startTick : m_pointTicks[i - 1];
    const FixedPos& p1 = m_points[i];
    // Both fit: the constructor checked every step, and t0 <= tick < t1.
    const std::int64_t e = tick - t0;
    const std::int64_t d = std::max<std::int64_t>(m_pointTicks[i] - t0, 1);
    const std::int64_t dx = p1.X - p0.X;
    const std::int64_t dz = p1.Z - p0.Z;

    FixedPos pos{p0.X + SimMath::MulDiv(dx, e, d), p0.Y + SimMath::MulDiv(p1.Y - p0.Y, e, d),
                 p0.Z + SimMath::MulDiv(dz, e, d)};
    if (laneOffset == 0)
        return pos;
    // Horizontal length of the segment; where it is zero there is no direction to shift across.
    const auto c = static_cast<__int128>(SimMath::ISqrtUnsigned(SimMath::Square(dx) + SimMath::Square(dz)));
    if (c == 0)
        return pos;
    const __int128 s = c * e / d;
    // The extra FadeUnits at inner keyframes keep the full offset there, so only the two ends of
    // the path fade. On the first of several segments, 512 units into 4096, the smallest term is
    // 512 and a lane of 384 yields 192.
    const __int128 fromStart = s + (i != 0 ? FadeUnits : 0);
    const __int128 toEnd = c - s + (i + 1 != m_points.size() ? FadeUnits : 0);
    const __int128 offset = std::min({fromStart, toEnd, static_cast<__int128>(FadeUnits)}) * laneOffset / FadeUnits;
    if (offset != 0) {
        // Adds the left normal (-dz, dx) / c times the offset. The products need 128 bits, and the
        // sum is brought back into 64.
        pos.X = SimMath::Saturate(pos.X + -static_cast<__int128>(dz) * offset / c);
        pos.Z = SimMath::Saturate(pos.Z + static_cast<__int128>(dx) * offset / c);
    }
    return pos;
}

} // namespace Kestrelmoor::Simulation
