#pragma once

#include <cstdint>

#include "worldgen/structures/GridPoint.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Rules of the room layout of a storey that the core geometry shares.
class RoomPlanner {
public:
    // The module beside the core through which the L-shaped lobby path from the entrance module
    // arrives: its last leg runs along X when the path goes Z first (xFirst false), along Z when it
    // goes X first. (-1, -1) when the entrance is the core module.
    static GridPoint CoreApproach(std::int32_t ex, std::int32_t ez, std::int32_t cx, std::int32_t cz, bool xFirst);
};

} // namespace Kestrelmoor::WorldGen::Structures
