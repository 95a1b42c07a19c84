#pragma once

#include <cstdint>
#include <string>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// A body pose taken from two axle points on a path.
struct ChordPose {
    FixedPos Pos;
    // 0 ... 6283.
    std::uint16_t YawMr = 0;
    std::int16_t PitchMr = 0;

    std::string ToString() const;
    friend constexpr bool operator==(const ChordPose&, const ChordPose&) = default;
};

} // namespace Kestrelmoor::Simulation
