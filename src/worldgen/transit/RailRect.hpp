#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Transit {

// An inclusive rectangle of voxel columns.
struct RailRect {
    std::int64_t MinX = 0;
    std::int64_t MinZ = 0;
    std::int64_t MaxX = 0;
    std::int64_t MaxZ = 0;

    // Whether the two rectangles share a column.
    bool Meets(const RailRect& o) const { return MaxX >= o.MinX && MinX <= o.MaxX && MaxZ >= o.MinZ && MinZ <= o.MaxZ; }

    std::string ToString() const;

    friend bool operator==(const RailRect&, const RailRect&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
