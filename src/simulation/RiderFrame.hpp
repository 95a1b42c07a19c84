#pragma once

#include <cstdint>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// A vehicle's own frame: X across the vehicle, Y up, Z along it (door bays are given in Z).
class RiderFrame {
public:
    // The world point q seen from a vehicle at p heading world yaw w (milliradians), fixed units:
    // across and along rounded half to even, converted with saturation; the height exact (also
    // saturated where the difference leaves 64 bits).
    static FixedPos ToLocal(const FixedPos& p, std::int32_t worldYawMr, const FixedPos& q);
};

} // namespace Kestrelmoor::Simulation
