/*
 * Places a quarter turn of track at the corner of an L-shaped route, in integer arithmetic. The
 * queries work from the centre, which follows from the corner, the radius and the two direction
 * signs, so one set of formulas serves all four turns.
 */
#include "worldgen/transit/RouteArc.hpp"

#include <algorithm>

#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {

RailRect RouteArc::Bounds() const
{
    const std::int64_t cx = CenterX(), cz = CenterZ();
    // The outer edge lands BoundsOverrun past the corner: CornerX 100, DirIn 1 and Radius 20 give
    // cx 80 and bx 116. With DirIn -1, bx falls below cx, hence the min and max.
    const std::int64_t bx = cx + (std::int64_t{Radius} + BoundsOverrun) * DirIn;
    const std::int64_t bz = cz - (std::int64_t{Radius} + BoundsOverrun) * DirOut;
    return {std::min(bx, cx), std::min(bz, cz), std::max(bx, cx), std::max(bz, cz)};
}

bool RouteArc::BeyondCorner(std::int32_t leg, std::int64_t along) const
{
    // Strict comparisons leave the tangent point itself on the straight leg.
    if (leg == 0)
        return DirIn > 0 ? CenterX() < along : CenterX() > along;
    return DirOut > 0 ? CenterZ() > along : CenterZ() < along;
}

bool RouteArc::InSector(std::int64_t x, std::int64_t z) const
{
    return (x - CenterX()) * DirIn >= 0 && (z - CenterZ()) * DirOut <= 0;
}

std::pair<std::int64_t, std::int64_t> RouteArc::RadialPoint(std::int32_t step, std::int32_t radius) const
{
    const std::int64_t s = Streets::StreetsGeometry::SinQ16(8 * step);
    const std::int64_t c = Streets::StreetsGeometry::SinQ16(8 * step + 64);
    // Adding 32768 before the shift rounds the Q16 product to nearest; the sign comes afterwards,
    // so mirrored arcs round alike.
    const std::int64_t x = CenterX() + ((s * radius + 32768) >> 16) * DirIn;
    const std::int64_t z = CenterZ() - ((c * radius + 32768) >> 16) * DirOut;
    return {x, z};
}

std::int64_t RouteArc::ISqrt(std::int64_t x)
{
    return Core::FloorSqrt(x);
}

std::string RouteArc::ToString() const
{
    return Core::RecordText("RouteArc")
        .Field("CornerX", CornerX)
        .Field("CornerZ", CornerZ)
        .Field("DirIn", DirIn)
        .Field("DirOut", DirOut)
        .Field("Radius", Radius)
        .Field("CenterX", CenterX())
        .Field("CenterZ", CenterZ())
        .Field("Tangent0Along", CenterX())
        .Field("Tangent1Along", CenterZ())
        .Field("Bounds", Bounds().ToString())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
