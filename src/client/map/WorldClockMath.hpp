#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Kestrelmoor::Client {

// The world clock (tenths of a second, 864,000 a day) as the player reads it: hours and minutes,
// the "HH:MM" text, and the angles of an analogue clock's hands. Any tick count maps onto one day,
// negative ones included. Pure functions.
class WorldClockMath {
public:
    static constexpr std::int64_t TicksPerDay = 864000;
    static constexpr std::int64_t TicksPerHour = 36000;
    static constexpr std::int64_t TicksPerMinute = 600;

    // The tick count within its day, 0 to 863,999.
    static std::int64_t TimeOfDay(std::int64_t ticks);
    static std::pair<std::int32_t, std::int32_t> ToHourMinute(std::int64_t ticks);
    // Two-digit hours, a colon, two-digit minutes.
    static std::string FormatHhMm(std::int64_t ticks);
    // Radians clockwise from twelve o'clock; the hour hand goes round twice a day, the minute hand
    // once an hour, both moving continuously.
    static float HourHandAngle(std::int64_t ticks);
    static float MinuteHandAngle(std::int64_t ticks);
    // The unit vector of a hand on screen (y down): angle 0 points up.
    static std::pair<float, float> HandDirection(float angle);
};

} // namespace Kestrelmoor::Client
