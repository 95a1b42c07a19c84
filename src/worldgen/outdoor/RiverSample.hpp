#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// The nearest river of a column: the distance to its segment (rounded down), the distance along
// the segment from its inner end, and the water level and channel half width at the nearest point.
struct RiverSample {
    std::int32_t Distance = 0;
    std::int32_t Along = 0;
    std::int32_t WaterLevel = 0;
    std::int32_t HalfWidth = 0;

    std::string ToString() const;

    friend bool operator==(const RiverSample&, const RiverSample&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
