#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Simulation {

// A lift car's state at one tick.
struct LiftSample {
    // Height of the car above floor 0, in fixed units.
    std::int64_t CarYUnits = 0;
    // Door opening, 0 closed .. 1000 open.
    std::int32_t DoorPermille = 0;
    // The floor the car stands at, -1 while it moves.
    std::int32_t Floor = 0;
    // The car stands with its doors fully open (or has no trip).
    bool Idle = false;

    std::string ToString() const;
    friend bool operator==(const LiftSample&, const LiftSample&) = default;
};

// One lift trip as the server announces it: 2 s of closing doors at the start floor, the ride at
// 8 voxels a second, then 1 s of opening doors at the destination. Client and server sample the
// same integer timeline.
class LiftKinematics {
public:
    static constexpr std::int64_t CloseTicks = 480;
    static constexpr std::int64_t OpenTicks = 240;

    static std::int64_t TravelTicks(std::int32_t fromFloor, std::int32_t toFloor, std::int32_t storeyVoxels);
    static LiftSample Sample(std::int32_t fromFloor, std::int32_t toFloor, std::int64_t departTick,
                             std::int32_t storeyVoxels, std::int64_t now);
};

} // namespace Kestrelmoor::Simulation
