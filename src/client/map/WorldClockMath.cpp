/*
 * Turns a tick count into clock text and hand angles; the readings all pass through TimeOfDay
 * first, so the later divisions never see a negative count.
 */
#include "client/map/WorldClockMath.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

std::int64_t WorldClockMath::TimeOfDay(std::int64_t ticks)
{
    // The remainder in C++ takes the sign of the dividend, hence the added day: -1 gives -1, then
    // 863,999.
    return ((ticks % TicksPerDay) + TicksPerDay) % TicksPerDay;
}

std::pair<std::int32_t, std::int32_t> WorldClockMath::ToHourMinute(std::int64_t ticks)
{
    const std::int64_t t = TimeOfDay(ticks);
    return {static_cast<std::int32_t>(t / TicksPerHour),
            static_cast<std::int32_t>((t % TicksPerHour) / TicksPerMinute)};
}

std::string WorldClockMath::FormatHhMm(std::int64_t ticks)
{
    const auto [hour, minute] = ToHourMinute(ticks);
    return fmt::format("{:02}:{:02}", hour, minute);
}

float WorldClockMath::HourHandAngle(std::int64_t ticks)
{
    const double hours = static_cast<double>(TimeOfDay(ticks)) / static_cast<double>(TicksPerHour);
    // At 15:00 the 15 hours wrap to 3, a quarter of the dial, so the angle is pi/2.
    return static_cast<float>(std::fmod(hours, 12.0) / 12.0 * 2.0 * std::numbers::pi);
}

float WorldClockMath::MinuteHandAngle(std::int64_t ticks)
{
    const double minutes = static_cast<double>(TimeOfDay(ticks) % TicksPerHour) / static_cast<double>(TicksPerMinute);
    return static_cast<float>(minutes / 60.0 * 2.0 * std::numbers::pi);
}

std::pair<float, float> WorldClockMath::HandDirection(float angle)
{
    // Sine goes to x and negated cosine to y, so pi/2 gives (1, 0), three o'clock.
    return {std::sin(angle), -std::cos(angle)};
}

} // namespace Kestrelmoor::Client
