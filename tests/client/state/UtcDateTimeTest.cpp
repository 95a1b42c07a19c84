/*
 * Checks the conversion between tick counts and ISO text in both directions. A tick is 100
 * nanoseconds and tick zero is the start of year 1. Values are held in UTC, so an offset in the
 * text is applied while reading, and written text ends in Z.
 */
#include "client/state/UtcDateTime.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(UtcDateTimeTest, WritesIsoTextWithTheFractionTrimmed)
{
    EXPECT_EQ(UtcDateTime{}.ToIsoString(), "0001-01-01T00:00:00Z");
    EXPECT_EQ(UtcDateTime{UtcDateTime::MaxTicks}.ToIsoString(), "9999-12-31T23:59:59.9999999Z");
    // 1970-01-01 is 621,355,968,000,000,000 ticks after 0001-01-01.
    EXPECT_EQ(UtcDateTime::FromUnixSeconds(0).Ticks, 621355968000000000);
    // 1,200,000 ticks are 0.12 seconds; the file stamp leaves the fraction out altogether.
    const UtcDateTime t{UtcDateTime::FromUnixSeconds(951782400).Ticks + 1200000}; // 2000-02-29
    EXPECT_EQ(t.ToIsoString(), "2000-02-29T00:00:00.12Z");
    EXPECT_EQ(t.ToFileStamp(), "20000229T000000Z");
    const UtcDateTime now = UtcDateTime::Now();
    // The round trip is exact because the text can carry all seven fraction digits, down to one
    // tick.
    EXPECT_EQ(UtcDateTime::ParseIso(now.ToIsoString()), now);
}

TEST(UtcDateTimeTest, ReadsIsoDatesAndDateTimes)
{
    const std::int64_t day = UtcDateTime::FromUnixSeconds(1765756800).Ticks; // 2025-12-15
    const std::int64_t s = UtcDateTime::TicksPerSecond;
    // 10:05 is 36,300 seconds into the day. Digits after the seventh are cut, not rounded:
    // .123456789 gives 1,234,567 ticks. An offset of +02:00 is subtracted, so 12:05:25 becomes
    // 10:05:25.
    const struct {
        const char* Text;
        std::optional<std::int64_t> Ticks;
    } cases[] = {
        {"2025-12-15", day},
        {"2025-12-15T10:05", day + 36300 * s},
        {"2025-12-15T10:05:25", day + 36325 * s},
        {"2025-12-15T10:05:25Z", day + 36325 * s},
        {"2025-12-15T10:05:25.5Z", day + 36325 * s + 5000000},
        {"2025-12-15T10:05:25.123456789Z", day + 36325 * s + 1234567},
        {"2025-12-15T12:05:25+02:00", day + 36325 * s},
        {"2025-12-15T08:05:25-02:00", day + 36325 * s},
        {"0001-01-01T00:00:00Z", 0},
        {"2025-13-01", std::nullopt},
        {"2025-02-29", std::nullopt},
        {"2025-12-15T24:00:00Z", std::nullopt},
        {"2025-12-15T10:05:25.Z", std::nullopt},
        {"2025-12-15 10:05:25", std::nullopt},
        {"2025-12-15T10:05:25ZZ", std::nullopt},
        {"0001-01-01T00:00:00+01:00", std::nullopt}, // before the smallest date
        {"25-12-15", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = UtcDateTime::ParseIso(c.Text);
        EXPECT_EQ(parsed.has_value(), c.Ticks.has_value()) << c.Text;
        // Guards the dereference when only one side has a value; the check above has already
        // reported that.
        if (parsed && c.Ticks) {
            EXPECT_EQ(parsed->Ticks, *c.Ticks) << c.Text;
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Client
