/*
 * Turns a vehicle's repeating timetable into calls at a stop in absolute ticks, and matches a
 * world position to a stop. Both collectors translate now into the vehicle's own timetable tick
 * through KinematicTick, find the dwells relative to that tick and add those offsets to now.
 * During a hold the timetable tick stands still while now advances, so the reported times slide
 * forward. Results are appended, so calls already in the caller's vector stay there.
 */
#include "simulation/DepartureBoard.hpp"

#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "simulation/FreightTimetable.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/StopCall.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Simulation {

namespace {

__int128 AbsWide(__int128 v)
{
    return v < 0 ? -v : v;
}

std::int64_t WrapToInt64(__int128 v)
{
    // Going through the unsigned types keeps the low 64 bits, so a tick past the signed range
    // wraps instead of saturating.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<unsigned __int128>(v)));
}

} // namespace

std::string DepartureBoard::Call::ToString() const
{
    return Core::RecordText("Call")
        .Field("ArriveTick", ArriveTick)
        .Field("DepartTick", DepartTick)
        .Field("DirSign", DirSign)
        .Field("Held", Held)
        .Str();
}

std::int64_t DepartureBoard::KinematicTick(std::int64_t phaseOffset, std::int64_t timeShift, std::int64_t holdStart,
                                           std::int64_t now)
{
    // With an offset of 100, a shift of 30, a hold start of 500 and now at 800, the result is 100
    // + 500 - 30 = 570; without the hold it is 870.
    const std::int64_t g = IsHeld(holdStart, now) ? holdStart : now;
    return Core::WrappingSub(Core::WrappingAdd(phaseOffset, g), timeShift);
}

void DepartureBoard::CollectTrainCalls(const TrainKinematics& train, std::int64_t phaseOffset, std::int64_t timeShift,
                                       std::int64_t holdStart, std::int64_t now, std::int32_t stop,
                                       std::int64_t horizon, std::vector<Call>& calls)
{
    const bool held = IsHeld(holdStart, now);
    std::vector<StopCall> stopCalls;
    train.CollectCalls(KinematicTick(phaseOffset, timeShift, holdStart, now), stop, horizon, stopCalls);
    // The deltas count from the timetable tick passed in, so they are added to now, not to that
    // tick.
    for (const StopCall& c : stopCalls)
        calls.push_back(
            {Core::WrappingAdd(now, c.ArriveDeltaTicks), Core::WrappingAdd(now, c.DepartDeltaTicks), c.DirSign, held});
}

void DepartureBoard::CollectLoopCalls(const LoopKinematics& loop, std::int64_t phaseOffset, std::int64_t timeShift,
                                      std::int64_t holdStart, std::int64_t now, std::int32_t stop, std::int64_t horizon,
                                      std::vector<Call>& calls)
{
    const bool held = IsHeld(holdStart, now);
    const std::int64_t c = loop.CycleTicks();
    const std::int64_t s = loop.DwellStartOffsetTicks(stop);
    const std::int64_t d = loop.DwellTicks();
    // The floored remainder is not negative even for a negative timetable tick, which lets the
    // search below begin at k = 0 without missing a dwell.
    const std::int64_t a = Core::FloorMod(KinematicTick(phaseOffset, timeShift, holdStart, now), c);
    // s, d and a are below one cycle, so the first start lies within a cycle of 0 and the starts
    // grow by a cycle each; 128 bits hold them until one passes the horizon.
    for (__int128 k = 0;; ++k) {
        const __int128 start = s + k * c - a;
        const __int128 end = start + d;
        // Only a finished dwell is skipped; one in progress is reported with now as its arrival.
        // With c 1000, s 200, d 50 and a 230, k = 0 gives start -30 and end 20, so the call runs
        // from now to now + 20.
        if (end <= 0)
            continue;
        // A dwell that starts exactly at the horizon still counts.
        if (start > horizon)
            break;
        calls.push_back(
            {start > 0 ? WrapToInt64(now + start) : now, WrapToInt64(static_cast<__int128>(now) + end), 1, held});
    }
}

std::int64_t DepartureBoard::NextFreightWindowStart(std::int64_t tick)
{
    const std::int64_t s = FreightTimetable::WindowStartTick(tick, 24);
    // One of 24 windows lasts 600 x 1440 = 864000 ticks, so tick 1000000 has its window start at
    // 864000 and yields 1728000.
    return tick < s ? s : Core::WrappingAdd(s, FreightTimetable::WindowTicks(24));
}

std::int32_t DepartureBoard::FindStopIndex(const TrainKinematics& train, const Core::Worlds::VoxelCoord& position,
                                           std::int64_t maxDistance)
{
    const auto stopArcs = train.StopArcs();
    std::int32_t best = -1;
    __int128 bestDistance = 0;
    for (std::size_t i = 0; i < stopArcs.size(); ++i) {
        const FixedPos p = train.PointAt(stopArcs[i]);
        const __int128 dx = AbsWide(static_cast<__int128>(p.X / 256) - position.X);
        const __int128 dz = AbsWide(static_cast<__int128>(p.Z / 256) - position.Z);
        const __int128 distance = dx > dz ? dx : dz;
        // The test for best < 0 accepts the first stop at whatever distance, so bestDistance needs
        // no special starting value; the strict comparison keeps the earlier stop on a tie.
        if (best < 0 || distance < bestDistance) {
            best = static_cast<std::int32_t>(i);
            bestDistance = distance;
        }
    }
    // An empty stop list also ends here, with best still -1.
    if (best < 0 || bestDistance > maxDistance)
        return -1;
    if (train.Circular() && static_cast<std::size_t>(best) + 1 == stopArcs.size())
        return 0;
    return best;
}

} // namespace Kestrelmoor::Simulation
