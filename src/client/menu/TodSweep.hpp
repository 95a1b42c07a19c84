#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Kestrelmoor::Client {

// The glide of the backdrop's time of day to the server's when a join from the title menu is
// welcomed: from the menu's simulation tick, `DeltaTicks` further (the short way round the day,
// aimed at where the server's clock will be when the glide ends), over `DurationSeconds`, eased
// by smootherstep. Immutable; pure functions.
struct TodSweep {
    static constexpr std::int64_t ClockTicksPerDay = 864000;
    // Simulation ticks per second; the server's clock moves on this much while the sweep runs.
    static constexpr double SimTicksPerSecond = 240.0;
    // Below this day fraction (about 29 minutes) the sweep is not worth it.
    static constexpr float MinDayDelta = 0.02f;

    std::int64_t StartTicks = 0;
    double DeltaTicks = 0.0;
    double DurationSeconds = 0.0;
    float DayDelta = 0.0f;

    // The day fraction, in [0, 1), of a simulation tick at a time scale.
    static float DayFracOf(std::int64_t tick, std::int32_t scale);
    // From a to b the short way round the day: in (-0.5, 0.5].
    static float ShortestFracDelta(float from, float to);
    // The sweep from the menu's clock (tick, scale) to the server's, or none when they are close.
    static std::optional<TodSweep> Plan(std::int64_t menuTick, std::int32_t menuScale, std::int64_t serverTick,
                                        std::int32_t serverScale);
    // The swept tick `elapsed` seconds after the start; StartTicks + trunc(DeltaTicks) from the
    // end on.
    std::int64_t TicksAt(double elapsedSeconds) const;

    // The line logged when the sweep begins, from the backdrop's world clock (clock ticks).
    std::string BeginText(std::int64_t clockTicks) const;

    std::string ToString() const;
    friend bool operator==(const TodSweep&, const TodSweep&) = default;
};

} // namespace Kestrelmoor::Client
