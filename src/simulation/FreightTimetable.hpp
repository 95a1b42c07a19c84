#pragma once

#include <cstdint>

namespace Kestrelmoor::Simulation {

// Freight runs repeat in windows: a day of 20,736,000 ticks (24 hours) is divided into equal
// windows, and a vehicle that runs on freight windows replays its timetable from the start of
// each. A window lasts W = (14400 / windows) x 1440 ticks, the quotient truncated first (24
// windows give one hour). A count of 0 or beyond +-14400 would make W zero: such counts get the
// window of 14400 windows, 1440 ticks.
class FreightTimetable {
public:
    static constexpr std::int64_t DayTicks = 20736000;
    static constexpr std::int32_t MostWindows = 14400;

    static constexpr std::int64_t WindowTicks(std::int32_t windows)
    {
        if (windows == 0 || windows > MostWindows || windows < -MostWindows)
            return 1440;
        return static_cast<std::int64_t>(MostWindows / windows) * 1440;
    }

    // The tick within its window, never negative.
    static std::int64_t TickOfWindow(std::int64_t tick, std::int32_t windows);
    // The start of the tick's window, floor division also for negative ticks.
    static std::int64_t WindowStartTick(std::int64_t tick, std::int32_t windows);
};

} // namespace Kestrelmoor::Simulation
