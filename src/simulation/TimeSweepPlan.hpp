#pragma once

#include <cstdint>
#include <optional>

namespace Kestrelmoor::Simulation {

// A smooth jump of the world clock announced by the server: over DurationTenths tenths of a
// second the clock runs from StartTick to EndTick, the ExtraTicks beyond normal time eased in.
class TimeSweepPlan {
public:
    // A plan from the three fields of the server's time-change message, or none when they are
    // implausible: the start must be >= 0, the end after it, the duration 100 ... 600000 ms in
    // whole tenths, and the sweep must move the clock further than real time does meanwhile.
    static std::optional<TimeSweepPlan> FromWire(std::int64_t startTick, std::int64_t endTick, std::int32_t durationMs);

    std::int64_t StartTick() const { return m_startTick; }
    std::int64_t EndTick() const { return m_endTick; }
    // EndTick - StartTick - DurationTenths * 24.
    std::int64_t ExtraTicks() const { return m_extraTicks; }
    std::int32_t DurationTenths() const { return m_durationTenths; }

    double DurationSeconds() const { return m_durationTenths * 0.1; }

    // Smootherstep of x clamped to [0, 1].
    static double Ease(double x);

    // The tick the clock should show s seconds after the sweep began; continuous, never backwards.
    double PlannedTickAt(double seconds) const;

private:
    TimeSweepPlan(std::int64_t startTick, std::int64_t endTick, std::int32_t durationTenths);

    std::int64_t m_startTick;
    std::int64_t m_endTick;
    std::int64_t m_extraTicks;
    std::int32_t m_durationTenths;
};

} // namespace Kestrelmoor::Simulation
