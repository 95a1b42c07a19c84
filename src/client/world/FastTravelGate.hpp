#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::World {

// Decides when a ride outruns chunk generation, so that the shell suspends 3-D streaming and shows
// the map instead, and when to come back. Entry needs its condition to hold for 1 s, exit for 2 s;
// a predictable fast ride into cold country engages at once, and a predicted docking within 26 s
// disengages at once.
class FastTravelGate {
public:
    static constexpr double EnterSeconds = 1.0;
    static constexpr double ExitSeconds = 2.0;

    // One fixed step. dt in seconds; speed in voxels per second; backlog = chunks the loading gate
    // still waits for; frame time and read latency in milliseconds; dequeue and completion rates
    // of the chunk meshers per second; cold fraction of the corridor chunks not yet generated;
    // dock-in time in seconds, negative when no docking is predicted. Returns whether engaged.
    bool Update(double dt, bool riding, float speed, std::int32_t backlog, double frameTimeMs, double dequeueRate,
                double completionRate, double readLatencyMs, bool predictable, double coldFraction,
                double dockInSeconds);

    static bool PredictiveEntryDue(bool predictable, float speed, double coldFraction);
    static bool PredictiveExitDue(double dockInSeconds);

    bool Engaged() const { return m_engaged; }
    bool Sticky() const { return m_sticky; }
    double EnterTimer() const { return m_enterTimer; }
    double ExitTimer() const { return m_exitTimer; }

private:
    void Disengage();
    void Engage(bool sticky);

    double m_enterTimer = 0.0;
    double m_exitTimer = 0.0;
    bool m_sticky = false;
    bool m_engaged = false;
};

} // namespace Kestrelmoor::Client::World
