/*
 * Drives a screen fade through scripted clock times and checks its stages: darkening, holding at
 * full black, then clearing. RunFade gives each step to Tick and then reads back the state and the
 * darkness, so the steps of a list build on one another and their times go forward or stand still.
 * The time is passed in as an argument, so no test waits for a real clock.
 */
#include "client/boot/ScreenFade.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

// One tick of a scripted fade: at `Now` with `Ready`, the tick's result, then the state and the
// darkness right after it.
struct FadeStep {
    double Now;
    bool Ready;
    std::int32_t Result;
    std::int32_t State;
    float Alpha;
};

void RunFade(ScreenFade& fade, const std::vector<FadeStep>& steps)
{
    for (const FadeStep& s : steps) {
        SCOPED_TRACE(s.Now);
        // Tick comes first because it moves the fade on; the two reads after it then see the new
        // state at the same time.
        EXPECT_EQ(fade.Tick(s.Now, s.Ready), s.Result);
        EXPECT_EQ(fade.CurrentState(), s.State);
        EXPECT_NEAR(fade.Alpha(s.Now), s.Alpha, 1e-5f);
    }
}

using F = ScreenFade;

TEST(ScreenFadeTest, CycleOutHoldUntilReadyIn)
{
    ScreenFade fade;
    EXPECT_FALSE(fade.Active());
    EXPECT_EQ(fade.Tick(0.0, true), F::Nothing);
    // Out takes 0.5 s and in takes 0.75 s. Ready at 10.25 changes nothing while the screen
    // darkens; at 15.1 it ends the hold, so 15.475 is 0.375 / 0.75, half clear.
    fade.BeginOut(10.0, 0.5f, 0.75f, 12.0);
    EXPECT_TRUE(fade.Active());
    RunFade(fade, {
                      {10.25, true, F::Nothing, F::FadingOut, 0.5f},
                      {10.5, false, F::ReachedBlack, F::HoldingBlack, 1.0f},
                      {15.0, false, F::Nothing, F::HoldingBlack, 1.0f},
                      {15.1, true, F::Nothing, F::FadingIn, 1.0f}, // ready ends the hold at this tick
                      {15.475, false, F::Nothing, F::FadingIn, 0.5f},
                      {15.84, false, F::Nothing, F::FadingIn, 0.01333f},
                      {15.86, false, F::FadeFinished, F::Idle, 0.0f},
                      {16.0, true, F::Nothing, F::Idle, 0.0f},
                  });
    EXPECT_FALSE(fade.Active());
}

TEST(ScreenFadeTest, HoldEndsAtTheLimitWithoutReady)
{
    ScreenFade fade;
    // The hold limit counts from black, not from this call: 0.5 + 25 = 25.5.
    fade.BeginOut(0.0, 0.5f, 0.8f, 25.0);
    RunFade(fade, {
                      {0.5, false, F::ReachedBlack, F::HoldingBlack, 1.0f},
                      {25.49, false, F::Nothing, F::HoldingBlack, 1.0f},
                      {25.5, false, F::Nothing, F::FadingIn, 1.0f},
                      {26.29, false, F::Nothing, F::FadingIn, 0.0125f},
                      {26.31, false, F::FadeFinished, F::Idle, 0.0f},
                  });
    // No hold limit: the hold lasts one tick.
    fade.BeginOut(30.0, 0.5f, 0.8f, -3.0);
    RunFade(fade, {
                      {30.5, false, F::ReachedBlack, F::HoldingBlack, 1.0f},
                      {30.5, false, F::Nothing, F::FadingIn, 1.0f},
                  });
}

TEST(ScreenFadeTest, BeginOutDuringAFadeInGoesOnFromThePresentDarkness)
{
    ScreenFade fade;
    fade.BeginOut(0.0, 0.5f, 0.8f, 0.0);
    RunFade(fade, {
                      {0.5, false, F::ReachedBlack, F::HoldingBlack, 1.0f},
                      {0.6, true, F::Nothing, F::FadingIn, 1.0f},
                  });
    EXPECT_NEAR(fade.Alpha(1.0), 0.5f, 1e-5f);
    // The fade in began at 0.6, so at 1.0 it is 0.4 / 0.8, half done. Starting from half dark
    // leaves 0.5 * 0.4 = 0.2 s to black.
    fade.BeginOut(1.0, 0.4f, 0.7f, 12.0);
    EXPECT_NEAR(fade.Alpha(1.0), 0.5f, 1e-5f);
    RunFade(fade, {
                      {1.19, false, F::Nothing, F::FadingOut, 0.975f},
                      {1.2 + 1e-6, false, F::ReachedBlack, F::HoldingBlack, 1.0f}, // black 0.2 s later
                  });
}

TEST(ScreenFadeTest, DurationsBelowOneHundredthAreRaised)
{
    ScreenFade fade;
    // Both durations become 0.01 s, so half darkness comes at 0.005.
    fade.BeginOut(0.0, 0.0f, -1.0f, 0.0);
    EXPECT_NEAR(fade.Alpha(0.005), 0.5f, 1e-4f);
    RunFade(fade, {
                      {0.01, false, F::ReachedBlack, F::HoldingBlack, 1.0f},
                      {0.01, false, F::Nothing, F::FadingIn, 1.0f},
                      {0.015, false, F::Nothing, F::FadingIn, 0.5f},
                      {0.02, false, F::FadeFinished, F::Idle, 0.0f},
                  });
}

} // namespace
} // namespace Kestrelmoor::Client
