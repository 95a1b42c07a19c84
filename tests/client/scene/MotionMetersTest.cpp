#include "client/scene/MotionMeters.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Scene {
namespace {

TEST(MotionMetersTest, TheFirstSpeedIsTakenWholeAndLaterOnesBlendFifteenPercentNew)
{
    CarMotionMeter meter;
    meter.Record(7, {0, 0, 0}, 1.0);
    EXPECT_EQ(meter.SpeedOf(7), 0.0f);
    meter.Record(7, {3, 0, 4}, 1.5 - 0.1); // 5 voxels in 0.4 s
    EXPECT_FLOAT_EQ(meter.SpeedOf(7), 12.5f);
    meter.Record(7, {3, 0, 6}, 1.5); // 2 voxels in 0.1 s: 20
    EXPECT_FLOAT_EQ(meter.SpeedOf(7), 0.15f * 20.0f + 0.85f * 12.5f);
    EXPECT_EQ(meter.SpeedOf(8), 0.0f);
}

TEST(MotionMetersTest, SamplesTooCloseOrTooFarApartKeepTheSpeedButMoveTheLastSample)
{
    CarMotionMeter meter;
    meter.Record(1, {0, 0, 0}, 0.0);
    meter.Record(1, {1, 0, 0}, 0.1);     // 10 vox/s
    meter.Record(1, {50, 0, 0}, 0.1003); // 0.3 ms later
    EXPECT_FLOAT_EQ(meter.SpeedOf(1), 10.0f);
    meter.Record(1, {60, 0, 0}, 0.7003); // 0.6 s later
    EXPECT_FLOAT_EQ(meter.SpeedOf(1), 10.0f);
    meter.Record(1, {61, 0, 0}, 0.8003); // measured from the newer position: 10 vox/s again
    EXPECT_FLOAT_EQ(meter.SpeedOf(1), 10.0f);
}

TEST(MotionMetersTest, TheReportNeedsSixtyCountedSamplesAndFiveSecondsAndThenStartsAgain)
{
    CarMotionMeter meter;
    double t = 0.0;
    // Frames 0.1 s apart: a vehicle at 12 vox/s, and a slow one that never counts.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            t += 0.1;
            meter.Record(1, {static_cast<float>(12.0 * t), 0, 0}, t);
            meter.Record(2, {static_cast<float>(1.0 * t), 0, 0}, t);
        }
    };
    frames(60); // 59 counted: the first sample measures nothing
    EXPECT_EQ(meter.MaybeLogLine(t), std::nullopt);
    frames(1);
    const std::optional<std::string> line = meter.MaybeLogLine(t);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->substr(0, 29), "[carsmooth] frames 60 mean 12");
    EXPECT_NE(line->find(" vox/s jitterRMS 0.000 vox/s max 0.000 vox/s"), std::string::npos) << *line;
    frames(49); // 60 more samples would be enough, 4.9 s is not
    EXPECT_EQ(meter.MaybeLogLine(t), std::nullopt);
    frames(1);
    EXPECT_EQ(meter.MaybeLogLine(t), std::nullopt); // 5 s, but only 50 samples
    frames(10);
    const std::optional<std::string> next = meter.MaybeLogLine(t);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->substr(0, 22), "[carsmooth] frames 60 ");
}

TEST(MotionMetersTest, TheLatchTurnsOnAtFortyAndOffOnlyAfterOnePointTwoSecondsBelowTwentyEight)
{
    LocalSpeedMeter meter;
    double t = 0.0;
    float x = 0.0f;
    // Steps of 0.1 s at a constant speed, the smoothed speed following it.
    const auto run = [&](float speed, double seconds) {
        bool latched = meter.Latched();
        for (double end = t + seconds; t < end - 1e-9;) {
            t += 0.1;
            x += speed * 0.1f;
            latched = meter.Update({x, 0, 0}, t);
        }
        return latched;
    };
    EXPECT_FALSE(run(39.0f, 5.0));
    EXPECT_TRUE(run(60.0f, 3.0));
    EXPECT_TRUE(run(30.0f, 5.0)); // 28 or more holds it
    EXPECT_TRUE(run(10.0f, 0.9)); // below 28, the smoothing takes a few steps to get there
    EXPECT_TRUE(run(60.0f, 2.0)); // a burst back above 28 restarts the wait
    EXPECT_TRUE(run(5.0f, 1.2));
    EXPECT_FALSE(run(5.0f, 1.5));
}

TEST(MotionMetersTest, TheLatchReleasesExactlyOnePointTwoSecondsAfterTheSpeedFellBelowTwentyEight)
{
    LocalSpeedMeter meter;
    meter.Update({0, 0, 0}, 0.0);
    meter.Update({5, 0, 0}, 0.1); // 50 vox/s, taken whole
    ASSERT_TRUE(meter.Latched());
    meter.Update({5, 0, 0}, 0.6); // 0.5 s later: too far apart to measure, still 50
    meter.Update({5, 0, 0}, 1.0); // standing: 0.85 · 50 = 42.5
    meter.Update({5, 0, 0}, 1.4); // 36.1
    meter.Update({5, 0, 0}, 1.8); // 30.7
    meter.Update({5, 0, 0}, 2.2); // 26.1: the slow period starts at 2.2
    EXPECT_LT(meter.Speed(), 28.0f);
    EXPECT_TRUE(meter.UpdateLatch(3.39));
    EXPECT_FALSE(meter.UpdateLatch(3.41));
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
