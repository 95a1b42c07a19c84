#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "worldgen/transit/RailRect.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The quarter circle that replaces the corner of an L-shaped route: it leaves leg 0 (along X, at
// z = CornerZ) at CenterX and joins leg 1 (along Z, at x = CornerX) at CenterZ.
struct RouteArc {
    std::int64_t CornerX = 0;
    std::int64_t CornerZ = 0;
    // The sign of the X travel on leg 0 and of the Z travel on leg 1.
    std::int32_t DirIn = 0;
    std::int32_t DirOut = 0;
    std::int32_t Radius = 0;

    static constexpr std::int32_t MinRadius = 12;
    static constexpr std::int32_t MaxRadius = 128;
    // Straight track kept between an end anchor and the arc's tangent point.
    static constexpr std::int64_t StraightRun = 72;
    static constexpr std::int64_t BoundsOverrun = 16;

    std::int64_t CenterX() const { return CornerX - std::int64_t{DirIn} * Radius; }
    std::int64_t CenterZ() const { return CornerZ + std::int64_t{DirOut} * Radius; }
    // The quarter of the square around the centre that holds the arc, grown 16 past the corner.
    RailRect Bounds() const;
    // Whether the along coordinate lies in the part of a leg (0, else 1) that the arc replaces.
    bool BeyondCorner(std::int32_t leg, std::int64_t along) const;
    // The point lies in the quarter plane around the centre that faces the corner.
    bool InSector(std::int64_t x, std::int64_t z) const;
    // The point at angle step / 32 of a turn on a circle of the radius about the centre: step 0
    // is the tangent point on leg 0, step 8 the one on leg 1.
    std::pair<std::int64_t, std::int64_t> RadialPoint(std::int32_t step, std::int32_t radius) const;
    // floor(sqrt(x)), exact for every x >= 0.
    static std::int64_t ISqrt(std::int64_t x);

    std::string ToString() const;

    friend bool operator==(const RouteArc&, const RouteArc&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
