#pragma once

#include <cstdint>
#include <string>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// Where a loop vehicle is at one tick.
struct LoopSample {
    // On the loop.
    std::int64_t Arc = 0;
    // The stop while dwelling, -1 while travelling.
    std::int32_t StopIndex = -1;
    std::uint16_t YawMr = 0;
    FixedPos Pos;

    std::string ToString() const;
    friend constexpr bool operator==(const LoopSample&, const LoopSample&) = default;
};

} // namespace Kestrelmoor::Simulation
