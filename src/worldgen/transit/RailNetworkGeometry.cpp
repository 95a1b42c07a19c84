/*
 * Turns the lines of a rail network into the geometry of single routes: two station halves F and
 * S, the legs between them, an order and bounds. A lookup by line edge goes to one of three memo
 * tables, and the matching Compute method fills it; all three methods end in LGrammar, which lays
 * an L with its first leg along X. The rest works on a finished geometry: deck levels surveyed
 * from terrain columns, an arc that rounds the corner, and the points of a path along a leg. Arcs
 * are memoised under the route's order, so two routes must not share one.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

constexpr std::int32_t GeomSign(std::int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Zone cells of 256 voxels.
constexpr std::int64_t GeomZoneOf(std::int64_t v)
{
    // The shift rounds down below zero too: 300 falls in cell 1 and -1 in cell -1, where a
    // division by 256 would put -1 into cell 0.
    return v >> 8;
}

// Geometries without an arc, and legs of other counts, share one answer.
constexpr std::int32_t ArcLegCount = 2;

} // namespace

// ---- Geometry of the three kinds of edge.

const RouteGeomPtr& RailNetworkGen::EdgeGeomFor(std::int64_t x, std::int64_t z, bool alongX) const
{
    // The last part of the key tells the two edges of one block apart; without it the edge along X
    // and the edge along Z from (x, z) would share an answer.
    return Memoised(m_edgeGeoms, {x, z, alongX ? 1 : 0}, [&] { return ComputeGeom(x, z, alongX); });
}

const RouteGeomPtr& RailNetworkGen::CrossCountryGeomFor(std::int64_t cx, std::int64_t cz, bool alongX) const
{
    return Memoised(m_crossCountryGeoms, {cx, cz, alongX ? 1 : 0},
                    [&] { return ComputeCrossCountryGeom(cx, cz, alongX); });
}

const RouteGeomPtr& RailNetworkGen::TownBranchGeomFor(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_townBranchGeoms, {tx, tz, 0}, [&] { return ComputeTownBranchGeom(tx, tz); });
}

// Picks the memo table by the kind of line. The edge number matters only for the remaining kinds,
// since a cross-country line and a town branch are treated as a single route each.
RouteGeomPtr RailNetworkGen::GeomForLineEdge(const RailLine& line, std::int32_t edge) const
{
    if (line.Kind == Simulation::RailLineKind::CrossCountry) {
        const auto id = Outdoor::CityGrid::DecodeId(line.Id);
        // Slot 5 in the line's id stands for the axis along X, matching the 5 that
        // ComputeCrossCountryGeom puts into the order.
        return CrossCountryGeomFor(id.BlockX, id.BlockZ, id.Slot == 5);
    }
    if (line.Kind == Simulation::RailLineKind::TownBranch) {
        // The town is the second entry of the line's cities; at() throws if the list holds fewer
        // than two.
        const PlanPoint& town = line.Cities->at(1);
        return TownBranchGeomFor(town.X, town.Z);
    }
    const auto [a, b] = line.Edge(edge);
    // The two ends are reduced to a block and an axis, the form in which EdgeGeomFor takes an
    // edge.
    const RailLines::EdgeKeyValue key = RailLines::EdgeKey(a.X, a.Z, b.X, b.Z);
    return EdgeGeomFor(key.X, key.Z, key.AlongX);
}

// Pairs the block with its next neighbour on the chosen axis: (3, 5) goes with (4, 5) along X and
// with (3, 6) along Z. The result is null if either block has no city or if no line uses the edge.
RouteGeomPtr RailNetworkGen::ComputeGeom(std::int64_t bx, std::int64_t bz, bool alongX) const
{
    const std::int64_t ox = alongX ? bx + 1 : bx;
    const std::int64_t oz = alongX ? bz : bz + 1;
    const auto& grid = m_outdoor->Cities();
    if (!grid.GetCity(bx, bz).Exists || !grid.GetCity(ox, oz).Exists)
        return nullptr;
    const RailLinePtr line = m_lines->LineOfEdge(bx, bz, alongX);
    if (!line)
        return nullptr;
    // Z comes before X, and the last number keeps the kinds and axes apart: 2 or 4 here, 5 or 6
    // for cross-country routes, 7 for town branches. Routes with equal coordinates therefore still
    // differ in their order.
    const RouteOrder order{bz, bx, alongX ? 2 : 4};
    // The F end is always the block of even parity.
    if (!RailLines::IsOddBlock(bx, bz))
        return BuildGeom(*line, bx, bz, ox, oz, order);
    return BuildGeom(*line, ox, oz, bx, bz, order);
}

RouteGeomPtr RailNetworkGen::ComputeCrossCountryGeom(std::int64_t cx, std::int64_t cz, bool alongX) const
{
    const RailLinePtr line = m_lines->CrossCountryLine(cx, cz, alongX);
    if (!line)
        return nullptr;
    const PlanPoint c0 = line->Cities->at(0), c1 = line->Cities->at(1);
    const bool odd0 = RailLines::IsOddBlock(c0.X, c0.Z), odd1 = RailLines::IsOddBlock(c1.X, c1.Z);
    // F has to be the even end and S the odd one, so two ends of equal parity give no route.
    if (odd0 == odd1)
        return nullptr;
    const PlanPoint f = odd0 ? c1 : c0, s = odd0 ? c0 : c1;
    return BuildGeom(*line, f.X, f.Z, s.X, s.Z, RouteOrder{cz, cx, alongX ? 5 : 6});
}

RouteGeomPtr RailNetworkGen::BuildGeom(const RailLine& line, std::int64_t fx, std::int64_t fz, std::int64_t sx,
                                       std::int64_t sz, RouteOrder order) const
{
    const auto& grid = m_outdoor->Cities();
    const auto& cityF = grid.GetCity(fx, fz);
    const auto& cityS = grid.GetCity(sx, sz);
    const std::int32_t slotF = SlotAt(fx, fz, line), slotS = SlotAt(sx, sz, line);
    const PlanPoint aF = m_lines->LineAnchor(fx, fz, line), aS = m_lines->LineAnchor(sx, sz, line);
    // Anchors level on an axis would make LGrammar return one straight leg. Refusing them here
    // means that a geometry from this method has exactly two legs, the count ArcFor asks for.
    if (aF.X == aS.X || aF.Z == aS.Z)
        return nullptr;
    LShape shape = LGrammar(aF.X, aF.Z, aS.X, aS.Z);

    const auto half = [](std::int64_t bx, std::int64_t bz, std::int32_t slot, PlanPoint a, bool alongX,
                         std::int32_t side, const Outdoor::CityInfo& city) {
        StationHalf h;
        h.Site = {Outdoor::CityGrid::EncodeId(bx, bz, slot), bx, bz, slot, GeomZoneOf(a.X), GeomZoneOf(a.Z)};
        h.AnchorX = a.X;
        h.AnchorZ = a.Z;
        h.AlongX = alongX;
        h.Side = side;
        // The tower end points along the station's own axis towards the city centre: a station
        // along X at 100 gets 1 for a centre at 140 and -1 for one at 60. A tie gives 1.
        h.TowerEnd = (alongX ? city.CenterX : city.CenterZ) >= (alongX ? a.X : a.Z) ? 1 : -1;
        h.CitySeed = city.Seed;
        h.CityCenterX = city.CenterX;
        h.CityCenterZ = city.CenterZ;
        h.Town = false;
        return h;
    };
    auto geom = std::make_shared<RouteGeom>();
    geom->F = half(fx, fz, slotF, aF, shape.FirstAlongX, shape.SideF, cityF);
    geom->S = half(sx, sz, slotS, aS, shape.LastAlongX, shape.SideS, cityS);
    geom->Order = order;
    geom->Line = {line.Id, line.Kind, line.ColorIndex(), line.IsTerminus(fx, fz), line.IsTerminus(sx, sz)};
    // The bounds read the legs, so they are taken before the next statement moves the legs out of
    // the shape.
    geom->Bounds = RouteGeom::ComputeBounds(shape.Legs, geom->F, geom->S);
    geom->Legs = std::make_shared<const std::vector<RouteLeg>>(std::move(shape.Legs));
    return geom;
}

// Joins two points with one leg if they are level on an axis, otherwise with two. A leg stores its
// range in rising order whichever way the route runs. From (0, 0) to (300, -200) the first leg
// runs along X from -Overrun to 300 at Z 0, the second along Z from -200 - Overrun to 0 at X 300,
// and both sides come out as 1.
RailNetworkGen::LShape RailNetworkGen::LGrammar(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz)
{
    LShape shape;
    // Two equal points end up here as well: the leg is then 2 * Overrun long and both sides are 0.
    if (ax == bx) {
        shape.Legs.push_back({false, std::min(az, bz) - Overrun, std::max(az, bz) + Overrun, bx});
        shape.SideF = shape.SideS = -GeomSign(bz - az);
        return shape;
    }
    if (az == bz) {
        shape.Legs.push_back({true, std::min(ax, bx) - Overrun, std::max(ax, bx) + Overrun, bz});
        shape.SideF = shape.SideS = GeomSign(bx - ax);
        shape.FirstAlongX = shape.LastAlongX = true;
        return shape;
    }
    // An L turning at the corner (bx, az): each leg overruns its station and stops at the corner.
    shape.Legs.push_back(ax < bx ? RouteLeg{true, ax - Overrun, bx, az} : RouteLeg{true, bx, ax + Overrun, az});
    shape.Legs.push_back(bz > az ? RouteLeg{false, az, bz + Overrun, bx} : RouteLeg{false, bz - Overrun, az, bx});
    shape.FirstAlongX = true;
    shape.LastAlongX = false;
    shape.SideF = GeomSign(bx - ax);
    shape.SideS = -GeomSign(bz - az);
    return shape;
}

// Builds the route between a town and its parent, which is either a city hub or another town. It
// gathers the parent's data first, then lays the L and fills both halves. The result is null
// without a line or a parent, for a hub block without a city, and when the parent town has no
// ladder slot for this town.
RouteGeomPtr RailNetworkGen::ComputeTownBranchGeom(std::int64_t tx, std::int64_t tz) const
{
    const RailLinePtr line = m_lines->TownBranchLine(tx, tz);
    if (!line)
        return nullptr;
    const RailLines::TownParent p = m_lines->TownParentOf(tx, tz);
    const std::int64_t px = p.Ax, pz = p.Az;
    const auto& grid = m_outdoor->Cities();

    PlanPoint parentAnchor;
    bool parentFirst = false;
    std::int32_t siteId = 0, siteDir = 0;
    std::uint64_t seed = 0;
    PlanPoint centre;
    if (p.Kind == RailLines::TownParentKind::Hub) {
        const auto& city = grid.GetCity(px, pz);
        if (!city.Exists)
            return nullptr;
        const std::int32_t slot = SlotAt(px, pz, *line);
        parentAnchor = m_lines->LineAnchor(px, pz, *line);
        // An even hub is the F end, as in ComputeGeom. It thereby gets the leg along X, the same
        // axis on which HubLevelFor surveys an even block.
        parentFirst = !RailLines::IsOddBlock(px, pz);
        siteId = Outdoor::CityGrid::EncodeId(px, pz, slot);
        siteDir = slot;
        seed = city.Seed;
        centre = {city.CenterX, city.CenterZ};
    } else if (p.Kind == RailLines::TownParentKind::Town) {
        parentAnchor = m_lines->TownAnchor(px, pz, tx, tz);
        const std::int32_t ladder = m_lines->TownLadderSlot(px, pz, tx, tz);
        if (ladder < 0)
            return nullptr;
        // LGrammar gives F the leg along X. A parent town whose axis runs along X therefore has to
        // be F for its station to lie on that axis; any other parent town becomes S and gets the
        // leg along Z.
        parentFirst = m_lines->TownAxisAlongX(px, pz);
        siteId = Outdoor::CityGrid::EncodeId(tx, tz, 7);
        siteDir = ladder;
        seed = grid.TownSeed(px, pz);
        centre = RailLines::TownCenter(px, pz);
    } else {
        return nullptr;
    }

    PlanPoint townAnchor = m_lines->TownAnchor(tx, tz, tx, tz);
    // The town's own missing slot falls back to 0, while a missing slot at the parent has already
    // ended the build.
    const std::int32_t townLadder = std::max(m_lines->TownLadderSlot(tx, tz, tx, tz), 0);
    // The two anchors must differ on both axes for an L with a real turn.
    if (townAnchor.X == parentAnchor.X)
        townAnchor.X = parentAnchor.X + TownNudge;
    // The town gives way and the parent keeps its anchor: with both at Z 500, the town moves to
    // 500 + TownNudge.
    if (townAnchor.Z == parentAnchor.Z)
        townAnchor.Z = parentAnchor.Z + TownNudge;

    LShape shape = parentFirst ? LGrammar(parentAnchor.X, parentAnchor.Z, townAnchor.X, townAnchor.Z)
                               : LGrammar(townAnchor.X, townAnchor.Z, parentAnchor.X, parentAnchor.Z);
    // The shape speaks of F and S; these four values translate it back to parent and town, so that
    // the halves below can be filled without asking which one comes first.
    const bool parentAlongX = parentFirst ? shape.FirstAlongX : shape.LastAlongX;
    const std::int32_t parentSide = parentFirst ? shape.SideF : shape.SideS;
    const bool townAlongX = parentFirst ? shape.LastAlongX : shape.FirstAlongX;
    const std::int32_t townSide = parentFirst ? shape.SideS : shape.SideF;

    StationHalf parent;
    parent.Site = {siteId, px, pz, siteDir, GeomZoneOf(parentAnchor.X), GeomZoneOf(parentAnchor.Z)};
    parent.AnchorX = parentAnchor.X;
    parent.AnchorZ = parentAnchor.Z;
    parent.AlongX = parentAlongX;
    parent.Side = parentSide;
    parent.TowerEnd = (parentAlongX ? centre.X : centre.Z) >= (parentAlongX ? parentAnchor.X : parentAnchor.Z) ? 1 : -1;
    parent.CitySeed = seed;
    parent.CityCenterX = centre.X;
    parent.CityCenterZ = centre.Z;
    // HalfLevelFor reads this flag to choose between the town's and the hub's deck level, for
    // which the block coordinates of the site mean different things.
    parent.Town = p.Kind == RailLines::TownParentKind::Town;

    StationHalf town;
    const PlanPoint townCentre = RailLines::TownCenter(tx, tz);
    town.Site = {
        Outdoor::CityGrid::EncodeId(tx, tz, 7), tx, tz, townLadder, GeomZoneOf(townAnchor.X), GeomZoneOf(townAnchor.Z)};
    town.AnchorX = townAnchor.X;
    town.AnchorZ = townAnchor.Z;
    town.AlongX = townAlongX;
    town.Side = townSide;
    town.TowerEnd = 1;
    town.CitySeed = grid.TownSeed(tx, tz);
    town.CityCenterX = townCentre.X;
    town.CityCenterZ = townCentre.Z;
    town.Town = true;

    auto geom = std::make_shared<RouteGeom>();
    // This choice has to follow the order of the arguments given to LGrammar, because the first
    // leg belongs to F.
    geom->F = parentFirst ? parent : town;
    geom->S = parentFirst ? town : parent;
    geom->Order = {tz, tx, 7};
    geom->Line = {line->Id, Simulation::RailLineKind::TownBranch, 0, true, true};
    geom->Bounds = RouteGeom::ComputeBounds(shape.Legs, geom->F, geom->S);
    geom->Legs = std::make_shared<const std::vector<RouteLeg>>(std::move(shape.Legs));
    return geom;
}

// Appends the start of a stretch on one leg and the places in between where the height may change,
// each one voxel above the deck top. The end (x1, z1) is left out, so a following stretch can
// begin there without doubling the point. A stretch of no length adds just its start.
void RailNetworkGen::AppendSegment(std::vector<Core::Worlds::VoxelCoord>& points, const RouteGeom& geom,
                                   const RouteProfile& profile, std::span<const DeckHump> humps,
                                   std::span<const RouteStop> stops, std::int32_t leg, std::int64_t x0, std::int64_t z0,
                                   std::int64_t x1, std::int64_t z1)
{
    const bool alongX = geom.Leg(leg).AlongX;
    const std::int64_t u0 = alongX ? x0 : z0, u1 = alongX ? x1 : z1;
    points.emplace_back(x0, RouteGeom::DeckTopAt(leg, u0, profile, humps) + 1, z0);
    const std::int64_t lo = std::min(u0, u1), hi = std::max(u0, u1);
    std::vector<std::int64_t> marks;
    std::vector<std::pair<std::int64_t, std::int64_t>> zones;
    const auto inside = [lo, hi](std::int64_t u) { return lo < u && u < hi; };
    for (const RouteStop& s : stops)
        if (s.Leg == leg && inside(s.Along))
            marks.push_back(s.Along);
    for (const DeckHump& h : humps) {
        if (h.Leg != leg)
            continue;
        // A hump that does not rise above the profile leaves no marks and does not displace the
        // regular samples.
        const std::int64_t rise = std::int64_t{h.Top} - profile.At(leg, h.Along);
        if (rise <= 0)
            continue;
        // The hump is marked at both edges of its shoulder and at both feet, 16 voxels further out
        // for each voxel of rise: a rise of 3 puts the feet 48 beyond the shoulder.
        const std::int64_t w = 16 * rise + HumpShoulder;
        zones.emplace_back(h.Along - w, h.Along + w);
        for (const std::int64_t u : {h.Along - w, h.Along - HumpShoulder, h.Along + HumpShoulder, h.Along + w})
            if (inside(u))
                marks.push_back(u);
    }
    // Starts at the first grid multiple strictly above lo: on a grid of 16, both 32 and 33 give
    // 48. The mask works only for a power of two. Multiples inside a hump's zone are dropped, as
    // the hump's own marks stand there.
    for (std::int64_t g = (lo + SampleGrid) & ~(SampleGrid - 1); g < hi; g += SampleGrid) {
        const bool covered = std::any_of(zones.begin(), zones.end(),
                                         [g](const auto& zone) { return zone.first <= g && g <= zone.second; });
        if (!covered)
            marks.push_back(g);
    }
    // Marks come from three sources, so they are sorted into the direction of travel first. Equal
    // marks, such as a stop on a shoulder's edge, are then neighbours, and the loop below can skip
    // them by looking one back.
    std::sort(marks.begin(), marks.end());
    if (u1 < u0)
        std::reverse(marks.begin(), marks.end());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (i > 0 && marks[i] == marks[i - 1])
            continue;
        const std::int64_t u = marks[i];
        const std::int64_t y = RouteGeom::DeckTopAt(leg, u, profile, humps) + 1;
        if (alongX)
            points.emplace_back(u, y, z0);
        else
            points.emplace_back(x0, y, u);
    }
}

// ---- Deck levels.

std::int32_t RailNetworkGen::TownLevelFor(std::int64_t tx, std::int64_t tz) const
{
    // The survey is made at the town's centre and not at an anchor, so the town has one level
    // whichever branch asks for it.
    return Memoised(m_townLevels, {tx, tz, 0}, [&] {
        const PlanPoint c = RailLines::TownCenter(tx, tz);
        return SurveyDeckLevel(c.X, c.Z, m_lines->TownAxisAlongX(tx, tz));
    });
}

std::int32_t RailNetworkGen::HalfLevelFor(const StationHalf& half) const
{
    return half.Town ? TownLevelFor(half.Site.BlockX, half.Site.BlockZ)
                     : HubLevelFor(half.Site.BlockX, half.Site.BlockZ);
}

std::int32_t RailNetworkGen::SurveyDeckLevel(std::int64_t x, std::int64_t z, bool alongX) const
{
    return SurveyLevel(x, z, alongX,
                       [this](std::int64_t cx, std::int64_t cz) { return m_outdoor->SampleColumn(cx, cz); });
}

std::int32_t RailNetworkGen::HubLevelFor(std::int64_t bx, std::int64_t bz) const
{
    return Memoised(m_hubLevels, {bx, bz, 0}, [&] {
        const PlanPoint hub = m_lines->HubAnchor(bx, bz);
        // Even hubs are surveyed along X and odd ones along Z, matching the leg that BuildGeom
        // gives to the F and the S end.
        return SurveyDeckLevel(hub.X, hub.Z, !RailLines::IsOddBlock(bx, bz));
    });
}

std::int32_t RailNetworkGen::StopLevelFor(std::int64_t x, std::int64_t z, bool alongX) const
{
    return Memoised(m_stopLevels, {x, z, 0}, [&] { return SurveyDeckLevel(x, z, alongX); });
}

// ---- Corner arcs.

std::optional<RouteArc> RailNetworkGen::ArcFor(const RouteGeom& geom) const
{
    // Tested before the lookup, so that geometries of other leg counts never reach the table.
    if (geom.LegCount() != ArcLegCount)
        return std::nullopt;
    return Memoised(m_arcs, OrderKey(geom.Order), [&] { return ComputeArc(geom); });
}

std::optional<RouteArc> RailNetworkGen::ComputeArc(const RouteGeom& geom)
{
    const std::int64_t dx = geom.S.AnchorX - geom.F.AnchorX;
    const std::int64_t dz = geom.S.AnchorZ - geom.F.AnchorZ;
    // The shorter leg limits the radius, because StraightRun must remain between the arc and each
    // anchor: with 300 along X and 120 along Z the limit is 120 - StraightRun. If that falls below
    // MinRadius, or even below zero, the corner stays sharp.
    std::int64_t r = std::min(std::abs(dx) - RouteArc::StraightRun, std::abs(dz) - RouteArc::StraightRun);
    r = std::min<std::int64_t>(r, RouteArc::MaxRadius);
    if (r < RouteArc::MinRadius)
        return std::nullopt;
    // The corner lies at the X of S and the Z of F because the first leg runs along X; the signs
    // tell which way S lies from F.
    return RouteArc{geom.S.AnchorX, geom.F.AnchorZ, GeomSign(dx), GeomSign(dz), static_cast<std::int32_t>(r)};
}

} // namespace Kestrelmoor::WorldGen::Transit
