/*
 * Turns the caller's seconds into a server tick as now * 240 plus an offset, and keeps that offset
 * in line with the beacons. OnBeacon sets the target offset and raises the ceiling, Advance moves
 * the main and the follower offset towards the target, and TicksNow reads the main one, capped at
 * the ceiling. Until Anchor or a first beacon has synced the clock, Advance and StartSweep do
 * nothing.
 */
#include "client/scene/TransitClock.hpp"

#include <algorithm>
#include <cmath>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Scene {

void TransitClock::Anchor(std::int64_t serverTick, double now)
{
    m_sweep.reset();
    m_lastBeaconTick = serverTick;
    // Tick 1000 at 2 s gives 1000 - 480 = 520, so at 3 s the clock reads 720 + 520 = 1240.
    const double offset = static_cast<double>(serverTick) - now * TicksPerSecond;
    m_offsetTicks = m_followOffsetTicks = m_targetOffsetTicks = offset;
    m_lastAdvanceSeconds = now;
    m_advanceStarted = true;
    m_ceilingTick = static_cast<double>(serverTick) + CeilingAheadTicks;
    m_lastBeaconSeconds = now;
    m_isSynced = true;
    m_hasBeacon = true;
}

std::int64_t TransitClock::OnBeacon(std::int32_t lowTick, double now)
{
    const std::int64_t previous = m_lastBeaconTick;
    std::int64_t t = 0;
    if (!m_isSynced) {
        t = static_cast<std::int64_t>(static_cast<std::uint32_t>(lowTick));
    } else {
        // The 64-bit tick nearest the previous beacon: the 32-bit difference, taken as signed.
        const auto delta =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(lowTick) - static_cast<std::uint32_t>(previous));
        // With previous 0x1FFFFFFFF, low bits 5 give a difference of 6 and t = 0x200000005, across
        // the wrap; low bits 0xFFFFFFFD give -2, a late beacon.
        t = Core::WrappingAdd(previous, delta);
    }
    m_lastBeaconTick = t;
    const double beacon = static_cast<double>(t);
    // A late or repeated beacon still moves the target offset, but neither raises the ceiling nor
    // restarts the stall time.
    if (!m_isSynced || t > previous) {
        m_ceilingTick = m_isSynced ? std::max(m_ceilingTick, beacon + CeilingAheadTicks) : beacon + CeilingAheadTicks;
        m_lastBeaconSeconds = now;
        m_hasBeacon = true;
    }
    m_targetOffsetTicks = beacon - now * TicksPerSecond;
    // Up to 2400 ticks (10 s) ahead, or any distance behind, only the target changes and Advance
    // closes the gap.
    if (m_isSynced && m_targetOffsetTicks <= m_offsetTicks + SnapTicks) {
        // Far behind: recorded, but the clock never jumps back.
        if (m_targetOffsetTicks < m_offsetTicks - SnapTicks)
            m_behindTicks = m_targetOffsetTicks - m_offsetTicks;
        return t;
    }
    if (m_isSynced)
        m_snapCorrection = m_targetOffsetTicks - m_offsetTicks;
    m_offsetTicks = m_followOffsetTicks = m_targetOffsetTicks;
    if (!m_advanceStarted) {
        m_lastAdvanceSeconds = now;
        m_advanceStarted = true;
    }
    m_isSynced = true;
    return t;
}

void TransitClock::Advance(double now)
{
    if (!m_isSynced)
        return;
    if (!m_advanceStarted) {
        m_lastAdvanceSeconds = now;
        m_advanceStarted = true;
        return;
    }
    const double dt = now - m_lastAdvanceSeconds;
    // Negated so that a NaN step returns as well.
    if (!(dt > 0.0))
        return;
    m_lastAdvanceSeconds = now;

    // First-order approach with a time constant of 0.2 s, at most 60 ticks per second of
    // correction, at least 7.2, a quarter of the error per second in between.
    const double err = m_targetOffsetTicks - m_offsetTicks;
    // An error of 100 ticks allows 25 ticks per second; over 1/60 s that is 0.42, while the
    // exponential term asks for about 8, so the limit decides.
    const double limit = std::min(60.0, std::max(std::abs(err) * 0.25, 7.2)) * dt;
    m_offsetTicks += std::clamp((1.0 - std::exp(-dt / 0.2)) * err, -limit, limit);
    // The follower is faster and never reads backwards.
    const double step2 = (1.0 - std::exp(-dt / 0.15)) * (m_targetOffsetTicks - m_followOffsetTicks);
    // Losing at most 216 of the 240 ticks that a second adds leaves 24 of forward motion.
    m_followOffsetTicks += std::max(step2, -216.0 * dt);

    // The offsets themselves are cut, not just the reading; otherwise they would run on unseen
    // during a stall and the clock would jump once a beacon raised the ceiling.
    const double ceiling = m_ceilingTick - now * TicksPerSecond;
    m_offsetTicks = std::min(m_offsetTicks, ceiling);
    m_followOffsetTicks = std::min(m_followOffsetTicks, ceiling);

    if (m_sweep) {
        // The sweep only pushes the reading forward; the server's beacons then confirm it.
        const double since = now - m_sweepStartSeconds;
        const double planned = m_sweep->PlannedTickAt(since);
        m_offsetTicks = std::max(m_offsetTicks, planned - now * TicksPerSecond);
        // Without this TicksNow would hold the swept reading at the old ceiling.
        m_ceilingTick = std::max(m_ceilingTick, planned + CeilingAheadTicks);
        if (since >= m_sweep->DurationSeconds())
            m_sweep.reset();
    }
}

double TransitClock::TicksNow(double now)
{
    // Kept for StalledSeconds, which takes no time of its own and measures up to the query that
    // set m_stalled.
    m_lastQuerySeconds = now;
    const double reading = now * TicksPerSecond + m_offsetTicks;
    m_stalled = m_ceilingTick <= reading;
    return m_stalled ? m_ceilingTick : reading;
}

double TransitClock::ObserveStep(double now)
{
    const double v = TicksNow(now);
    double step = 0.0;
    if (m_observed) {
        step = v - m_lastObservedTick;
        if (step < 0.0) {
            ++m_backwardSteps;
            m_minBackwardStep = std::min(m_minBackwardStep, step);
        }
    }
    m_lastObservedTick = v;
    m_observed = true;

    const double w = std::min(m_ceilingTick, now * TicksPerSecond + m_followOffsetTicks);
    if (m_followObserved) {
        const double followStep = w - m_lastFollowTick;
        if (followStep < 0.0) {
            ++m_followBackwardSteps;
            m_followMinBackwardStep = std::min(m_followMinBackwardStep, followStep);
        }
    }
    m_lastFollowTick = w;
    m_followObserved = true;
    return step;
}

bool TransitClock::StartSweep(const Simulation::TimeSweepPlan& plan, double now)
{
    if (!m_isSynced)
        return false;
    m_sweep = plan;
    m_sweepStartSeconds = now;
    return true;
}

double TransitClock::TakeSnapCorrection()
{
    const double snap = m_snapCorrection;
    m_snapCorrection = 0.0;
    return snap;
}

std::int64_t TransitClock::ToTick(double ticks)
{
    return Core::SaturatingFloor<std::int64_t>(ticks);
}

double TransitClock::StalledSeconds() const
{
    if (!m_isSynced || !m_hasBeacon || !m_stalled)
        return 0.0;
    return std::max(0.0, m_lastQuerySeconds - m_lastBeaconSeconds);
}

} // namespace Kestrelmoor::Client::Scene
