/*
 * Feeds FastTravelGate scripted ride conditions, one fixed step at a time, and checks the exact
 * steps at which it turns on and off. Each trace is a list of phases that Replay runs through a
 * fresh gate, collecting only the changes of state. Because the gate keeps timers and a sticky
 * flag between updates, the order and length of the phases matter as much as their inputs. The
 * remaining tests check the predictive thresholds and the timers directly.
 */
#include "client/world/FastTravelGate.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::World {
namespace {

// The inputs of one fixed step; the defaults are a calm ride with streaming keeping up.
struct StepInputs {
    bool Riding = true;
    float Speed = 0.0f;
    std::int32_t Backlog = 0;
    double FrameMs = 16.0;
    double DequeueRate = 0.0;
    double CompletionRate = 0.0;
    double ReadLatencyMs = 5.0;
    bool Predictable = false;
    double ColdFraction = 0.0;
    // Negative means no docking is ahead; 0 already counts as one that is due.
    double DockIn = -1.0;
};

// A stretch of a recorded ride: the same inputs for a number of fixed steps.
struct Phase {
    int Steps;
    StepInputs Inputs;
};

// A step number (from 1) at which the gate switched, and to what.
using Switch = std::pair<int, bool>;

struct Trace {
    std::string Name;
    std::vector<Phase> Phases;
    std::vector<Switch> Expected;
};

// The shell's fixed step: single-precision 1/60 s.
constexpr double Dt = static_cast<double>(1.0f / 60.0f);

// The step number runs on across phases, and the gate is taken to start disengaged, so a trace
// that never turns on yields an empty list.
std::vector<Switch> Replay(const Trace& trace)
{
    FastTravelGate gate;
    std::vector<Switch> switches;
    bool engaged = false;
    int step = 0;
    for (const Phase& phase : trace.Phases)
        for (int i = 0; i < phase.Steps; ++i) {
            ++step;
            const StepInputs& in = phase.Inputs;
            const bool now =
                gate.Update(Dt, in.Riding, in.Speed, in.Backlog, in.FrameMs, in.DequeueRate, in.CompletionRate,
                            in.ReadLatencyMs, in.Predictable, in.ColdFraction, in.DockIn);
            // The returned state and the stored one must agree after every update.
            EXPECT_EQ(now, gate.Engaged());
            if (now != engaged)
                switches.emplace_back(step, now);
            engaged = now;
        }
    return switches;
}

StepInputs Inputs(float speed, std::int32_t backlog)
{
    StepInputs in;
    in.Speed = speed;
    in.Backlog = backlog;
    return in;
}

TEST(FastTravelGateTest, RecordedRidesSwitchAtTheExpectedSteps)
{
    // Speed, backlog and frame time would all favour turning on; only the missing vehicle keeps
    // the gate off.
    StepInputs walking = Inputs(200.0f, 10);
    walking.Riding = false;
    walking.FrameMs = 50.0;

    StepInputs docking = Inputs(80.0f, 5);
    docking.DockIn = 20.0;

    // Sits exactly on both entry limits, speed 130 and cold fraction 0.5. The two variants below
    // each fall just short of one of them.
    StepInputs predictable = Inputs(130.0f, 0);
    predictable.Predictable = true;
    predictable.ColdFraction = 0.5;
    StepInputs predictableWarm = predictable;
    predictableWarm.ColdFraction = 0.49;
    StepInputs predictableSlow = predictable;
    predictableSlow.Speed = 129.0f;

    // A completion rate of 14.9 is just under half the dequeue rate of 30, whereas the fed
    // variant's 15.0 is exactly half.
    StepInputs starved = Inputs(80.0f, 0);
    starved.DequeueRate = 30.0;
    starved.CompletionRate = 14.9;
    StepInputs fed = starved;
    fed.CompletionRate = 15.0;

    StepInputs slowReads = Inputs(65.0f, 0);
    slowReads.ReadLatencyMs = 80.0;

    // A backlog of 1 is enough to make slow frames a passing reason, which ends once the backlog
    // clears. With no backlog the same 40 ms frames are a sticky one.
    StepInputs slowFramesSmallBacklog = Inputs(70.0f, 1);
    slowFramesSmallBacklog.FrameMs = 40.0;
    StepInputs slowFramesOnly = Inputs(70.0f, 0);
    slowFramesOnly.FrameMs = 40.0;
    StepInputs framesAt33 = slowFramesOnly;
    framesAt33.FrameMs = 33.0;

    StepInputs dockSoon = Inputs(100.0f, 0);
    dockSoon.DockIn = 26.0;
    StepInputs dockLater = dockSoon;
    dockLater.DockIn = 26.5;

    // Entry takes 60 steps and exit 120. The single-precision step is slightly longer than 1/60 s,
    // so 60 of them do reach 1 s. In the second trace the first 30 steps are too slow to count,
    // steps 31..90 fill the entry second, and the slow phase from step 151 ends the ride mode at
    // 270. A sticky entry ignores a cleared backlog: the predictive trace stays on through 400
    // steps at speed 100 and needs 120 slow ones, 462..581, to turn off.
    const std::vector<Trace> traces{
        {"not riding keeps it off whatever else", {{300, walking}}, {}},
        {"backlog of 3 at speed 60 turns on after 1 s, speed 30 turns off after 2 s",
         {{30, Inputs(59.0f, 3)}, {120, Inputs(60.0f, 3)}, {150, Inputs(30.0f, 3)}},
         {{90, true}, {270, false}}},
        {"a backlog of 2 is no demand", {{300, Inputs(90.0f, 2)}}, {}},
        {"an interrupted entry starts its timer again",
         {{59, Inputs(70.0f, 4)}, {1, Inputs(70.0f, 0)}, {60, Inputs(70.0f, 4)}},
         {{120, true}}},
        {"a passing reason ends once streaming catches up, even at speed",
         {{60, Inputs(70.0f, 3)}, {10, Inputs(70.0f, 1)}, {130, Inputs(70.0f, 0)}},
         {{60, true}, {190, false}}},
        {"a docking within 26 s blocks entry and ends it at once",
         {{200, docking}, {60, Inputs(80.0f, 5)}, {5, Inputs(80.0f, 5)}, {1, docking}},
         {{260, true}, {266, false}}},
        {"docking at exactly 26 s counts, 26.5 s does not",
         {{60, Inputs(80.0f, 5)}, {1, dockLater}, {1, dockSoon}},
         {{60, true}, {62, false}}},
        {"a predictable fast ride into cold country turns on at once and stays while fast",
         {{30, predictableWarm},
          {30, predictableSlow},
          {1, predictable},
          {400, Inputs(100.0f, 0)},
          {120, Inputs(30.0f, 0)}},
         {{61, true}, {581, false}}},
        {"starved meshers are sticky until the ride slows",
         {{60, starved}, {300, fed}, {120, Inputs(25.0f, 0)}},
         {{60, true}, {480, false}}},
        {"slow reads are sticky, and leaving the vehicle ends it at once",
         {{60, slowReads}, {100, Inputs(65.0f, 0)}, {1, walking}},
         {{60, true}, {161, false}}},
        {"slow frames with a small backlog are a passing reason",
         {{60, slowFramesSmallBacklog}, {120, Inputs(70.0f, 0)}},
         {{60, true}, {180, false}}},
        {"slow frames alone are sticky; 33 ms frames are not slow",
         {{60, slowFramesOnly}, {300, Inputs(70.0f, 0)}, {1, walking}, {300, framesAt33}},
         {{60, true}, {361, false}}},
    };
    for (const Trace& trace : traces)
        EXPECT_EQ(Replay(trace), trace.Expected) << trace.Name;
}

TEST(FastTravelGateTest, PredictiveConditions)
{
    // Both entry limits are inclusive, and a ride that is not predictable is refused at any speed.
    EXPECT_TRUE(FastTravelGate::PredictiveEntryDue(true, 130.0f, 0.5));
    EXPECT_FALSE(FastTravelGate::PredictiveEntryDue(false, 500.0f, 1.0));
    EXPECT_FALSE(FastTravelGate::PredictiveEntryDue(true, 129.9f, 1.0));
    EXPECT_FALSE(FastTravelGate::PredictiveEntryDue(true, 130.0f, 0.4999));
    // The exit window is closed at both ends, from 0 to 26 s.
    EXPECT_TRUE(FastTravelGate::PredictiveExitDue(0.0));
    EXPECT_TRUE(FastTravelGate::PredictiveExitDue(26.0));
    EXPECT_FALSE(FastTravelGate::PredictiveExitDue(-0.001));
    EXPECT_FALSE(FastTravelGate::PredictiveExitDue(26.001));
}

TEST(FastTravelGateTest, TimersResetOnEveryChange)
{
    FastTravelGate gate;
    for (int i = 0; i < 30; ++i)
        gate.Update(Dt, true, 70.0f, 3, 16.0, 0.0, 0.0, 5.0, false, 0.0, -1.0);
    // Thirty steps make half of the entry second, so the gate is still off and the timer shows the
    // progress.
    EXPECT_NEAR(gate.EnterTimer(), 0.5, 1e-6);
    // One step off the vehicle discards that progress instead of pausing it.
    gate.Update(Dt, false, 70.0f, 3, 16.0, 0.0, 0.0, 5.0, false, 0.0, -1.0);
    EXPECT_EQ(gate.EnterTimer(), 0.0);
    // Predictive entry needs no waiting time, so a single step engages the gate and leaves the
    // entry timer at 0.
    EXPECT_TRUE(gate.Update(Dt, true, 140.0f, 0, 16.0, 0.0, 0.0, 5.0, true, 1.0, -1.0));
    EXPECT_TRUE(gate.Sticky());
    EXPECT_EQ(gate.EnterTimer(), 0.0);
    // The ride is still predictable and the country cold, but at speed 10 the exit timer starts at
    // once and holds exactly one step.
    gate.Update(Dt, true, 10.0f, 0, 16.0, 0.0, 0.0, 5.0, true, 1.0, -1.0);
    EXPECT_NEAR(gate.ExitTimer(), Dt, 1e-12);
}

} // namespace
} // namespace Kestrelmoor::Client::World
