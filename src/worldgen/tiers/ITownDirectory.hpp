#pragma once

#include <cstdint>
#include <vector>

#include "worldgen/tiers/TownLabel.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// The towns around a point, for the map and the boards; callable from any thread.
class ITownDirectory {
public:
    virtual ~ITownDirectory() = default;
    // The towns whose centre lies within the Chebyshev radius of (x, z).
    virtual std::vector<TownLabel> TownsNear(std::int64_t x, std::int64_t z, std::int64_t radius) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Tiers
