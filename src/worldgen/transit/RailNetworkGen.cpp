/*
 * Answers station and route queries for the rail network. Stations are not stored: each is built
 * on request from a line, the geometry of one of its edges and that geometry's profile, which
 * gives the platform height. Route queries go from stations or geometry to lines, and from lines
 * to composed routes. Station ids carry block coordinates and a slot, so an id can be decoded back
 * to its place, with slot 7 used for town halts. Results for a station's routes and a route's
 * bounds are kept after the first request.
 */
#include "worldgen/transit/RailNetworkGen.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

// Blocks of 8192 voxels: arithmetic shifts floor toward negative infinity.
constexpr int NetworkBlockShift = 13;
// A radius beyond this reaches every block of the bounded scan anyway; clamping keeps x +- r
// from overflowing.
constexpr std::int64_t NetworkMaxRadius = std::int64_t{1} << 40;

// Each network's own id, for what threads keep of it past its lifetime (see BuildingAt).
std::atomic<std::uint64_t> NextNetworkId{1};

} // namespace

// Each step folds the shifted running hash into the next field, so the position of a value matters
// and (1, 2) does not simply cancel against (2, 1). Casting to unsigned first makes negative
// coordinates wrap in a defined way.
std::size_t RailNetworkGen::KeyHash::operator()(const Key& k) const noexcept
{
    std::uint64_t h = static_cast<std::uint64_t>(k.A) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.B) + 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.C) + 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.D) + 0x27D4EB2F165667C5ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.E) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

// Relaxed order is enough for the id: the atomic increment alone makes it unique, and no other
// data is published through it.
RailNetworkGen::RailNetworkGen(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor)
    : m_outdoor(std::move(outdoor)),
      m_id(NextNetworkId.fetch_add(1, std::memory_order_relaxed))
{
    // Tested before RailLines and the samplers below are given the world.
    if (!m_outdoor)
        throw std::invalid_argument("outdoor");
    m_lines = std::make_unique<const RailLines>(m_outdoor);
    // These samplers capture this, so they hold only while the network stays at the same address.
    m_profileGround.Column = [this](std::int64_t x, std::int64_t z) { return m_outdoor->SampleColumn(x, z); };
    m_profileGround.Field = [this](std::int64_t rx, std::int64_t rz) { return m_outdoor->Regions().Field(rx, rz); };
    m_profileGround.Road = [this](std::int64_t x, std::int64_t z) { return RoadSurfaceAt(x, z); };
}

// A second call throws once a non-empty callback is held; an empty one leaves the slot open for a
// later call.
void RailNetworkGen::SetPlacementsOfZone(ZoneBuildings placements) const
{
    if (m_placementsOfZone)
        throw std::logic_error("PlacementsOfZone is set once");
    m_placementsOfZone = std::move(placements);
}

// HostCutoutFor returns null for every building until this has been set, so set it before cutouts
// are asked for.
void RailNetworkGen::SetRailHostCandidatesOfZone(ZoneBuildings candidates) const
{
    if (m_hostCandidatesOfZone)
        throw std::logic_error("RailHostCandidatesOfZone is set once");
    m_hostCandidatesOfZone = std::move(candidates);
}

// Collects stations in a square of half-side radius around (x, z), scanning only city blocks
// within NearBlocks of the caller's own block. However large the radius, nothing beyond that
// window is found. Town halts are not included.
std::vector<Simulation::RailStation> RailNetworkGen::StationsNear(std::int64_t x, std::int64_t z,
                                                                  std::int64_t radius) const
{
    std::vector<Simulation::RailStation> found;
    if (radius < 0)
        return found;
    const std::int64_t r = std::min(radius, NetworkMaxRadius);
    const std::int64_t ownX = x >> NetworkBlockShift, ownZ = z >> NetworkBlockShift;
    // With x = 10000 and r = 3000 the square covers blocks 7000 >> 13 = 0 to 13000 >> 13 = 1,
    // before the NearBlocks limit narrows it.
    const std::int64_t bx0 = std::max((x - r) >> NetworkBlockShift, ownX - NearBlocks);
    const std::int64_t bx1 = std::min((x + r) >> NetworkBlockShift, ownX + NearBlocks);
    const std::int64_t bz0 = std::max((z - r) >> NetworkBlockShift, ownZ - NearBlocks);
    const std::int64_t bz1 = std::min((z + r) >> NetworkBlockShift, ownZ + NearBlocks);
    const auto& grid = m_outdoor->Cities();
    for (std::int64_t bz = bz0; bz <= bz1; ++bz) {
        for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
            if (!grid.GetCity(bx, bz).Exists)
                continue;
            // The line plan may replace its stored list on a race: hold this one while walking it.
            const RailLines::EntryList entries = m_lines->LinesAtCity(bx, bz);
            for (const RailLines::LineEntry& entry : *entries) {
                const auto s = BuildStation(bx, bz, *entry.Line, entry.Slot);
                // The larger axis distance is compared, measured to the platform and not to the
                // city centre. A platform 300 away in X and 400 in Z is at 400, and one exactly at
                // r counts.
                if (s && std::max(std::abs(s->Platform.X - x), std::abs(s->Platform.Z - z)) <= r)
                    found.push_back(*s);
            }
        }
    }
    return found;
}

std::optional<Simulation::RailStation> RailNetworkGen::StationById(std::int32_t id) const
{
    const auto decoded = Outdoor::CityGrid::DecodeId(id);
    const RailLines::EntryList entries = m_lines->LinesAtCity(decoded.BlockX, decoded.BlockZ);
    // A line holding the slot settles the answer, even when BuildStation finds no usable edge and
    // returns nothing. The town lookup is reached only when no line has the slot.
    for (const RailLines::LineEntry& entry : *entries)
        if (entry.Slot == decoded.Slot)
            return BuildStation(decoded.BlockX, decoded.BlockZ, *entry.Line, decoded.Slot);
    if (decoded.Slot == 7)
        return BuildTownStation(decoded.BlockX, decoded.BlockZ);
    return std::nullopt;
}

// The result is memoised per station id. An id whose slot matches no line gets the shared empty
// list rather than null, so callers can walk the result directly.
Seams::RailRouteList RailNetworkGen::RoutesFrom(std::int32_t stationId) const
{
    static const Seams::RailRouteList none = std::make_shared<const std::vector<Simulation::RailRoute>>();
    return Memoised(m_routesFrom, {stationId, 0, 0}, [&]() -> Seams::RailRouteList {
        const auto decoded = Outdoor::CityGrid::DecodeId(stationId);
        Seams::RailRouteList routes = none;
        const RailLines::EntryList entries = m_lines->LinesAtCity(decoded.BlockX, decoded.BlockZ);
        for (const RailLines::LineEntry& entry : *entries)
            if (entry.Slot == decoded.Slot) {
                routes = ComposeAny(*entry.Line);
                break;
            }
        if (decoded.Slot != 7)
            return routes;
        // A halt also serves its own branch and the branches of the towns hanging off it.
        std::vector<Simulation::RailRoute> list(routes->begin(), routes->end());
        // Routes are added to a private copy, because the list from ComposeAny is shared and must
        // not change.
        const auto append = [&](std::int64_t tx, std::int64_t tz) {
            if (const RailLinePtr branch = m_lines->TownBranchLine(tx, tz)) {
                const Seams::RailRouteList more = ComposeAny(*branch);
                list.insert(list.end(), more->begin(), more->end());
            }
        };
        append(decoded.BlockX, decoded.BlockZ);
        const RailLines::PointList children = m_lines->TownChildren(decoded.BlockX, decoded.BlockZ);
        for (const PlanPoint& child : *children)
            append(child.X, child.Z);
        // When no branch added anything, the shared list is handed on instead of an equal copy.
        if (list.size() > routes->size())
            return std::make_shared<const std::vector<Simulation::RailRoute>>(std::move(list));
        return routes;
    });
}

// Works in two passes: geometry meeting the box picks the lines, then each composed route is
// tested by its own bounds, since a line may also have routes that stay outside.
std::vector<Simulation::RailRoute> RailNetworkGen::RoutesInBox(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                               std::int64_t maxZ) const
{
    const RailRect box{minX, minZ, maxX, maxZ};
    std::unordered_set<std::int32_t> seen;
    std::vector<Simulation::RailRoute> found;
    // Several geometries can lead to the same line, so the same routes may come round again; seen
    // filters them by id.
    for (const RouteGeomPtr& g : RoutesIntersecting(minX, minZ, maxX, maxZ)) {
        const RailLinePtr line = LineForGeom(*g);
        if (!line)
            continue;
        const Seams::RailRouteList routes = ComposeAny(*line);
        for (const Simulation::RailRoute& r : *routes) {
            // A route is weighed once, whether it meets the box or not.
            if (!r.Waypoints || r.Waypoints->size() < 2 || !seen.insert(r.Id).second)
                continue;
            if (RouteBounds(r).Meets(box))
                found.push_back(r);
        }
    }
    // Sorting by id frees the result from the order in which geometry was found. Ids are unique
    // here, so there are no ties.
    std::sort(found.begin(), found.end(),
              [](const Simulation::RailRoute& a, const Simulation::RailRoute& b) { return a.Id < b.Id; });
    return found;
}

// Bounds are kept per waypoint list, not per route id. Without waypoints the rectangle is
// inverted, its minimum above its maximum, so no point lies in it.
RailRect RailNetworkGen::RouteBounds(const Simulation::RailRoute& route) const
{
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t Smallest = std::numeric_limits<std::int64_t>::min();
    if (!route.Waypoints)
        return {Largest, Largest, Smallest, Smallest};
    return m_routeBounds.GetOrAdd(route.Waypoints, [&] {
        // Starting inverted lets the first point set all four sides. Points (5, 9) and (2, 12)
        // give X 2 to 5 and Z 9 to 12, while an empty list stays inverted.
        RailRect b{Largest, Largest, Smallest, Smallest};
        for (const Core::Worlds::VoxelCoord& p : *route.Waypoints) {
            b.MinX = std::min(b.MinX, p.X);
            b.MinZ = std::min(b.MinZ, p.Z);
            b.MaxX = std::max(b.MaxX, p.X);
            b.MaxZ = std::max(b.MaxZ, p.Z);
        }
        return b;
    });
}

// Dir in the order tells which kind of line owns the geometry: 5 and 6 are the two cross-country
// cases, 7 is a town branch, and any other value is looked up as a line edge, with 2 setting the
// flag. The result can be null, which RoutesInBox skips.
RailLinePtr RailNetworkGen::LineForGeom(const RouteGeom& geom) const
{
    const RouteOrder& o = geom.Order;
    if (o.Dir == 5 || o.Dir == 6)
        return m_lines->CrossCountryLine(o.BlockX, o.BlockZ, o.Dir == 5);
    if (o.Dir == 7)
        return m_lines->TownBranchLine(o.BlockX, o.BlockZ);
    return m_lines->LineOfEdge(o.BlockX, o.BlockZ, o.Dir == 2);
}

// The caller must pick the half that stands at the wanted place: position, height and name are all
// taken from that end, and nothing here checks it against the id.
std::optional<Simulation::RailStation> RailNetworkGen::StationOfHalf(const RouteGeom& geom, bool useF, std::int32_t id,
                                                                     const std::string& suffix) const
{
    const StationHalf& half = useF ? geom.F : geom.S;
    const ProfilePtr profile = ProfileFor(geom);
    const std::int32_t level = useF ? profile->LevelF() : profile->LevelS();
    Simulation::RailStation station;
    station.Id = id;
    station.CityX = half.CityCenterX;
    station.CityZ = half.CityCenterZ;
    station.Platform = PlatformCenter(half, level, useF);
    station.Name = Tiers::CityNameGenerator::Generate(half.CitySeed) + suffix;
    return station;
}

// Any unculled edge touching the city can supply the station; edge k is preferred, then the one
// before it. On an open line with 4 edges, city 4 has no edge 4, so edge 3 is used. A circular
// line at city 0 falls back to edge n - 1.
std::optional<Simulation::RailStation> RailNetworkGen::BuildStation(std::int64_t bx, std::int64_t bz,
                                                                    const RailLine& line, std::int32_t slot) const
{
    const std::int32_t k = line.CityIndexOf(bx, bz);
    if (k < 0)
        return std::nullopt;
    const std::int32_t n = line.EdgeCount();
    std::optional<std::int32_t> second;
    if (k - 1 >= 0)
        second = k - 1;
    else if (line.Circular)
        second = n - 1;
    RouteGeomPtr geom;
    for (const std::optional<std::int32_t> candidate : {std::optional<std::int32_t>(k), second}) {
        if (!candidate || *candidate < 0 || *candidate >= n)
            continue;
        geom = GeomForLineEdge(line, *candidate);
        if (geom && !EdgeCulled(*geom))
            break;
        // Cleared so that after the loop a non-null geom means a usable edge, not the last one
        // rejected.
        geom = nullptr;
    }
    if (!geom)
        return std::nullopt;
    // The city may be at either end of the edge. The Town test keeps a town half with the same
    // block coordinates from being taken for the city.
    const bool useF = !geom->F.Town && geom->F.Site.BlockX == bx && geom->F.Site.BlockZ == bz;
    std::string suffix = " Central";
    // Orbital is decided first, so an orbital line is named Circle even where it is the city's
    // only line.
    if (line.Kind == Simulation::RailLineKind::Orbital)
        suffix = " Circle";
    else if (m_lines->LinesAtCity(bx, bz)->size() <= 1)
        suffix = " Station";
    return StationOfHalf(*geom, useF, Outdoor::CityGrid::EncodeId(bx, bz, slot), suffix);
}

std::optional<Simulation::RailStation> RailNetworkGen::BuildTownStation(std::int64_t tx, std::int64_t tz) const
{
    const RouteGeomPtr geom = TownBranchGeomFor(tx, tz);
    if (!geom)
        return std::nullopt;
    const bool useF = geom->F.Town && geom->F.Site.BlockX == tx && geom->F.Site.BlockZ == tz;
    return StationOfHalf(*geom, useF, Outdoor::CityGrid::EncodeId(tx, tz, 7), " Halt");
}

// The offset changes sign between the F and S ends, and Side can flip it again. For a half along X
// with AnchorZ 100 and Side 1, F puts the platform at Z 100 + PlatformOffset and S at 100 -
// PlatformOffset.
Core::Worlds::VoxelCoord RailNetworkGen::PlatformCenter(const StationHalf& half, std::int32_t level, bool atF)
{
    const std::int64_t o = atF ? PlatformOffset : -PlatformOffset;
    if (half.AlongX)
        return {half.AnchorX, level, half.AnchorZ + half.Side * o};
    return {half.AnchorX + half.Side * o, level, half.AnchorZ};
}

// Lines are matched by id, not by pointer. A line that does not stop at the city gives 0, which
// reads the same as a real slot 0, so ask only about lines known to call there.
std::int32_t RailNetworkGen::SlotAt(std::int64_t bx, std::int64_t bz, const RailLine& line) const
{
    const RailLines::EntryList entries = m_lines->LinesAtCity(bx, bz);
    for (const RailLines::LineEntry& entry : *entries)
        if (entry.Line->Id == line.Id)
            return entry.Slot;
    return 0;
}

} // namespace Kestrelmoor::WorldGen::Transit
