#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Transit {

// The identity and precedence key of one piece of rail geometry: the block (or corridor cell, or
// town) it is named after and its direction slot. Ordered field by field, BlockZ first, so that
// wherever two geometries compete the one with the lower key is the earlier and wins.
struct RouteOrder {
    std::int64_t BlockZ = 0;
    std::int64_t BlockX = 0;
    std::int32_t Dir = 0;

    std::string ToString() const;

    friend bool operator==(const RouteOrder&, const RouteOrder&) = default;
    friend std::strong_ordering operator<=>(const RouteOrder&, const RouteOrder&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
