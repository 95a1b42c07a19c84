/*
 * Checks a clock jump given as two ticks and a duration, then maps seconds since its start to a
 * clock tick. FromWire guards the private constructor, so a plan it returns has positive extra
 * ticks. PlannedTickAt adds those, shaped by Ease, to the normal run of the clock.
 */
#include "simulation/TimeSweepPlan.hpp"

#include <algorithm>

#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

constexpr std::int64_t TicksPerTenth = SimMath::TicksPerSecond / 10;

} // namespace

TimeSweepPlan::TimeSweepPlan(std::int64_t startTick, std::int64_t endTick, std::int32_t durationTenths)
    : m_startTick(startTick),
      m_endTick(endTick),
      m_extraTicks(endTick - startTick - durationTenths * TicksPerTenth),
      m_durationTenths(durationTenths)
{}

std::optional<TimeSweepPlan> TimeSweepPlan::FromWire(std::int64_t startTick, std::int64_t endTick,
                                                     std::int32_t durationMs)
{
    // With start >= 0 and end > start, end - start cannot overflow.
    if (startTick < 0 || endTick <= startTick)
        return std::nullopt;
    if (durationMs < 100 || durationMs > 600000 || durationMs % 100 != 0)
        return std::nullopt;
    const std::int32_t tenths = durationMs / 100;
    // 2000 ms are 20 tenths or 480 ticks, so a jump of exactly 480 ticks is refused.
    if (tenths * TicksPerTenth >= endTick - startTick)
        return std::nullopt;
    return TimeSweepPlan(startTick, endTick, tenths);
}

double TimeSweepPlan::Ease(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    // The slope is 0 at both ends, so the clock leaves and rejoins its normal rate without a jolt.
    return x * x * x * (x * (6.0 * x - 15.0) + 10.0);
}

double TimeSweepPlan::PlannedTickAt(double seconds) const
{
    const double duration = DurationSeconds();
    const double perSecond = static_cast<double>(SimMath::TicksPerSecond);
    if (seconds <= 0.0)
        return static_cast<double>(m_startTick);
    // Ease(1) is 1, so both formulas meet at the end tick; from there the clock runs at its normal
    // rate.
    if (seconds >= duration)
        return static_cast<double>(m_endTick) + (seconds - duration) * perSecond;
    return static_cast<double>(m_startTick) + seconds * perSecond +
           Ease(seconds / duration) * static_cast<double>(m_extraTicks);
}

} // namespace Kestrelmoor::Simulation
