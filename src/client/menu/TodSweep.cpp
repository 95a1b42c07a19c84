/*
 * Works out how the menu's time of day glides to the server's clock and gives the tick to show at
 * each moment. Plan turns both ticks into day fractions, takes the short way between them, and
 * guesses the end point twice because the server's clock moves on during the sweep. TicksAt then
 * eases along the stored plan, which it never changes.
 */
#include "client/menu/TodSweep.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/map/WorldClockMath.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

namespace {

// A time scale below 1 (none given) is the default of 24.
std::int32_t EffectiveScale(std::int32_t scale)
{
    return scale < 1 ? 24 : scale;
}

// The sweep length for a day fraction to cover.
double SweepSeconds(float dayDelta)
{
    return 1.5 + 2.0 * std::fabs(static_cast<double>(dayDelta));
}

} // namespace

float TodSweep::DayFracOf(std::int64_t tick, std::int32_t scale)
{
    // The product is taken in 128 bits: a tick near the 64-bit edge must not overflow.
    const __int128 clock = static_cast<__int128>(tick) * scale / 24;
    // C++ remainders keep the sign, so the second step lifts negative ticks into the day: -1 at
    // scale 24 becomes 863999.
    const auto inDay = static_cast<std::int64_t>(((clock % ClockTicksPerDay) + ClockTicksPerDay) % ClockTicksPerDay);
    return static_cast<float>(inDay) / static_cast<float>(ClockTicksPerDay);
}

float TodSweep::ShortestFracDelta(float from, float to)
{
    // fmod keeps the sign of its first argument, so d lies in (-1, 1). From 0.9 to 0.1 gives -0.8,
    // which becomes +0.2.
    const float d = std::fmod(to - from, 1.0f);
    if (d > 0.5f)
        return d - 1.0f;
    if (d <= -0.5f)
        return d + 1.0f;
    return d;
}

std::optional<TodSweep> TodSweep::Plan(std::int64_t menuTick, std::int32_t menuScale, std::int64_t serverTick,
                                       std::int32_t serverScale)
{
    const std::int32_t ms = EffectiveScale(menuScale);
    const std::int32_t ss = EffectiveScale(serverScale);
    const float from = DayFracOf(menuTick, ms);
    // A first guess of the length tells where the server's clock stands when the sweep ends.
    const float first = ShortestFracDelta(from, DayFracOf(Core::WrappingAdd(serverTick, std::int64_t{480}), ss));
    // The guess of 480 ticks is 2 s; a first delta of 0.5 lengthens it to 2.5 s, or 600 ticks.
    const auto ticks = static_cast<std::int64_t>(SweepSeconds(first) * SimTicksPerSecond);
    TodSweep sweep;
    sweep.DayDelta = ShortestFracDelta(from, DayFracOf(Core::WrappingAdd(serverTick, ticks), ss));
    sweep.DurationSeconds = SweepSeconds(sweep.DayDelta);
    if (std::fabs(sweep.DayDelta) < MinDayDelta)
        return std::nullopt;
    sweep.StartTicks = menuTick;
    // Inverts DayFracOf at the menu's scale, since TicksAt counts menu ticks: 0.25 day is 216000
    // ticks at scale 24 and 108000 at 48.
    sweep.DeltaTicks = static_cast<double>(sweep.DayDelta) * static_cast<double>(ClockTicksPerDay) * 24.0 / ms;
    return sweep;
}

std::int64_t TodSweep::TicksAt(double elapsedSeconds) const
{
    const double x = DurationSeconds > 0.0 ? std::clamp(elapsedSeconds / DurationSeconds, 0.0, 1.0) : 1.0;
    // The slope is zero at both ends, and x = 0.5 gives exactly 0.5.
    const double eased = x * x * x * (x * (6.0 * x - 15.0) + 10.0);
    return Core::WrappingAdd(StartTicks, static_cast<std::int64_t>(eased * DeltaTicks));
}

std::string TodSweep::BeginText(std::int64_t clockTicks) const
{
    return fmt::format("ToD sync sweep: {} -> server ({:+.1f}h short way) over {:.1f}s, then logo fade + woosh",
                       WorldClockMath::FormatHhMm(clockTicks), static_cast<double>(DayDelta) * 24.0, DurationSeconds);
}

std::string TodSweep::ToString() const
{
    return Core::RecordText("TodSweep")
        .Field("StartTicks", StartTicks)
        .Field("DeltaTicks", DeltaTicks)
        .Field("DurationSeconds", DurationSeconds)
        .Field("DayDelta", DayDelta)
        .Str();
}

} // namespace Kestrelmoor::Client
