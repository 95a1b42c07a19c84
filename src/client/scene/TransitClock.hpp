#pragma once

#include <cstdint>
#include <optional>

#include "simulation/TimeSweepPlan.hpp"

namespace Kestrelmoor::Client::Scene {

// The client's estimate of the server's simulation tick (240 per second), from which predicted
// trains, loop vehicles, lifts and NPCs are sampled. Anchored when the player joins, it follows
// the ticks the server stamps on its actor snapshots (beacons), never reads more than 1.5 s past
// the last beacon (so predicted vehicles freeze rather than run ahead of a stalled server), slews
// smoothly instead of jumping, never steps backwards, and plays server-announced jumps of the world
// clock as a smooth sweep. Every call passes the shell's monotonic time in seconds. Main thread.
class TransitClock {
public:
    static constexpr double TicksPerSecond = 240.0;
    // How far past the latest beacon the clock may read.
    static constexpr double CeilingAheadTicks = 360.0;
    // A beacon further ahead than this snaps the clock; one further behind is only recorded.
    static constexpr double SnapTicks = 2400.0;

    // Starts (or restarts) the clock at the server tick.
    void Anchor(std::int64_t serverTick, double now);
    // Takes in the low 32 bits of a snapshot's server tick; returns the tick widened to 64 bits
    // (the one nearest the previous beacon), under which the snapshot is filed.
    std::int64_t OnBeacon(std::int32_t lowTick, double now);
    // Slews the offsets towards the latest beacon; every fixed step and every frame.
    void Advance(double now);
    // The current reading (a tick, fractional); sets Stalled.
    double TicksNow(double now);
    // The reading minus the previous observed one (0 the first time); counts backward steps of
    // the reading and of the faster follower.
    double ObserveStep(double now);

    // The shell's rule for a plausible time-change message: the sweep starts at `now`, and only
    // while the clock is synced. Returns whether it was taken.
    bool StartSweep(const Simulation::TimeSweepPlan& plan, double now);

    // The correction of the last snap in ticks, read and reset to 0 (by the clock log).
    double TakeSnapCorrection();

    // A reading as an integer tick: floored, saturating at the 64-bit range (NaN gives 0).
    static std::int64_t ToTick(double ticks);

    bool IsSynced() const { return m_isSynced; }
    bool HasBeacon() const { return m_hasBeacon; }
    bool Stalled() const { return m_stalled; }
    // Seconds held at the ceiling since the last newer beacon; 0 while running freely or unsynced.
    double StalledSeconds() const;
    double OffsetTicks() const { return m_offsetTicks; }
    double FollowOffsetTicks() const { return m_followOffsetTicks; }
    double TargetOffsetTicks() const { return m_targetOffsetTicks; }
    double CeilingTick() const { return m_ceilingTick; }
    std::int64_t LastBeaconTick() const { return m_lastBeaconTick; }
    double LastBeaconSeconds() const { return m_lastBeaconSeconds; }
    double BehindTicks() const { return m_behindTicks; }
    const std::optional<Simulation::TimeSweepPlan>& Sweep() const { return m_sweep; }
    double SweepStartSeconds() const { return m_sweepStartSeconds; }
    std::int32_t BackwardSteps() const { return m_backwardSteps; }
    double MinBackwardStep() const { return m_minBackwardStep; }
    std::int32_t FollowBackwardSteps() const { return m_followBackwardSteps; }
    double FollowMinBackwardStep() const { return m_followMinBackwardStep; }

private:
    std::optional<Simulation::TimeSweepPlan> m_sweep;
    double m_offsetTicks = 0.0;
    double m_followOffsetTicks = 0.0;
    double m_targetOffsetTicks = 0.0;
    double m_lastAdvanceSeconds = 0.0;
    double m_sweepStartSeconds = 0.0;
    std::int64_t m_lastBeaconTick = 0;
    double m_ceilingTick = 0.0;
    double m_lastBeaconSeconds = 0.0;
    double m_lastQuerySeconds = 0.0;
    double m_lastObservedTick = 0.0;
    double m_lastFollowTick = 0.0;
    std::int32_t m_backwardSteps = 0;
    std::int32_t m_followBackwardSteps = 0;
    double m_minBackwardStep = 0.0;
    double m_followMinBackwardStep = 0.0;
    double m_behindTicks = 0.0;
    double m_snapCorrection = 0.0;
    bool m_advanceStarted = false;
    bool m_isSynced = false;
    bool m_hasBeacon = false;
    bool m_stalled = false;
    bool m_observed = false;
    bool m_followObserved = false;
};

} // namespace Kestrelmoor::Client::Scene
