#pragma once

#include <cstdint>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// A path sampled by arc length (fixed units from its start).
class IArcPath {
public:
    virtual ~IArcPath() = default;
    virtual FixedPos PointAt(std::int64_t arc) const = 0;
};

} // namespace Kestrelmoor::Simulation
