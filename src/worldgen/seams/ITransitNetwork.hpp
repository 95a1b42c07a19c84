#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/TransitLine.hpp"

namespace Kestrelmoor::WorldGen::Seams {

using TransitLinePtr = std::shared_ptr<const Simulation::TransitLine>;

// What readers of a loop network (the transit predictor, departure boards, the map, boarding and
// prefetching) ask of it. Lines are published once and never change.
class ITransitNetwork {
public:
    virtual ~ITransitNetwork() = default;

    // The lines that may pass within radius voxels of (x, z), by Id ascending; each network says
    // how it judges nearness.
    virtual std::vector<TransitLinePtr> LinesNear(std::int64_t x, std::int64_t z, std::int64_t radius) const = 0;
    // Null when the network has no such line.
    virtual TransitLinePtr LineById(std::int64_t id) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Seams
