#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"
#include "worldgen/tiers/ZoneKind.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

constexpr int AreaBlockShift = 13;
constexpr int AreaClusterShift = 17;
constexpr std::int64_t AreaTownCell = 4096;
constexpr std::int64_t AreaZoneShift = 8;
constexpr std::int64_t AreaBlockSize = std::int64_t{1} << AreaBlockShift;
// Edges and cross-country lines are scanned this many blocks (cells) beyond the rectangle.
constexpr std::int64_t AreaScanMargin = 2;
// A neighbouring deck's envelope: its legs' bands grown along and across, its corner ring, and
// the heights around its deck top.
constexpr std::int64_t EnvelopeAlongReach = 15;
constexpr std::int64_t EnvelopeAcrossBelow = 15;
constexpr std::int64_t EnvelopeAcrossAbove = 14;
constexpr std::int64_t EnvelopeRing = 27;
constexpr std::int64_t EnvelopeBelow = 2;
constexpr std::int64_t EnvelopeAbove = 17;

// The placement lists one thread read last through BuildingAt, one per slot picked by the cell's
// low bits, so any 4 x 4 block of cells (a chunk's columns search at most 3 x 3) has a slot each.
// Station and support stamping ask them column by column, for the same few cells from every
// thread; a repeated read takes no lock and writes nothing another thread reads. A cell's
// placements are a pure function of the seed and the cell, so a kept list stays its answer.
struct RememberedPlacements {
    std::uint64_t Network = 0; // 0: empty (network ids start at 1)
    std::int64_t X = 0;
    std::int64_t Z = 0;
    RailNetworkGen::PlacementList List;
};
thread_local std::array<RememberedPlacements, 16> t_rememberedPlacements;

std::int64_t AreaFloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

std::vector<RouteGeomPtr> RailNetworkGen::RoutesIntersecting(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                             std::int64_t maxZ) const
{
    std::vector<RouteGeomPtr> routes;
    for (const RouteGeomPtr* g : StoredRoutes({minX, minZ, maxX, maxZ}))
        routes.push_back(*g);
    return routes;
}

std::vector<const RouteGeom*> RailNetworkGen::StoredRoutesIntersecting(std::int64_t minX, std::int64_t minZ,
                                                                       std::int64_t maxX, std::int64_t maxZ) const
{
    std::vector<const RouteGeom*> routes;
    for (const RouteGeomPtr* g : StoredRoutes({minX, minZ, maxX, maxZ}))
        routes.push_back(g->get());
    return routes;
}

std::vector<const RouteGeomPtr*> RailNetworkGen::StoredRoutes(const RailRect& rect) const
{
    std::vector<const RouteGeomPtr*> found;
    std::vector<MissingGeom> missing;
    ScanRoutes(rect, found, &missing);
    if (missing.empty())
        return found;
    // A fresh world: the geometries the scan needs (each reaching far into the network's lines)
    // are built on every thread waiting for what this scan serves, then the scan runs again.
    Seams::SharedWork::ForEach(missing.size(), [&](std::size_t i) {
        const MissingGeom& m = missing[i];
        switch (m.Of) {
        case MissingGeom::Kind::CityEdge: EdgeGeomFor(m.A, m.B, m.AlongX); break;
        case MissingGeom::Kind::CrossCountry: CrossCountryGeomFor(m.A, m.B, m.AlongX); break;
        case MissingGeom::Kind::BlockBranches: BranchesInBlock(m.A, m.B); break;
        }
    });
    found.clear();
    ScanRoutes(rect, found, nullptr);
    return found;
}

void RailNetworkGen::ScanRoutes(const RailRect& rect, std::vector<const RouteGeomPtr*>& found,
                                std::vector<MissingGeom>* missing) const
{
    // The stored value, or null (noting the key) when only stored values are read.
    const auto get = [missing](auto& table, const Key& key, MissingGeom::Kind kind,
                               auto&& build) -> decltype(&build()) {
        if (missing == nullptr)
            return &build();
        const auto* stored = table.TryGet(key);
        if (stored == nullptr)
            missing->push_back({kind, key.A, key.B, key.C != 0});
        return stored;
    };
    const auto& grid = m_outdoor->Cities();
    for (std::int64_t bz = (rect.MinZ >> AreaBlockShift) - AreaScanMargin;
         bz <= (rect.MaxZ >> AreaBlockShift) + AreaScanMargin; ++bz) {
        for (std::int64_t bx = (rect.MinX >> AreaBlockShift) - AreaScanMargin;
             bx <= (rect.MaxX >> AreaBlockShift) + AreaScanMargin; ++bx) {
            if (!grid.GetCity(bx, bz).Exists)
                continue;
            for (const bool alongX : {true, false}) {
                const RouteGeomPtr* g = get(m_edgeGeoms, {bx, bz, alongX ? 1 : 0}, MissingGeom::Kind::CityEdge,
                                            [&]() -> const RouteGeomPtr& { return EdgeGeomFor(bx, bz, alongX); });
                if (g != nullptr && *g && (*g)->Bounds.Meets(rect))
                    found.push_back(g);
            }
        }
    }
    for (std::int64_t cz = (rect.MinZ >> AreaClusterShift) - AreaScanMargin;
         cz <= (rect.MaxZ >> AreaClusterShift) + AreaScanMargin; ++cz) {
        for (std::int64_t cx = (rect.MinX >> AreaClusterShift) - AreaScanMargin;
             cx <= (rect.MaxX >> AreaClusterShift) + AreaScanMargin; ++cx) {
            for (const bool alongX : {true, false}) {
                const RouteGeomPtr* g =
                    get(m_crossCountryGeoms, {cx, cz, alongX ? 1 : 0}, MissingGeom::Kind::CrossCountry,
                        [&]() -> const RouteGeomPtr& { return CrossCountryGeomFor(cx, cz, alongX); });
                if (g != nullptr && *g && (*g)->Bounds.Meets(rect))
                    found.push_back(g);
            }
        }
    }
    // A branch that several blocks of the rectangle report is listed once.
    const std::size_t branchesFrom = found.size();
    for (std::int64_t bz = rect.MinZ >> AreaBlockShift; bz <= rect.MaxZ >> AreaBlockShift; ++bz) {
        for (std::int64_t bx = rect.MinX >> AreaBlockShift; bx <= rect.MaxX >> AreaBlockShift; ++bx) {
            const GeomList* branches = get(m_branchesNear, {bx, bz, 0}, MissingGeom::Kind::BlockBranches,
                                           [&]() -> const GeomList& { return BranchesInBlock(bx, bz); });
            if (branches == nullptr)
                continue;
            for (const RouteGeomPtr& g : **branches) {
                if (!g->Bounds.Meets(rect))
                    continue;
                const bool seen = std::any_of(found.begin() + static_cast<std::ptrdiff_t>(branchesFrom), found.end(),
                                              [&g](const RouteGeomPtr* o) { return (*o)->Order == g->Order; });
                if (!seen)
                    found.push_back(&g);
            }
        }
    }
}

const RailNetworkGen::GeomList& RailNetworkGen::BranchesInBlock(std::int64_t bx, std::int64_t bz) const
{
    return Memoised(m_branchesNear, {bx, bz, 0}, [&] {
        const RailRect block{bx * AreaBlockSize, bz * AreaBlockSize, bx * AreaBlockSize + AreaBlockSize - 1,
                             bz * AreaBlockSize + AreaBlockSize - 1};
        std::vector<RouteGeomPtr> branches;
        const auto& grid = m_outdoor->Cities();
        const std::int64_t tz0 = AreaFloorDiv(block.MinZ - BranchReach, AreaTownCell);
        const std::int64_t tz1 = AreaFloorDiv(block.MaxZ + BranchReach, AreaTownCell);
        const std::int64_t tx0 = AreaFloorDiv(block.MinX - BranchReach, AreaTownCell);
        const std::int64_t tx1 = AreaFloorDiv(block.MaxX + BranchReach, AreaTownCell);
        for (std::int64_t tz = tz0; tz <= tz1; ++tz) {
            for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
                const auto& town = grid.GetTown(tx, tz);
                if (!town.Exists)
                    continue;
                if (RouteGeomPtr g = TownBranchGeomFor(town.CellX, town.CellZ); g && g->Bounds.Meets(block))
                    branches.push_back(std::move(g));
            }
        }
        return std::make_shared<const std::vector<RouteGeomPtr>>(std::move(branches));
    });
}

RailNetworkGen::LegList RailNetworkGen::LegsCrossingZone(std::int64_t zx, std::int64_t zz) const
{
    static const LegList none = std::make_shared<const std::vector<RouteLeg>>();
    return Memoised(m_zoneLegs, {zx, zz, 0}, [&]() -> LegList {
        const std::int64_t minX = zx << AreaZoneShift, minZ = zz << AreaZoneShift;
        const std::int64_t maxX = minX + 255, maxZ = minZ + 255;
        std::vector<RouteLeg> legs;
        for (const RouteGeomPtr& g : RoutesIntersecting(minX, minZ, maxX, maxZ)) {
            for (const RouteLeg& leg : *g->Legs) {
                const std::int64_t crossLo = leg.AlongX ? minZ : minX, crossHi = leg.AlongX ? maxZ : maxX;
                const std::int64_t alongLo = leg.AlongX ? minX : minZ, alongHi = leg.AlongX ? maxX : maxZ;
                if (leg.Cross >= crossLo && leg.Cross <= crossHi && leg.A0 <= alongLo && leg.A1 >= alongHi)
                    legs.push_back(leg);
            }
        }
        if (legs.empty())
            return none;
        const auto tuple = [](const RouteLeg& l) { return std::tuple(l.AlongX, l.Cross, l.A0, l.A1); };
        std::sort(legs.begin(), legs.end(), [&](const RouteLeg& a, const RouteLeg& b) { return tuple(a) < tuple(b); });
        legs.erase(std::unique(legs.begin(), legs.end()), legs.end());
        return std::make_shared<const std::vector<RouteLeg>>(std::move(legs));
    });
}

RailNetworkGen::GeomList RailNetworkGen::EnvelopeNeighbors(const RouteGeom& geom) const
{
    return Memoised(m_envelopeNeighbors, OrderKey(geom.Order), [&] {
        std::vector<RouteGeomPtr> others =
            RoutesIntersecting(geom.Bounds.MinX, geom.Bounds.MinZ, geom.Bounds.MaxX, geom.Bounds.MaxZ);
        std::erase_if(others, [&geom](const RouteGeomPtr& o) { return o->Order == geom.Order; });
        return std::make_shared<const std::vector<RouteGeomPtr>>(std::move(others));
    });
}

bool RailNetworkGen::RouteEnvelopeBlocksBand(const RouteGeom& geom, std::int64_t x, std::int64_t z, std::int32_t yLo,
                                             std::int32_t yHi) const
{
    // The envelope of a deck top: from 2 below it to 17 above.
    const auto meets = [yLo, yHi](std::int32_t top) {
        return std::int64_t{yHi} >= std::int64_t{top} - EnvelopeBelow &&
               std::int64_t{yLo} <= std::int64_t{top} + EnvelopeAbove;
    };
    const RailRect column{x, z, x, z};
    for (const RouteGeomPtr& n : *EnvelopeNeighbors(geom)) {
        // A route's bounds hold its legs' bands and its corner ring with room to spare.
        if (!n->Bounds.Meets(column))
            continue;
        const ProfilePtr profile = ProfileFor(*n);
        const HumpList humps = HumpsFor(*n);
        for (std::int32_t j = 0; j < n->LegCount(); ++j) {
            const RouteLeg& leg = n->Leg(j);
            const std::int64_t u = leg.AlongX ? x : z;
            const std::int64_t v = (leg.AlongX ? z : x) - leg.Cross;
            if (u >= leg.A0 - EnvelopeAlongReach && u <= leg.A1 + EnvelopeAlongReach && v >= -EnvelopeAcrossBelow &&
                v <= EnvelopeAcrossAbove && meets(RouteGeom::DeckTopAt(j, u, *profile, *humps)))
                return true;
        }
        if (const std::optional<RouteArc> arc = ArcFor(*n)) {
            const std::int64_t dx = x - arc->CenterX(), dz = z - arc->CenterZ();
            if (dx * arc->DirIn >= 0 && dz * arc->DirOut <= 0) {
                const std::int64_t r = RouteArc::ISqrt(dx * dx + dz * dz);
                if (r >= arc->Radius - EnvelopeRing && r <= arc->Radius + EnvelopeRing &&
                    meets(profile->At(0, arc->CenterX())))
                    return true;
            }
        }
    }
    return false;
}

bool RailNetworkGen::BuildingAt(std::int64_t x, std::int64_t z) const
{
    if (!m_placementsOfZone)
        return false;
    for (std::int64_t zz = (z - BuildingSearch) >> AreaZoneShift; zz <= (z + BuildingSearch) >> AreaZoneShift; ++zz)
        for (std::int64_t zx = (x - BuildingSearch) >> AreaZoneShift; zx <= (x + BuildingSearch) >> AreaZoneShift;
             ++zx) {
            RememberedPlacements& slot = t_rememberedPlacements[static_cast<std::size_t>((zx & 3) | ((zz & 3) << 2))];
            if (slot.Network != m_id || slot.X != zx || slot.Z != zz) {
                // The source may read other cells' buildings; this slot is filled after.
                PlacementList fresh = m_placementsOfZone(zx, zz);
                slot.Network = m_id;
                slot.X = zx;
                slot.Z = zz;
                slot.List = std::move(fresh);
            }
            const PlacementList& placements = slot.List;
            if (!placements)
                continue;
            for (const auto& p : *placements)
                if (p->OriginX - BuildingMargin <= x && x < p->OriginX + p->Width + BuildingMargin &&
                    p->OriginZ - BuildingMargin <= z && z < p->OriginZ + p->Depth + BuildingMargin)
                    return true;
        }
    return false;
}

std::uint16_t RailNetworkGen::RoadSurface(std::int64_t x, std::int64_t z) const
{
    if (const auto& overlay = OrganicTile(x, z); overlay->IsOrganicAt(x, z))
        return overlay->SurfaceMaterialAt(x, z);
    return SquareGridSurface(x, z);
}

std::uint16_t RailNetworkGen::RoadSurfaceAt(std::int64_t x, std::int64_t z) const
{
    // Every column of a cell with a plan is organic in its overlay, whatever its sample.
    if (const CellStreets& streets = OrganicCellStreets(x, z); streets.Plan)
        return Seams::OrganicOverlay::SurfaceMaterial(streets.Plan->Sample(streets.Window, x, z).Surface);
    return SquareGridSurface(x, z);
}

std::uint16_t RailNetworkGen::SquareGridSurface(std::int64_t x, std::int64_t z) const
{
    // The cell's kind and road edges, as its zone answer holds them.
    const auto tile = static_cast<std::uint32_t>(m_outdoor->Zones().GetTile(x >> AreaZoneShift, z >> AreaZoneShift));
    if (static_cast<Tiers::ZoneKind>(tile >> 4) == Tiers::ZoneKind::Water)
        return 0;
    return Tiers::RoadGeometry::Surface(static_cast<std::uint8_t>(tile & 15), static_cast<std::int32_t>(x & 255),
                                        static_cast<std::int32_t>(z & 255));
}

const std::shared_ptr<const Seams::OrganicOverlay>& RailNetworkGen::OrganicTile(std::int64_t x, std::int64_t z) const
{
    const Key key{x >> AreaZoneShift, z >> AreaZoneShift, 0};
    // The planner answers the one empty overlay for a cell without organic streets.
    return m_overlays.GetOrAdd(key, [&] {
        return m_outdoor->StreetPlanner().GetOverlay(key.A << AreaZoneShift, key.B << AreaZoneShift, 256);
    });
}

const RailNetworkGen::CellStreets& RailNetworkGen::OrganicCellStreets(std::int64_t x, std::int64_t z) const
{
    const Key key{x >> AreaZoneShift, z >> AreaZoneShift, 0};
    return *m_cellStreets.GetOrAdd(key, [&] {
        // The overlay of the cell takes the plan of the cell's own verdict and gathers its
        // streets around the cell's 256 x 256 columns.
        auto streets = std::make_shared<CellStreets>();
        const Outdoor::OrganicStreetPlanner& planner = m_outdoor->StreetPlanner();
        if (const Outdoor::OrganicVerdict v = planner.Verdict(key.A, key.B); v.Organic)
            if ((streets->Plan = planner.PlanFor(v.Bx, v.Bz)))
                streets->Window = streets->Plan->Gather(key.A << AreaZoneShift, key.B << AreaZoneShift,
                                                        (key.A << AreaZoneShift) + 255, (key.B << AreaZoneShift) + 255);
        return std::shared_ptr<const CellStreets>(std::move(streets));
    });
}

std::size_t RailNetworkGen::OrganicTileCount() const
{
    return m_overlays.Size();
}

} // namespace Kestrelmoor::WorldGen::Transit
