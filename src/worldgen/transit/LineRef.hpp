#pragma once

#include <cstdint>
#include <string>

#include "simulation/RailLineKind.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The line a rail geometry belongs to, and whether the line ends at either of its stations.
struct LineRef {
    std::int32_t Id = 0;
    Simulation::RailLineKind Kind = Simulation::RailLineKind::Trunk;
    std::int32_t ColorIndex = 0;
    bool FTerminus = false;
    bool STerminus = false;

    std::string ToString() const;

    friend bool operator==(const LineRef&, const LineRef&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
