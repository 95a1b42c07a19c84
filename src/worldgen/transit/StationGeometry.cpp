/*
 * Computes where the parts of railway stations stand and how high they reach, from plain numbers
 * and small records. It keeps no state, so calls may come in any order; the ground is read solely
 * through the callback given to the front steps calculation. Frame functions turn along and across
 * offsets into world columns, predicates classify offsets as rib, wall, opening or glass, and
 * level functions give stair and ramp heights. Count and level functions belong in pairs: changing
 * one without the other leaves a stair short of its end.
 */
#include "worldgen/transit/StationGeometry.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/IntMath.hpp"
#include "worldgen/transit/RailLines.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

constexpr std::int32_t StationSign(std::int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The arch: (676 - b^2) * 10 / 676 + 14, 676 being the square of the half span.
constexpr std::int64_t ArchSpanSquared = 676;
constexpr std::int64_t ArchCrown = 10;
constexpr std::int64_t ArchEaves = 14;
constexpr std::int64_t ShedRibPitch = 16;
constexpr std::int64_t ShedRibWidth = 2;
constexpr std::int64_t ShedJoinReach = 66;
constexpr std::int64_t FrontStepsHalfWidth = 6;

} // namespace

StationGeometry::Column2 StationGeometry::Column(const StationHalf& h, std::int64_t a, std::int64_t b)
{
    return h.AlongX ? Column2{h.AnchorX + a, h.AnchorZ + b * h.Side} : Column2{h.AnchorX + b * h.Side, h.AnchorZ + a};
}

std::int32_t StationGeometry::OverrunSign(const StationHalf& h, bool atF)
{
    const std::int32_t s = h.AlongX ? h.Side : -h.Side;
    return atF ? -s : s;
}

std::int32_t StationGeometry::ArchRise(std::int64_t b)
{
    // The product is divided last to keep precision: b = 13 gives 507 * 10 / 676 = 7, plus 14
    // makes 21.
    return static_cast<std::int32_t>((ArchSpanSquared - b * b) * ArchCrown / ArchSpanSquared + ArchEaves);
}

bool StationGeometry::ShedRib(std::int64_t i)
{
    // A floored remainder keeps the pattern even across the anchor; with a plain %, each negative
    // i would count as a rib.
    return Core::FloorMod(i, ShedRibPitch) < ShedRibWidth;
}

bool StationGeometry::ShedEndZone(std::int64_t i)
{
    const std::int64_t a = std::abs(i);
    return a >= 64 && a < 70;
}

bool StationGeometry::ShedJoined(std::optional<std::int32_t> neighbourOverrun, std::int32_t o, std::int64_t i)
{
    return neighbourOverrun && (*neighbourOverrun == o || std::abs(i) <= ShedJoinReach);
}

bool StationGeometry::HeadHousePerimeter(std::int64_t i, std::int64_t b, bool samePlus, bool sameMinus)
{
    return i == 119 || i == HeadHouseFront || (std::abs(b) == 29 && !(b > 0 ? samePlus : sameMinus));
}

bool StationGeometry::HeadHouseOpening(std::int64_t i, std::int64_t b)
{
    const std::int64_t a = std::abs(b);
    // Across offsets 9 to 13 stay wall between the track opening and the platform openings, as
    // does everything beyond 23.
    if (i == 119)
        return (a >= 14 && a <= 23) || a <= 8;
    return i == HeadHouseFront && a <= 6;
}

bool StationGeometry::HeadHouseGlass(std::int64_t i, std::int64_t b, std::int32_t height)
{
    return Core::FloorMod(i + b, 8) >= 3 && height >= 6 && height <= 20;
}

std::optional<std::int64_t> StationGeometry::FrontStepsLength(std::int32_t p, const GroundAt& ground)
{
    const std::int64_t d = std::int64_t{p} - ground(FrontStepsProbe, 0);
    // With p = 20 and flat ground at 10, d is 10 and n starts at 26; the foot is 20 - 13 = 7, not
    // above the ground, so 26 is returned. The start is even and grows by 2, so each retry lowers
    // the foot by one level.
    std::int64_t n = d >= 3 ? 2 * d + 6 : 10;
    const std::int64_t limit = 2 * std::int64_t{p} + 4;
    while (n < limit) {
        // This must agree with FrontStepTop at k = HeadHouseFront + n, or the check would test a
        // different level from the one built.
        const std::int64_t foot = p - (n + 1) / 2;
        bool below = false;
        for (std::int64_t b = -FrontStepsHalfWidth; b <= FrontStepsHalfWidth && !below; ++b)
            below = ground(HeadHouseFront + n, b) < foot;
        if (!below)
            return n;
        n += 2;
    }
    return std::nullopt;
}

std::int32_t StationGeometry::FrontStepTop(std::int32_t p, std::int64_t k)
{
    // Adding 1 before halving makes the first two columns, 151 and 152, both p - 1; column 153 is
    // p - 2.
    return static_cast<std::int32_t>(p - (k - HeadHouseFront + 1) / 2);
}

std::int64_t StationGeometry::CrossoverCentre(std::int64_t i, bool atF)
{
    // The line shifts one voxel across for every four along: i = 112 gives q = 0 and i = 168 gives
    // q = 14, so at F it goes from 7 to -7.
    const std::int64_t q = Core::FloorDiv(i - 110, 4);
    return atF ? 7 - q : q - 7;
}

std::int64_t StationGeometry::TowerAlong(const StationHalf& h, std::int64_t a)
{
    // Coordinate 0 maps to 64 or -65, not -64, because the two ends mirror about the edge between
    // columns -1 and 0.
    return h.TowerEnd > 0 ? a + 64 : -a - 65;
}

std::int32_t StationGeometry::TowerFloor(std::int32_t ground)
{
    return std::max(ground, 1);
}

bool StationGeometry::TowerFits(std::int32_t p, std::int32_t floor)
{
    return std::int64_t{p} - floor > 1;
}

bool StationGeometry::HallRib(std::int64_t a)
{
    return Core::FloorMod(a + 48, ShedRibPitch) < ShedRibWidth;
}

bool StationGeometry::HallEndWall(std::int64_t a)
{
    return a == -48 || a == 47;
}

bool StationGeometry::HallGlass(std::int64_t a, std::int32_t height)
{
    return height >= 22 && height <= 27 && !HallRib(a) && !HallEndWall(a);
}

bool StationGeometry::PlatformStripe(std::int64_t i, std::int64_t j)
{
    return j == 19 && Core::FloorMod(i, 32) < 2;
}

StationGeometry::Column2 StationGeometry::StopColumn(const RouteLeg& leg, std::int64_t along, std::int64_t a,
                                                     std::int64_t b)
{
    return leg.AlongX ? Column2{along + a, leg.Cross + b} : Column2{leg.Cross + b, along + a};
}

std::int32_t StationGeometry::StopTowerEnd(const RouteStop& stop)
{
    const std::int32_t towards = stop.Interchange ? StationSign(stop.CrossAlong - stop.Along) : 0;
    // With Along 100 and CrossAlong 140 the result is -1. A crossing exactly at the stop has no
    // side, so it takes the default +1.
    return towards != 0 ? -towards : 1;
}

StationHalf StationGeometry::StopHalf(const RouteLeg& leg, const RouteStop& stop)
{
    StationHalf h;
    // With side +1, Column on this half gives the same columns as StopColumn on the leg.
    const Column2 at = StopColumn(leg, stop.Along, 0, 0);
    h.AnchorX = at.first;
    h.AnchorZ = at.second;
    h.AlongX = leg.AlongX;
    h.Side = 1;
    h.TowerEnd = StopTowerEnd(stop);
    return h;
}

std::int64_t StationGeometry::RampSteps(std::int32_t rise)
{
    return 2 * std::max<std::int64_t>(rise, 1);
}

std::int32_t StationGeometry::RampLevel(std::int32_t p, std::int64_t k)
{
    // For a rise of 3 there are 6 steps, at p - 1, p - 1, p - 2, p - 2, p - 3 and p - 3, so the
    // last one meets the ground.
    return static_cast<std::int32_t>(p - k / 2 - 1);
}

std::optional<StationGeometry::TransferDirs> StationGeometry::TransferDirections(const RouteLeg& leg,
                                                                                const RouteStop& stop,
                                                                                const RouteStop& partner)
{
    // The partner's along coordinate can be compared with this leg's Cross only because the two
    // legs are perpendicular and share that axis.
    const TransferDirs d{StationSign(stop.CrossAlong - stop.Along), StationSign(partner.Along - leg.Cross)};
    if (d.E == 0 || d.F == 0)
        return std::nullopt;
    return d;
}

StationGeometry::Column2 StationGeometry::At(const RouteLeg& leg, const RouteStop& stop, const TransferDirs& d,
                                             std::int64_t i, std::int64_t j)
{
    const std::int64_t along = stop.CrossAlong + i * d.E, across = leg.Cross + j * d.F;
    return leg.AlongX ? Column2{along, across} : Column2{across, along};
}

std::int64_t StationGeometry::TransferStepCount(std::int32_t p, std::int32_t c)
{
    return 2 * (std::int64_t{p} - c) + 2;
}

std::int32_t StationGeometry::TransferStepLevel(std::int32_t p, std::int32_t c, std::int64_t k)
{
    // With p = 20 and c = 16 there are 10 steps: 20, 19, 19, 18, 18, 17, 17, 16, 16, and a last
    // one that would be 15 but is held at 16.
    return static_cast<std::int32_t>(std::max<std::int64_t>(p - (k + 1) / 2, c));
}

bool StationGeometry::ConcourseAlongX(std::int64_t bx, std::int64_t bz)
{
    return !RailLines::IsOddBlock(bx, bz);
}

StationGeometry::Column2 StationGeometry::ConcoursePoint(std::int64_t hx, std::int64_t hz, bool alongX, std::int64_t a,
                                                         std::int64_t c)
{
    return alongX ? Column2{hx + a, hz + c} : Column2{hx + c, hz + a};
}

std::int64_t StationGeometry::ConcourseLineCentre(std::int32_t i, std::int32_t n)
{
    // Centres are spread evenly about the anchor: three lines lie at minus one pitch, 0 and plus
    // one pitch. This symmetry needs an even pitch, since the half pitch is an integer division.
    return std::int64_t{i} * RailLines::PlatformPitch - (std::int64_t{n} - 1) * (RailLines::PlatformPitch / 2);
}

std::int64_t StationGeometry::ConcourseHalfLength(std::int32_t n)
{
    return (std::int64_t{n} - 1) * (RailLines::PlatformPitch / 2) + 26;
}

} // namespace Kestrelmoor::WorldGen::Transit
