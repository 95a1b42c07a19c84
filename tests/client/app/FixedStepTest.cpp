#include "client/app/FixedStep.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ClientOptions.hpp"
#include "client/app/FrameProfiler.hpp"
#include "client/app/MainThreadWatchdog.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/WorldBoot.hpp"
#include "client/app/WorldConstruction.hpp"

namespace Kestrelmoor::Client {
namespace {

// The update loop before any world: the steps only take their time (no client to poll).
struct FixedStepFixture {
    ClientOptions Options;
    AppClock Clock;
    double NowMs = 0.0;
    std::vector<std::string> Lines;
    FrameProfiler Profiler{true, [this] { return NowMs; }, [this](std::string_view text) { Lines.emplace_back(text); }};
    MainThreadWatchdog Watchdog{[] { return std::int64_t{0}; }, [](std::string_view) {}};
    AppState State;
    ToastQueue Toasts;
    AppEnvironment Environment;
    WorldConstruction Construction{Options, State};
    WorldBoot Boot{Options, Clock, Environment, State, Toasts, Construction};
    FixedStep Step{Options, Clock, Watchdog, Profiler, State, Construction, Boot, {}};
};

TEST(FixedStepTest, RunsWholeStepsOfTheSinglePrecisionSixtiethAndDropsTimeBeyondAQuarterSecond)
{
    EXPECT_EQ(FixedStep::StepSeconds, 0.01666666753590107);

    struct Case {
        std::vector<double> Frames; // elapsed seconds, one Advance each
        std::vector<std::int32_t> Steps;
    };
    const std::vector<Case> cases = {
        // A one-second frame runs 14 steps, and what is left is just below one step.
        {{1.0}, {14}},
        {{0.25}, {14}},
        // Short frames carry their remainder into the next.
        {{0.01, 0.01, 0.01, 0.01}, {0, 1, 0, 1}},
        {{FixedStep::StepSeconds}, {1}},
        {{0.0, -0.0}, {0, 0}},
        // After a long frame the accumulator is capped again, never above a quarter second.
        {{1.0, 1.0}, {14, 14}},
    };
    for (const Case& c : cases) {
        FixedStepFixture f;
        std::vector<std::int32_t> steps;
        for (double elapsed : c.Frames) {
            steps.push_back(f.Step.Advance(elapsed));
            EXPECT_GE(f.Step.Accumulator(), 0.0);
            EXPECT_LT(f.Step.Accumulator(), FixedStep::StepSeconds);
        }
        EXPECT_EQ(steps, c.Steps) << ::testing::PrintToString(c.Frames);
    }

    FixedStepFixture f;
    f.Step.Advance(1.0);
    EXPECT_NEAR(f.Step.Accumulator(), 0.25 - 14 * FixedStep::StepSeconds, 1e-12);
    EXPECT_GT(f.Step.Accumulator(), 0.0166666);
}

TEST(FixedStepTest, EachStepTakesTheApplicationClockAsItsStepTime)
{
    FixedStepFixture f;
    EXPECT_EQ(f.Step.StepTime(), 0.0);
    const double before = f.Clock.Seconds();
    f.Step.Advance(0.05);
    const double after = f.Clock.Seconds();
    EXPECT_GE(f.Step.StepTime(), before);
    EXPECT_LE(f.Step.StepTime(), after);

    // No whole step, no new step time.
    const double last = f.Step.StepTime();
    f.Step.Advance(0.0);
    EXPECT_EQ(f.Step.StepTime(), last);
}

TEST(FixedStepTest, TheUpdateCallbackSendsItsHeartbeatAndFillsTheUpdateSection)
{
    FixedStepFixture f;
    EXPECT_STREQ(f.Watchdog.CurrentPhase(), "boot");
    f.Step.OnUpdate(0.02);
    EXPECT_STREQ(f.Watchdog.CurrentPhase(), "update");
    EXPECT_EQ(f.Step.Accumulator(), 0.02 - FixedStep::StepSeconds);

    // The section ends with the callback: a report shows one update sample.
    f.Profiler.BeginFrame();
    f.NowMs = 5000.0;
    f.Profiler.EndFrame();
    ASSERT_FALSE(f.Lines.empty());
    EXPECT_EQ(f.Lines.back(), "  update     mean 0.00ms  p50 0.00ms  p95 0.00ms  p99 0.00ms  max 0.00ms");
}

} // namespace
} // namespace Kestrelmoor::Client
