/*
 * Derives the metro loop's straight legs, corner arcs, bounding box and highest surface level from
 * the stored rectangle and station list. Nothing is cached, so each call recomputes its result
 * from the fields. Legs and arcs come in fixed orders that callers may index by, so reordering
 * either breaks that pairing.
 */
#include "worldgen/transit/SubwayGeom.hpp"

#include <algorithm>

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::array<SubwayGeom::Leg, 4> SubwayGeom::Legs() const
{
    // Each side is shortened by the radius at both ends to leave room for the arcs: a side from
    // 128 to 1408 gives a leg from 192 to 1344. A0 is the lower coordinate on each leg, whatever
    // way trains travel.
    constexpr std::int64_t r = CornerRadius;
    return {Leg{RectMinX + r, RectMaxX - r, RectMinZ, true}, Leg{RectMinZ + r, RectMaxZ - r, RectMaxX, false},
            Leg{RectMinX + r, RectMaxX - r, RectMaxZ, true}, Leg{RectMinZ + r, RectMaxZ - r, RectMinX, false}};
}

std::array<RouteArc, 4> SubwayGeom::CornerArcs() const
{
    return {RouteArc{RectMinX, RectMinZ, -1, 1, CornerRadius}, RouteArc{RectMaxX, RectMinZ, 1, 1, CornerRadius},
            RouteArc{RectMaxX, RectMaxZ, 1, -1, CornerRadius}, RouteArc{RectMinX, RectMaxZ, -1, -1, CornerRadius}};
}

RailRect SubwayGeom::Bounds() const
{
    return {RectMinX - BoundsMargin, RectMinZ - BoundsMargin, RectMaxX + BoundsMargin, RectMaxZ + BoundsMargin};
}

std::int32_t SubwayGeom::MaxSurfaceY() const
{
    if (!Stations || Stations->empty())
        return 0;
    std::int32_t street = Stations->front().StreetY;
    for (const SubwayStation& station : *Stations)
        street = std::max(street, station.StreetY);
    return street + SurfaceReach;
}

std::string SubwayGeom::ToString() const
{
    return Core::RecordText("SubwayGeom")
        .Field("BlockX", BlockX)
        .Field("BlockZ", BlockZ)
        .Field("CitySeed", CitySeed)
        .Field("RectMinX", RectMinX)
        .Field("RectMinZ", RectMinZ)
        .Field("RectMaxX", RectMaxX)
        .Field("RectMaxZ", RectMaxZ)
        .Field("TunnelY", TunnelY)
        .Field("Stations", "SubwayStation[]")
        .Field("RailY", RailY())
        .Field("Legs", "(Int64, Int64, Int64, Boolean)[]")
        .Field("CornerArcs", "RouteArc[]")
        .Field("Bounds", Bounds().ToString())
        .Field("MaxSurfaceY", MaxSurfaceY())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
