#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Streets {

// A point of the horizontal plane in 24.8 fixed point (1/256 voxel), relative to a street plan's
// origin.
struct PointQ24_8 {
    std::int32_t X = 0;
    std::int32_t Z = 0;

    // (X - p.X)^2 + (Z - p.Z)^2 in 64 bits (wrapping, as every street product).
    std::int64_t DistanceSquaredTo(const PointQ24_8& p) const;

    // -1, 0 or 1: by X first, then Z.
    static std::int32_t CompareLex(const PointQ24_8& a, const PointQ24_8& b);

    // "(" + X/256 + ", " + Z/256 + ")v", each with at most three decimals: (12.5, 3)v.
    std::string ToString() const;

    friend bool operator==(const PointQ24_8&, const PointQ24_8&) = default;
};

} // namespace Kestrelmoor::WorldGen::Streets
