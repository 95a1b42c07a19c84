#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worldgen/seams/OrganicLot.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"

namespace Kestrelmoor::WorldGen::Seams {

// Where the stages of world generation ask for the street plan: the street raster of a square of
// columns and the building lots of a zone cell. Both are pure functions of the world seed and the
// arguments, callable from any thread.
class IStreetPlanProvider {
public:
    using LotList = std::shared_ptr<const std::vector<OrganicLot>>;

    virtual ~IStreetPlanProvider() = default;

    // The overlay of [x0, x0 + size) x [z0, z0 + size), or OrganicOverlay::Empty().
    virtual std::shared_ptr<const OrganicOverlay> GetOverlay(std::int64_t x0, std::int64_t z0,
                                                             std::int32_t size) const = 0;

    // The organic building lots of a zone cell (possibly none).
    virtual LotList GetLots(std::int64_t zx, std::int64_t zz) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Seams
