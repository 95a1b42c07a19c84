/*
 * Pins the clock arithmetic: a day has 864000 ticks, an hour 36000 and a minute 600, and a time
 * becomes text, hand angles and then screen directions.
 */
#include "client/map/WorldClockMath.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(WorldClockMathTest, TextWrapsOntoOneDayWhateverTheSign)
{
    // The negative rows need rounding down, not toward zero: -1 is the last tick of the day
    // before, so it reads 23:59, while 599 has not yet reached minute one.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "00:00"},           {-1, "23:59"},     {864000, "00:00"}, {36000 * 13 + 600 * 7, "13:07"},
        {-864000 * 5, "00:00"}, {863999, "23:59"}, {599, "00:00"},    {600, "00:01"}};
    for (const auto& [ticks, text] : cases)
        EXPECT_EQ(WorldClockMath::FormatHhMm(ticks), text) << ticks;
    EXPECT_EQ(WorldClockMath::ToHourMinute(-36000), (std::pair{23, 0}));
}

TEST(WorldClockMathTest, HandsTurnClockwiseFromTwelve)
{
    constexpr float tau = 2.0f * std::numbers::pi_v<float>;
    const std::int64_t halfPastOne = 36000 * 13 + 600 * 30;
    // 13:30 is 1.5 hours past twelve on a twelve-hour dial, so the hand has made an eighth of a
    // turn.
    EXPECT_NEAR(WorldClockMath::HourHandAngle(halfPastOne), 1.5f / 12.0f * tau, 1e-5f);
    EXPECT_NEAR(WorldClockMath::MinuteHandAngle(halfPastOne), tau / 2.0f, 1e-5f);
    // The minute hand moves within a minute too.
    EXPECT_NEAR(WorldClockMath::MinuteHandAngle(300), 0.5f / 60.0f * tau, 1e-6f);
    const auto [x, y] = WorldClockMath::HandDirection(WorldClockMath::MinuteHandAngle(halfPastOne));
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 1.0f, 1e-5f); // straight down on screen
    const auto [ux, uy] = WorldClockMath::HandDirection(0.0f);
    EXPECT_FLOAT_EQ(ux, 0.0f);
    EXPECT_FLOAT_EQ(uy, -1.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
