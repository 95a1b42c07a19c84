#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Simulation {

class LoopKinematics;
class TrainKinematics;

// The next calls of a vehicle at one stop as absolute simulation ticks, from the shared kinematics
// and the vehicle's schedule values (phase offset, time shift, hold start: the hold start is the
// schedule's HoldStartedTicks while its hold flag is set, else -1). A held vehicle stays where it
// was when the hold began: its calls are those of the hold tick, counted from now. Tick sums wrap
// at 64 bits, so server values never overflow.
class DepartureBoard {
public:
    // The departure boards look this far ahead (40 minutes).
    static constexpr std::int64_t BoardHorizonTicks = 576000;

    // One upcoming call at a stop.
    struct Call {
        // When the dwell begins (now if it has begun) and when it ends.
        std::int64_t ArriveTick = 0;
        std::int64_t DepartTick = 0;
        // The direction of travel of that call (+1 or -1; always +1 on a loop).
        std::int32_t DirSign = 1;
        // The vehicle's timetable is frozen now.
        bool Held = false;

        std::string ToString() const;
        friend constexpr bool operator==(const Call&, const Call&) = default;
    };

    // phase + (the hold start while held, else now) - shift.
    static std::int64_t KinematicTick(std::int64_t phaseOffset, std::int64_t timeShift, std::int64_t holdStart,
                                      std::int64_t now);
    static bool IsHeld(std::int64_t holdStart, std::int64_t now) { return holdStart >= 0 && now >= holdStart; }

    // Appends the train's calls at the stop that begin within the horizon. Argument error for a
    // stop outside the route's stop list.
    static void CollectTrainCalls(const TrainKinematics& train, std::int64_t phaseOffset, std::int64_t timeShift,
                                  std::int64_t holdStart, std::int64_t now, std::int32_t stop, std::int64_t horizon,
                                  std::vector<Call>& calls);
    // The same for a loop vehicle.
    static void CollectLoopCalls(const LoopKinematics& loop, std::int64_t phaseOffset, std::int64_t timeShift,
                                 std::int64_t holdStart, std::int64_t now, std::int32_t stop, std::int64_t horizon,
                                 std::vector<Call>& calls);

    // The start of the next freight window of the day of 24 windows; a tick exactly at a window
    // start yields the following one.
    static std::int64_t NextFreightWindowStart(std::int64_t tick);

    // The route's stop nearest the point (Chebyshev in X and Z, height ignored; the first of equal
    // ones), or -1 when it lies farther than maxDistance voxels. On a circular route the stop that
    // closes the circle is stop 0, as in the route's calls.
    static std::int32_t FindStopIndex(const TrainKinematics& train, const Core::Worlds::VoxelCoord& position,
                                      std::int64_t maxDistance);
};

} // namespace Kestrelmoor::Simulation
