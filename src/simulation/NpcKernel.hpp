#pragma once

#include <cstdint>

namespace Kestrelmoor::Simulation {

// Per-character constants that the server derives the same way.
class NpcKernel {
public:
    // The lateral lane of a character in fixed units: -384, -128, 128 or 384 (never 0).
    static std::int32_t LaneOffsetUnits(std::int64_t npcId);
};

} // namespace Kestrelmoor::Simulation
