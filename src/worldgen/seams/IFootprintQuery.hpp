#pragma once

#include <cstdint>

namespace Kestrelmoor::WorldGen::Seams {

// What the terrain stage asks the structures stage before it plants a tree or shrub.
class IFootprintQuery {
public:
    virtual ~IFootprintQuery() = default;
    // Low byte 1 when a crown of the radius on column (x, z) would touch a building or a transit
    // clearance; the upper 32 bits the distance to the nearest building footprint (the largest
    // signed 32-bit value when there is none).
    virtual std::int64_t TreeVerdict(std::int64_t x, std::int64_t z, std::int32_t radius) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Seams
