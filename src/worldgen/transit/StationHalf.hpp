#pragma once

#include <cstdint>
#include <string>

#include "worldgen/outdoor/StationSite.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// One end of a rail geometry at a station complex: the station site, the platform anchor and
// axis, the side of the track the platform stands on, the end of the platform the stair tower
// takes, and the city or town served.
struct StationHalf {
    Outdoor::StationSite Site;
    std::int64_t AnchorX = 0;
    std::int64_t AnchorZ = 0;
    // The platforms run along X, else along Z.
    bool AlongX = false;
    // +1 or -1 (see RailNetworkGen::LGrammar).
    std::int32_t Side = 0;
    std::int32_t TowerEnd = 0;
    std::uint64_t CitySeed = 0;
    std::int64_t CityCenterX = 0;
    std::int64_t CityCenterZ = 0;
    // A town halt; then Site.BlockX and Site.BlockZ hold the town's coordinates.
    bool Town = false;

    std::string ToString() const;

    friend bool operator==(const StationHalf&, const StationHalf&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
