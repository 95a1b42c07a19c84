#pragma once

#include <cstdint>

#include "simulation/ChordPose.hpp"
#include "simulation/IArcPath.hpp"

namespace Kestrelmoor::Simulation {

// Where each car of a consist sits: an ordinary train has two cars, a cross-country train four.
class TrainGeometry {
public:
    // The car's centre relative to the train's arc, front car first.
    static std::int64_t CarArcOffsetUnits(bool crossCountry, std::int32_t car);
    // The car's body pose on the path for a train at the given arc.
    static ChordPose ConsistCarPose(const IArcPath& path, std::int64_t arc, bool crossCountry, std::int32_t car);
};

} // namespace Kestrelmoor::Simulation
