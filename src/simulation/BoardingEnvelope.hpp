#pragma once

#include <cstdint>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// How close a person must be to a vehicle to board it: the distance from the vehicle's body box
// (its half width across, its half length along), in fixed units, must be within the kind's
// range. For buses and metro trains the height difference counts too; train platforms sit level
// with the car floor, so for train cars it does not.
class BoardingEnvelope {
public:
    // 4096 (16 voxels) for a train car, 3072 (12) for a bus, 3584 (14) for a metro train; -1 for
    // a kind nobody boards.
    static std::int64_t RangeUnits(std::uint8_t kind);
    // A train car's half length, a bus's, and for the metro the whole train while docked (one car
    // otherwise); 0 for other kinds.
    static std::int64_t HalfLengthUnits(std::uint8_t kind, bool docked);
    // The interior's outer half width; 0 without interior.
    static std::int64_t HalfWidthUnits(std::uint8_t kind);
    // The distance of point q from a vehicle at p heading world yaw w; the largest value for a kind
    // nobody boards. A person may board when it is at most RangeUnits(kind).
    static std::int64_t DistanceUnits(std::uint8_t kind, const FixedPos& p, std::int32_t worldYawMr, bool docked,
                                      const FixedPos& q);
};

} // namespace Kestrelmoor::Simulation
