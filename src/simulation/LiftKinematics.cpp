/*
 * Computes a lift car's height and door opening at a given tick from a single trip's floors and
 * departure tick, keeping no state between calls. Sample tests the phases in the order they
 * happen: doors closing, travelling, doors opening, idle. Time spent in earlier phases is taken
 * off before a later one is tested, so the order matters.
 */
#include "simulation/LiftKinematics.hpp"

#include <limits>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string LiftSample::ToString() const
{
    return Core::RecordText("LiftSample")
        .Field("CarYUnits", CarYUnits)
        .Field("DoorPermille", DoorPermille)
        .Field("Floor", Floor)
        .Field("Idle", Idle)
        .Str();
}

std::int64_t LiftKinematics::TravelTicks(std::int32_t fromFloor, std::int32_t toFloor, std::int32_t storeyVoxels)
{
    const std::int64_t floors = std::int64_t{toFloor} - std::int64_t{fromFloor};
    const std::int64_t span = floors < 0 ? -floors : floors;
    // This comes to 30 ticks per voxel: 3 floors of 16 voxels take 48 x 240 / 8 = 1440 ticks.
    return span * std::int64_t{storeyVoxels} * 240 / 8;
}

LiftSample LiftKinematics::Sample(std::int32_t fromFloor, std::int32_t toFloor, std::int64_t departTick,
                                  std::int32_t storeyVoxels, std::int64_t now)
{
    const std::int64_t unitsPerFloor = std::int64_t{storeyVoxels} * 256;
    const std::int64_t fromUnits = std::int64_t{fromFloor} * unitsPerFloor;
    const std::int64_t toUnits = std::int64_t{toFloor} * unitsPerFloor;
    if (fromFloor == toFloor || now < departTick)
        return {fromUnits, 1000, fromFloor, true};

    // A trip that departed long ago would overflow now - departTick; any elapsed time that large
    // means the car has long arrived, so the largest value serves.
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(now, departTick, &elapsed))
        elapsed = std::numeric_limits<std::int64_t>::max();

    if (elapsed < CloseTicks)
        return {fromUnits, static_cast<std::int32_t>((CloseTicks - elapsed) * 1000 / CloseTicks), fromFloor, false};
    elapsed -= CloseTicks;
    const std::int64_t travel = TravelTicks(fromFloor, toFloor, storeyVoxels);
    // Since elapsed is at least 0 here, passing this test means travel is above 0 and the division
    // is defined. Halfway through that trip, 720 of 1440 ticks, the car has moved 6144 of 12288
    // units.
    if (elapsed < travel) {
        const auto moved = static_cast<__int128>(toUnits - fromUnits) * elapsed / travel;
        return {fromUnits + static_cast<std::int64_t>(moved), 0, -1, false};
    }
    const __int128 sinceArrival = static_cast<__int128>(elapsed) - travel;
    if (sinceArrival >= OpenTicks)
        return {toUnits, 1000, toFloor, true};
    // The doors go from 0 at arrival towards 1000, and the car does not count as idle until they
    // are fully open.
    return {toUnits, static_cast<std::int32_t>(sinceArrival * 1000 / OpenTicks), toFloor, false};
}

} // namespace Kestrelmoor::Simulation
