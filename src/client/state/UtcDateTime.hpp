#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

// A UTC point in time as 100-nanosecond ticks since 0001-01-01 00:00:00, the form the state files
// store as ISO 8601 text. Ticks 0 is the smallest date, the value of a date missing from a file.
struct UtcDateTime {
    std::int64_t Ticks = 0;

    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;
    // 9999-12-31 23:59:59.9999999, the largest value.
    static constexpr std::int64_t MaxTicks = 3'652'059 * TicksPerDay - 1;

    static UtcDateTime Now();
    static UtcDateTime FromUnixSeconds(std::int64_t seconds);

    // "2026-12-15T10:05:25.1234567Z": the fraction without trailing zeros, none when it is zero.
    std::string ToIsoString() const;
    // "20261215T100525Z": for file names.
    std::string ToFileStamp() const;
    // ISO 8601 dates ("2026-12-15") and date-times with minutes or seconds, an optional fraction and
    // "Z", a "+hh:mm"/"-hh:mm" offset (turned into UTC) or no zone (taken as UTC). None for anything
    // else, and for a value outside years 1 to 9999.
    static std::optional<UtcDateTime> ParseIso(std::string_view text);

    friend auto operator<=>(const UtcDateTime&, const UtcDateTime&) = default;
};

} // namespace Kestrelmoor::Client
