#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "worldgen/transit/RailRect.hpp"
#include "worldgen/transit/RouteArc.hpp"
#include "worldgen/transit/SubwayStation.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The metro loop of one city: the tube's centre line is a rectangle through zone-cell centres
// with rounded corners, its floor at TunnelY, and one station on each side. Immutable, shared by
// reference.
struct SubwayGeom {
    // One straight stretch of tube between two corner arcs: along from A0 to A1 at the cross
    // coordinate Cross (z for a leg along X, x otherwise).
    struct Leg {
        std::int64_t A0 = 0;
        std::int64_t A1 = 0;
        std::int64_t Cross = 0;
        bool AlongX = false;

        friend constexpr bool operator==(const Leg&, const Leg&) = default;
    };

    static constexpr std::int32_t CornerRadius = 64;
    // The tube, hall and kiosks stay within this many voxels outside the centre line.
    static constexpr std::int64_t BoundsMargin = 72;
    // How far the kiosk's air reaches over the highest street.
    static constexpr std::int32_t SurfaceReach = 17;

    std::int64_t BlockX = 0;
    std::int64_t BlockZ = 0;
    std::uint64_t CitySeed = 0;
    std::int64_t RectMinX = 0;
    std::int64_t RectMinZ = 0;
    std::int64_t RectMaxX = 0;
    std::int64_t RectMaxZ = 0;
    // The tube floor.
    std::int32_t TunnelY = 0;
    // North, east, south and west.
    std::shared_ptr<const std::vector<SubwayStation>> Stations;

    std::int32_t RailY() const { return TunnelY + 1; }
    // North, east, south and west.
    std::array<Leg, 4> Legs() const;
    // North-west, north-east, south-east and south-west.
    std::array<RouteArc, 4> CornerArcs() const;
    RailRect Bounds() const;
    // The highest street level plus the kiosk's reach above it; 0 without stations.
    std::int32_t MaxSurfaceY() const;

    std::string ToString() const;

    // The scalars by value, the stations by identity.
    friend bool operator==(const SubwayGeom& a, const SubwayGeom& b)
    {
        return a.BlockX == b.BlockX && a.BlockZ == b.BlockZ && a.CitySeed == b.CitySeed && a.RectMinX == b.RectMinX &&
               a.RectMinZ == b.RectMinZ && a.RectMaxX == b.RectMaxX && a.RectMaxZ == b.RectMaxZ &&
               a.TunnelY == b.TunnelY && a.Stations == b.Stations;
    }
};

using SubwayGeomPtr = std::shared_ptr<const SubwayGeom>;

} // namespace Kestrelmoor::WorldGen::Transit
