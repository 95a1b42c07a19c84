/*
 * Converts between tick counts, calendar dates and ISO text. DaysFromCivil and CivilFromDays work
 * in days from 1970, and EpochDay shifts them to the year-1 origin of Ticks. The writing methods
 * take their calendar fields from Split, while ParseIso walks one position through the text and
 * gives up at the first mismatch. Nothing mutable is kept between calls.
 */
#include "client/state/UtcDateTime.hpp"

#include <chrono>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // January and February count as months of the previous year, so the leap day ends a year that
    // starts in March. 1970-01-01 becomes y 1969, era 4, yoe 369, doy 306 and doe 135080, and the
    // result is 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Integer division truncates toward zero; taking 399 off a negative year makes it round down
    // and keeps yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t Year, Month, Day;
};

constexpr Civil CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take the leap days out before the division by 365. On the last day of an
    // era, doe 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the final term it would
    // reach 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    const std::int64_t m = mp + (mp < 10 ? 3 : -9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr std::int64_t EpochDay = DaysFromCivil(1, 1, 1);

bool IsLeap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::int64_t DaysInMonth(std::int64_t y, std::int64_t m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` ASCII digits at text[pos].
bool Digits(std::string_view text, std::size_t& pos, int count, std::int64_t& value)
{
    value = 0;
    for (int k = 0; k < count; ++k, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool Literal(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

struct Parts {
    Civil Date;
    std::int64_t Hour, Minute, Second, Nanos100;
};

Parts Split(std::int64_t ticks)
{
    // Needs ticks of zero or more: / and % truncate toward zero, so a negative count would give
    // negative time fields.
    const std::int64_t days = ticks / UtcDateTime::TicksPerDay;
    std::int64_t rest = ticks % UtcDateTime::TicksPerDay;
    Parts parts{CivilFromDays(days + EpochDay), 0, 0, 0, 0};
    parts.Nanos100 = rest % UtcDateTime::TicksPerSecond;
    rest /= UtcDateTime::TicksPerSecond;
    parts.Second = rest % 60;
    parts.Minute = rest / 60 % 60;
    parts.Hour = rest / 3600;
    return parts;
}

} // namespace

UtcDateTime UtcDateTime::Now()
{
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t unixTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnix).count() / 100;
    return {(DaysFromCivil(1970, 1, 1) - EpochDay) * TicksPerDay + unixTicks};
}

UtcDateTime UtcDateTime::FromUnixSeconds(std::int64_t seconds)
{
    return {(DaysFromCivil(1970, 1, 1) - EpochDay) * TicksPerDay + seconds * TicksPerSecond};
}

std::string UtcDateTime::ToIsoString() const
{
    const Parts p = Split(Ticks);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", p.Date.Year, p.Date.Month, p.Date.Day, p.Hour,
                                   p.Minute, p.Second);
    if (p.Nanos100 != 0) {
        // The padding to seven digits keeps the place value: 500000 ticks become "0500000" and
        // then ".05".
        std::string fraction = fmt::format("{:07}", p.Nanos100);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text + "Z";
}

std::string UtcDateTime::ToFileStamp() const
{
    const Parts p = Split(Ticks);
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", p.Date.Year, p.Date.Month, p.Date.Day, p.Hour, p.Minute,
                       p.Second);
}

std::optional<UtcDateTime> UtcDateTime::ParseIso(std::string_view text)
{
    std::size_t pos = 0;
    std::int64_t year = 0, month = 0, day = 0;
    if (!Digits(text, pos, 4, year) || !Literal(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Literal(text, pos, '-') || !Digits(text, pos, 2, day))
        return std::nullopt;
    // DaysInMonth indexes its table by month, so the month range has to be tested earlier in this
    // chain.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    std::int64_t hour = 0, minute = 0, second = 0, fraction = 0, offsetMinutes = 0;
    if (pos < text.size()) {
        if (!Literal(text, pos, 'T') || !Digits(text, pos, 2, hour) || !Literal(text, pos, ':') ||
            !Digits(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!Digits(text, pos, 2, second))
                return std::nullopt;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                int count = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Digits beyond the seventh are finer than a tick and dropped.
                    if (count < 7)
                        fraction = fraction * 10 + (text[pos] - '0');
                    ++count;
                    ++pos;
                }
                if (count == 0)
                    return std::nullopt;
                // Scales a short fraction to ticks: ".5" was read as 5 and becomes 5000000. With
                // seven or more digits the loop does nothing.
                for (; count < 7; ++count)
                    fraction *= 10;
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        if (pos < text.size()) {
            const char zone = text[pos++];
            if (zone == 'Z') {
            } else if (zone == '+' || zone == '-') {
                std::int64_t offsetHours = 0, offsetMins = 0;
                if (!Digits(text, pos, 2, offsetHours) || !Literal(text, pos, ':') ||
                    !Digits(text, pos, 2, offsetMins) || offsetHours > 14 || offsetMins > 59)
                    return std::nullopt;
                // Positive for zones ahead of UTC and subtracted below, so 10:00+02:00 becomes
                // 08:00 UTC.
                offsetMinutes = (offsetHours * 60 + offsetMins) * (zone == '+' ? 1 : -1);
            } else {
                return std::nullopt;
            }
        }
    }
    if (pos != text.size())
        return std::nullopt;
    const std::int64_t days = DaysFromCivil(year, month, day) - EpochDay;
    const std::int64_t ticks =
        days * TicksPerDay + ((hour * 60 + minute - offsetMinutes) * 60 + second) * TicksPerSecond + fraction;
    // The offset can carry a valid local date out of range: 0001-01-01T00:00+01:00 comes out one
    // hour below zero.
    if (ticks < 0 || ticks > MaxTicks)
        return std::nullopt;
    return UtcDateTime{ticks};
}

} // namespace Kestrelmoor::Client
