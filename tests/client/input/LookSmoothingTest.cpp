/*
 * Checks the path of a look movement from raw input to the shown angles. Prefilter removes
 * single-event spikes with a median of three, IntegrateInput adds a delta to the target angles,
 * and Advance moves the displayed angles toward them over time with SmoothDamp. Reset sets target
 * and displayed angles together and clears the motion state, so each scenario starts with it.
 */
#include "client/input/LookSmoothing.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

TEST(LookSmoothingTest, MedianOfThree)
{
    struct Case {
        float A, B, C, Median;
    };
    const Case cases[] = {
        {1, 100, 2, 2}, {1, 2, 3, 2}, {3, 2, 1, 2}, {2, 3, 1, 2}, {100, 1, 2, 2}, {5, 5, -1, 5}, {-4, -4, -4, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookSmoothing::Median3(c.A, c.B, c.C), c.Median) << c.A << " " << c.B << " " << c.C;
}

TEST(LookSmoothingTest, PrefilterRemovesAOneEventSpike)
{
    LookSmoothing look;
    look.Reset(0.0f, 0.0f);
    EXPECT_EQ(look.Prefilter({1.0f, -1.0f}), glm::vec2(1.0f, -1.0f)); // primes, passes unchanged
    EXPECT_TRUE(look.Primed);
    // The median is taken per axis: x holds 100 back here, and in the next call the median of 1,
    // 100 and 2 is 2.
    EXPECT_EQ(look.Prefilter({100.0f, -1.0f}), glm::vec2(1.0f, -1.0f)); // the spike is held back
    EXPECT_EQ(look.Prefilter({2.0f, -1.0f}), glm::vec2(2.0f, -1.0f));   // and never comes through
    EXPECT_EQ(look.Prefilter({2.0f, -1.0f}), glm::vec2(2.0f, -1.0f));
    EXPECT_EQ(look.PreviousDelta, glm::vec2(2.0f, -1.0f));
}

TEST(LookSmoothingTest, TargetPitchIsClampedAndYawIsNotWrapped)
{
    LookSmoothing look;
    look.Reset(0.5f, 0.2f);
    // The returned delta is not clamped, only the stored target: 0.2 + 10 stops at 1.5, and 0.2 -
    // 10 stops at -1.35 below, so the limits are not symmetric.
    EXPECT_EQ(look.IntegrateInput({0.0f, 10.0f}), glm::vec2(0.0f, 10.0f));
    EXPECT_EQ(look.TargetPitch, 1.5f);
    look.Reset(0.5f, 0.2f);
    look.IntegrateInput({0.0f, -10.0f});
    EXPECT_EQ(look.TargetPitch, -1.35f);

    look.Reset(0.0f, 0.0f);
    // Ten radians is more than a full turn, and the sum must stay 10.
    for (int i = 0; i < 10; ++i)
        look.IntegrateInput({1.0f, 0.0f});
    EXPECT_FLOAT_EQ(look.TargetYaw, 10.0f);
    EXPECT_EQ(look.DisplayedYaw, 0.0f); // only Advance moves what is shown
}

TEST(LookSmoothingTest, SmoothDampStepAndNoOvershoot)
{
    // SmoothDamp updates the velocity through this reference, so it has to be kept between steps.
    // The expected values fit a critically damped spring with rate 2 / 0.15 = 13.33: the decay
    // over one step is about 0.80096, and 1 - 1.2222 * 0.80096 is about 0.02105.
    float velocity = 0.0f;
    // One 1/60 s step from 0 toward 1 with the 0.15 s smooth time.
    EXPECT_NEAR(LookSmoothing::SmoothDamp(0.0f, 1.0f, velocity, 0.15f, 1.0f / 60.0f), 0.0210512f, 1e-6f);
    EXPECT_NEAR(velocity, 2.373209f, 1e-5f);

    // A zero or negative time step must return the current value and leave the velocity as it was.
    velocity = 3.0f;
    EXPECT_EQ(LookSmoothing::SmoothDamp(0.25f, 1.0f, velocity, 0.15f, 0.0f), 0.25f);
    EXPECT_EQ(LookSmoothing::SmoothDamp(0.25f, 1.0f, velocity, 0.15f, -1.0f), 0.25f);
    EXPECT_EQ(velocity, 3.0f);

    struct Case {
        float From, To, Velocity;
        bool Overshoots; // the step would pass the target: it lands there and stops
    };
    // A speed of 40 covers up to 40 / 60 = 0.67 in one step, so those two cases arrive within a
    // few steps.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, false}, {1.0f, -2.0f, 0.0f, false}, {0.0f, 1.0f, 40.0f, true}, {0.0f, -1.0f, -40.0f, true}};
    for (const Case& c : cases) {
        float value = c.From;
        float v = c.Velocity;
        int reachedAt = -1;
        for (int i = 0; i < 600; ++i) {
            value = LookSmoothing::SmoothDamp(value, c.To, v, 0.15f, 1.0f / 60.0f);
            if (c.To > c.From) {
                ASSERT_LE(value, c.To) << "step " << i;
            } else {
                ASSERT_GE(value, c.To) << "step " << i;
            }
            // Exact comparison works because a step that would pass the target returns the target
            // itself.
            if (reachedAt < 0 && value == c.To) {
                reachedAt = i;
                // The velocity must be zeroed on landing, or the next step would carry the value
                // past the target.
                if (c.Overshoots) {
                    EXPECT_EQ(v, 0.0f) << c.From << " to " << c.To;
                }
            }
            if (reachedAt >= 0) {
                ASSERT_EQ(value, c.To) << "left the target at step " << i;
            }
        }
        // From rest the follow closes in from one side to within rounding; a step that would pass
        // the target lands on it at once.
        EXPECT_NEAR(value, c.To, 1e-6f) << c.From << " to " << c.To;
        if (c.Overshoots) {
            EXPECT_GE(reachedAt, 0) << c.From << " to " << c.To;
            EXPECT_LE(reachedAt, 3) << c.From << " to " << c.To;
        }
    }
}

TEST(LookSmoothingTest, AdvanceFollowsTheTargetAndResetStops)
{
    LookSmoothing look;
    look.Reset(1.0f, 0.1f);
    look.IntegrateInput({0.5f, 0.2f});
    // Six hundred steps are ten seconds, long enough for 0.15 s smoothing to settle on 1 + 0.5 and
    // 0.1 + 0.2.
    for (int i = 0; i < 600; ++i)
        look.Advance(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(look.DisplayedYaw, 1.5f);
    EXPECT_FLOAT_EQ(look.DisplayedPitch, 0.3f);

    // Gives the follow some speed first, so that Reset has a velocity to clear.
    look.IntegrateInput({1.0f, 0.0f});
    look.Advance(1.0f / 60.0f);
    EXPECT_GT(look.YawVelocity, 0.0f);
    look.Reset(-2.0f, 0.4f);
    EXPECT_EQ(look.DisplayedYaw, -2.0f);
    EXPECT_EQ(look.TargetYaw, -2.0f);
    EXPECT_EQ(look.DisplayedPitch, 0.4f);
    EXPECT_EQ(look.TargetPitch, 0.4f);
    EXPECT_EQ(look.YawVelocity, 0.0f);
    EXPECT_EQ(look.PitchVelocity, 0.0f);
    EXPECT_FALSE(look.Primed);
    EXPECT_EQ(look.PreviousDelta, glm::vec2(0.0f));
    EXPECT_EQ(look.DeltaBeforePrevious, glm::vec2(0.0f));
}

} // namespace
} // namespace Kestrelmoor::Client
