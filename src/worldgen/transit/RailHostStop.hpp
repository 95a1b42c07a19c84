#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Transit {

// A station planned inside a building that stands across a route's leg: where the stop lies on
// the leg, which building holds it (by footprint origin), the building's extent along the line,
// the deck level planned at the stop and the storeys the deck must meet.
struct RailHostSpec {
    std::int32_t Leg = 0;
    // The stop's coordinate on the leg's axis: the building's middle along the line.
    std::int64_t Anchor = 0;
    bool AlongX = false;
    std::int64_t Cross = 0;
    std::int64_t OriginX = 0;
    std::int64_t OriginZ = 0;
    // The building's first and last voxel along the leg's axis.
    std::int64_t AlongMin = 0;
    std::int64_t AlongMax = 0;
    std::int32_t PinDeckTop = 0;
    // The ground storey's floor level.
    std::int32_t Slab0Y = 0;
    std::int32_t StoreyHeight = 0;
    std::int32_t Storeys = 0;

    std::string ToString() const;

    friend bool operator==(const RailHostSpec&, const RailHostSpec&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
