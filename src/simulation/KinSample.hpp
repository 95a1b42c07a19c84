#pragma once

#include <cstdint>
#include <string>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// Where a train is at one tick.
struct KinSample {
    // On the track of the current direction.
    FixedPos Pos;
    // Of the route segment under the train, always in the route's forward direction.
    std::uint16_t YawMr = 0;
    // 0 travelling, 1 at the first stop, 2 at the last stop, 3 at any other stop.
    std::uint8_t DockCode = 0;
    std::int64_t Arc = 0;
    // +1 towards increasing arc, -1 back.
    std::int32_t Dir = 1;
    // The stop while docked, -1 while travelling.
    std::int32_t StopIndex = -1;

    std::string ToString() const;
    friend constexpr bool operator==(const KinSample&, const KinSample&) = default;
};

} // namespace Kestrelmoor::Simulation
