/*
 * Checks the timing functions behind a loading splash: fade and movement curves, the test for
 * drained work queues, and the remaining-time text. They are static and take the time or progress
 * as arguments, so each result depends on its inputs alone. The one piece of state, the moment the
 * queues became empty, is held by the caller and passed from UpdateQueuesEmptySince to
 * QueuesDrained.
 */
#include "client/ui/PregenSplash.hpp"

#include <string>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

// The fades are smoothstep, 3t^2 - 2t^3, over their own durations. PregenAlpha at 0.15 of 0.6 s is
// t = 0.25, so 0.1875 - 0.03125 = 0.15625; HudFadeAlpha at 0.1 of 0.4 s is one minus that,
// 0.84375. LogoYFrac moves from 0.32 to 0.5 with smootherstep. Inputs outside the range are
// clamped to the end values.
TEST(PregenSplashTest, CurvesHoldTheirEndsAndMidpoints)
{
    struct Case {
        const char* Curve;
        double (*Fn)(double);
        double T;
        double Expected;
    };
    const Case cases[] = {
        {"PregenAlpha", PregenSplash::PregenAlpha, -1.0, 0.0},
        {"PregenAlpha", PregenSplash::PregenAlpha, 0.3, 0.5},
        {"PregenAlpha", PregenSplash::PregenAlpha, 0.15, 0.15625},
        {"PregenAlpha", PregenSplash::PregenAlpha, 0.6, 1.0},
        {"HudFadeAlpha", PregenSplash::HudFadeAlpha, 0.0, 1.0},
        {"HudFadeAlpha", PregenSplash::HudFadeAlpha, 0.1, 0.84375},
        {"HudFadeAlpha", PregenSplash::HudFadeAlpha, 0.4, 0.0},
        {"LogoYFrac", PregenSplash::LogoYFrac, 0.0, 0.32},
        {"LogoYFrac", PregenSplash::LogoYFrac, 0.45, 0.41},
        {"LogoYFrac", PregenSplash::LogoYFrac, 0.225, 0.32 + 0.18 * 0.103515625},
        {"LogoYFrac", PregenSplash::LogoYFrac, 5.0, 0.5},
        {"RevealAlpha", PregenSplash::RevealAlpha, -0.5, 1.0},
        {"RevealAlpha", PregenSplash::RevealAlpha, 0.25, 0.84375},
        {"RevealAlpha", PregenSplash::RevealAlpha, 1.0, 0.0},
        {"Smoothstep", PregenSplash::Smoothstep, -0.1, 0.0},
        {"Smoothstep", PregenSplash::Smoothstep, 0.25, 0.15625},
        {"Smoothstep", PregenSplash::Smoothstep, 1.5, 1.0},
        {"Smootherstep", PregenSplash::Smootherstep, 0.25, 0.103515625},
        {"Smootherstep", PregenSplash::Smootherstep, 0.5, 0.5},
        {"Smootherstep", PregenSplash::Smootherstep, 2.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.Fn(c.T), c.Expected, 1e-12) << c.Curve << "(" << c.T << ")";
}

TEST(PregenSplashTest, QueuesCountAsDrainedAfterStayingEmptyForAThirdOfASecond)
{
    // The arguments are queue length, current time and the stored start. Any pending work resets
    // the start to -1, the first empty call records the current time, and later empty calls must
    // keep it, or the wait would never end.
    EXPECT_EQ(PregenSplash::UpdateQueuesEmptySince(3, 5.0, 2.0), -1.0);
    EXPECT_EQ(PregenSplash::UpdateQueuesEmptySince(0, 5.0, -1.0), 5.0);
    EXPECT_EQ(PregenSplash::UpdateQueuesEmptySince(0, 5.0, 2.0), 2.0);

    struct Case {
        double Since;
        double Now;
        bool Drained;
    };
    // A start of -1 means not empty, however late it is, while 0.0 is a valid start. The cases
    // place the threshold between 0.3 and 0.35 seconds.
    const Case cases[] = {{-1.0, 0.0, false}, {-1.0, 1e6, false}, {2.0, 2.3, false},
                          {2.0, 2.35, true},  {2.0, 9.0, true},   {0.0, 0.35, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PregenSplash::QueuesDrained(c.Since, c.Now), c.Drained) << c.Since << " " << c.Now;
}

TEST(PregenSplashTest, EtaTextWaitsForFivePercentAndWritesMinutesAndSeconds)
{
    struct Case {
        long long Done;
        long long Total;
        double Elapsed;
        const char* Text;
    };
    // The time left is the remaining work at the average rate so far, rounded up: 50 of 1000 in 2
    // s leaves 950 x 2 / 50 = 38 s. Exactly 5 % is enough for an estimate, as 1 of 20 shows. A
    // total of zero gives the waiting text instead of a division.
    const Case cases[] = {
        {4, 100, 10.0, "CALCULATING ETA"},
        {20, 1000, 2.0, "CALCULATING ETA"}, // 2 % done
        {50, 1000, 2.0, "00:38"},
        {50, 100, 10.0, "00:10"},
        {5, 0, 10.0, "CALCULATING ETA"},
        {50, 100, 0.0, "CALCULATING ETA"}, // no time has passed: no rate yet
        {100, 100, 10.0, "00:00"},
        {40, 280, 10.0, "01:00"}, // 60 s remaining
        {1, 20, 1.0, "00:19"},
        {400, 6400, 400.0, "100:00"}, // minutes are not capped
        {3, 10, 1.0, "00:03"},        // 2.33 s rounds up
    };
    for (const Case& c : cases)
        EXPECT_EQ(PregenSplash::EtaText(c.Done, c.Total, c.Elapsed), c.Text)
            << c.Done << "/" << c.Total << " after " << c.Elapsed;
}

} // namespace
} // namespace Kestrelmoor::Client
