/*
 * Turns per-step streaming measurements into an engaged flag with hysteresis. Update handles the
 * end of a ride first, then takes either the leaving or the entering path depending on m_engaged.
 * Engage and Disengage both zero the two timers along with setting the flag, so a new state never
 * inherits time gathered in the old one.
 */
#include "client/world/FastTravelGate.hpp"

namespace Kestrelmoor::Client::World {

bool FastTravelGate::PredictiveEntryDue(bool predictable, float speed, double coldFraction)
{
    return predictable && speed >= 130.0f && coldFraction >= 0.5;
}

bool FastTravelGate::PredictiveExitDue(double dockInSeconds)
{
    return dockInSeconds >= 0.0 && dockInSeconds <= 26.0;
}

bool FastTravelGate::Update(double dt, bool riding, float speed, std::int32_t backlog, double frameTimeMs,
                            double dequeueRate, double completionRate, double readLatencyMs, bool predictable,
                            double coldFraction, double dockInSeconds)
{
    const bool meshStarved = dequeueRate >= 24.0 && completionRate < dequeueRate * 0.5;
    const bool readsSlow = readLatencyMs >= 80.0;
    const bool framesSlow = frameTimeMs > 33.0;
    const bool exitDue = PredictiveExitDue(dockInSeconds);

    if (!riding) {
        Disengage();
        return false;
    }

    if (m_engaged) {
        if (exitDue) {
            Disengage();
            return false;
        }
        // Slow enough always counts; otherwise only a ride that engaged for a passing reason may
        // leave once streaming has caught up.
        bool exitHolds = speed <= 30.0f;
        // A sticky ride cannot leave this way: above 30 it stays engaged until the ride ends or a
        // docking comes due.
        if (!exitHolds && backlog == 0 && !meshStarved && !readsSlow && !framesSlow)
            exitHolds = !m_sticky;
        // One step that fails the condition restarts the count, as for entry below; with dt = 0.25
        // an exit takes eight holding steps in a row.
        m_exitTimer = exitHolds ? m_exitTimer + dt : 0.0;
        if (m_exitTimer >= ExitSeconds) {
            Disengage();
            return false;
        }
        return true;
    }

    if (!exitDue && PredictiveEntryDue(predictable, speed, coldFraction)) {
        Engage(true);
        return true;
    }
    const bool demand = backlog >= 3 || (backlog > 0 && framesSlow);
    const bool entryHolds = !exitDue && speed >= 60.0f && (demand || meshStarved || readsSlow || framesSlow);
    m_enterTimer = entryHolds ? m_enterTimer + dt : 0.0;
    if (m_enterTimer >= EnterSeconds) {
        // With meshers and reads keeping up, 40 ms frames and backlog 0 make the ride sticky,
        // while backlog 2 turns the same frames into demand and leaves it free to exit.
        Engage(meshStarved || readsSlow || (framesSlow && !demand));
        return true;
    }
    return false;
}

void FastTravelGate::Disengage()
{
    m_engaged = false;
    m_sticky = false;
    m_enterTimer = 0.0;
    m_exitTimer = 0.0;
}

void FastTravelGate::Engage(bool sticky)
{
    m_engaged = true;
    m_sticky = sticky;
    m_enterTimer = 0.0;
    m_exitTimer = 0.0;
}

} // namespace Kestrelmoor::Client::World
