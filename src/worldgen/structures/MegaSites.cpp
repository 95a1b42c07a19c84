/*
 * Decides whether a zone cell carries one oversized building and on which of its 4 x 4 tiles it
 * stands. TryGetMegaSite tries its rules in a fixed order, crown first, then retail park, malls,
 * works and towers, and the first that yields a block wins. Blocks come from TryFindBlock, which
 * ranks shapes and lets ScanShape look for a place clear of road tiles. Where one cell must be
 * picked from many, a seeded scan names the winner and each cell asks whether it is that one.
 * Draws are derived from seeds by label and salt, so neighbouring queries agree without shared
 * state.
 */
#include "worldgen/structures/MegaSites.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/CivicAmenities.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;

constexpr std::int32_t GridTiles = 4;
constexpr std::int32_t CrownDensity = 200;
constexpr std::uint64_t WindowCells = MegaSites::WindowSize * MegaSites::WindowSize;
constexpr std::int32_t AtriumSide = 3;

bool IsMaskTile(const MegaSites::TileMask& mask, std::int32_t x, std::int32_t z)
{
    // Tiles outside the grid count as free of road, so a block at the cell's edge gets no road
    // contact from the neighbouring cell.
    return x >= 0 && z >= 0 && x < GridTiles && z < GridTiles && mask[static_cast<std::size_t>(z * GridTiles + x)];
}

bool BlockHitsMask(const MegaSites::TileMask& mask, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d)
{
    for (std::int32_t tz = z; tz < z + d; ++tz)
        for (std::int32_t tx = x; tx < x + w; ++tx)
            if (IsMaskTile(mask, tx, tz))
                return true;
    return false;
}

bool AroundOrigin(std::int64_t zx, std::int64_t zz)
{
    // The four cells that meet at the world origin; no mega site, crown or retail park is put
    // there.
    return (zx == -1 || zx == 0) && (zz == -1 || zz == 0);
}

bool RollBelow(std::uint64_t seed, const char* label, std::uint64_t salt, std::uint64_t permille)
{
    // A permille of 340 passes for remainders 0 to 339. Changing a label or salt changes the draw
    // and with it the generated world.
    return SeedDerivation::Derive(seed, label, salt) % 1000 < permille;
}

constexpr std::int32_t RetailScanSide = 33;
constexpr std::int32_t MinRailLength = 129;
constexpr std::int64_t RailHalfBand = 27;
constexpr std::int64_t FacadeMargin = 8;
constexpr std::int32_t ModuleVoxels = 24;
constexpr std::int32_t TileVoxels = 64;
constexpr std::int64_t CellVoxels = 256;
constexpr std::int32_t MaxSiteSlope = 16;

} // namespace

MegaSites::CellAnswer MegaSites::CrownWindowAnchorFor(std::int64_t zx, std::int64_t zz)
{
    // The spawn window is tested first, so its cells get its anchor even where the repeating
    // windows would also claim them.
    if (zx >= SpawnAnchor && zx < SpawnAnchor + WindowSize && zz >= SpawnAnchor && zz < SpawnAnchor + WindowSize)
        return {true, SpawnAnchor, SpawnAnchor};
    if (!InCrownWindow(zx) || !InCrownWindow(zz))
        return {};
    // Windows repeat every 32 cells with the anchor at offset 10: zx = 45 gives 32 + 10 = 42. The
    // mask rounds down for negative cells too, so -20 gives -32 + 10 = -22.
    return {true, (zx & ~std::int64_t{31}) | 10, (zz & ~std::int64_t{31}) | 10};
}

bool MegaSites::IsCrownHost(const Tiers::ZoneCellInfo& zone)
{
    return (zone.Kind == ZoneKind::HighDensityResidential || zone.Kind == ZoneKind::Commercial ||
            zone.Kind == ZoneKind::Civic) &&
           zone.Density >= CrownDensity;
}

MegaSites::CellAnswer MegaSites::CrownScan(const ZoneLookup& zones, const CellTest& excluded, std::int64_t ax,
                                           std::int64_t az)
{
    // The scan is seeded from the anchor cell, not from the asking cell, so every cell of the
    // window computes the same winner.
    const std::uint64_t s = SeedDerivation::Derive(zones(ax, az).Seed, "crown", 0);
    for (std::uint64_t i = 0; i < WindowCells; ++i) {
        // Walks the window once from a seeded start, wrapping at the end. Reducing s first keeps
        // the sum from overflowing.
        const std::uint64_t c = (i + s % WindowCells) % WindowCells;
        const std::int64_t x = ax + static_cast<std::int64_t>(c % WindowSize);
        const std::int64_t z = az + static_cast<std::int64_t>(c / WindowSize);
        if (AroundOrigin(x, z))
            continue;
        const Tiers::ZoneCellInfo zone = zones(x, z);
        // An empty excluded function excludes nothing.
        if (!IsCrownHost(zone) || (excluded && excluded(x, z)))
            continue;
        // Uses the same label, salt and minimum sides as the landmark search in TryGetMegaSite, so
        // the cell chosen here has room for at least a 2 x 2 landmark. Keep the two calls in step.
        if (!TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 0), 2, 2, 4, 4).Found)
            continue;
        return {true, x, z};
    }
    return {};
}

// Both sides must reach minSide and the longer one minLong: 3 and 2 admit 3 x 2 but not 2 x 2. The
// result is in tiles of the cell.
MegaSites::BlockAnswer MegaSites::TryFindBlock(std::uint8_t roadEdges, std::uint64_t seed, std::int32_t minLong,
                                               std::int32_t minSide, std::int32_t maxW, std::int32_t maxD)
{
    TileMask mask{};
    Tiers::RoadGeometry::MarkRoadParcels(roadEdges, mask);

    struct Candidate {
        std::int32_t W;
        std::int32_t D;
        std::int32_t Rank;
    };
    // Larger area first, then squarer, then the orientation the seed prefers.
    const bool preferWide = ((seed >> 32) & 1) == 0;
    // A tile of area weighs 100, more than the shape penalty can reach, so area decides first.
    // With wide preferred, 4 x 3 ranks 10 - 1200 = -1190, 3 x 4 ranks -1189 and 3 x 3 ranks -900.
    std::vector<Candidate> candidates;
    for (std::int32_t w = std::min(maxW, GridTiles); w >= minSide; --w)
        for (std::int32_t d = std::min(maxD, GridTiles); d >= minSide; --d)
            if (std::max(w, d) >= minLong)
                candidates.push_back({w, d, 10 * std::abs(w - d) - 100 * w * d + ((w >= d) != preferWide ? 1 : 0)});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Rank < b.Rank; });
    // ScanShape drops the road rule within a single shape, so a larger block away from the street
    // beats a smaller one beside it.
    for (const Candidate& c : candidates) {
        const BlockAnswer found = ScanShape(mask, roadEdges, seed, c.W, c.D);
        if (found.Found)
            return found;
    }
    return {};
}

MegaSites::BlockAnswer MegaSites::ScanShape(const TileMask& mask, std::uint8_t roadEdges, std::uint64_t seed,
                                            std::int32_t w, std::int32_t d)
{
    // Sizes outside the grid would make positions zero or negative and break the modulo below.
    if (w < 1 || d < 1 || w > GridTiles || d > GridTiles)
        return {};
    const std::int32_t across = GridTiles + 1 - w;
    // Positions are numbered row by row: a 3 x 2 block has 2 across and 3 down, so 6 in all, and p
    // = 3 means x = 1, z = 1.
    const auto positions = static_cast<std::uint64_t>(across * (GridTiles + 1 - d));
    const std::uint64_t start = seed % positions;
    // With streets in the cell, a block touching one is preferred; a second pass drops the rule.
    for (bool contact : {roadEdges != 0, false}) {
        for (std::uint64_t j = 0; j < positions; ++j) {
            const auto p = static_cast<std::int32_t>((start + j) % positions);
            const std::int32_t x = p % across, z = p / across;
            if (BlockHitsMask(mask, x, z, w, d) || (contact && !TouchesRoad(mask, x, z, w, d)))
                continue;
            return {true, x, z, w, d};
        }
        // In a cell without streets the first pass already ran without the contact rule, so a
        // second would repeat it.
        if (!contact)
            break;
    }
    return {};
}

bool MegaSites::HasRoomFor(std::uint8_t roadEdges, std::int32_t w, std::int32_t d)
{
    TileMask mask{};
    Tiers::RoadGeometry::MarkRoadParcels(roadEdges, mask);
    // Only existence matters here, so the seed is 0, and passing no road edges skips the contact
    // pass.
    return ScanShape(mask, 0, 0, w, d).Found;
}

// Looks at the tiles along the four sides; a road tile that meets the block only at a corner does
// not count.
bool MegaSites::TouchesRoad(const TileMask& mask, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d)
{
    for (std::int32_t tx = x; tx < x + w; ++tx)
        if (IsMaskTile(mask, tx, z - 1) || IsMaskTile(mask, tx, z + d))
            return true;
    for (std::int32_t tz = z; tz < z + d; ++tz)
        if (IsMaskTile(mask, x - 1, tz) || IsMaskTile(mask, x + w, tz))
            return true;
    return false;
}

// Follows the kinds that TryGetMegaSite accepts. High-density and civic cells yield only crowns or
// apartment towers, so they drop out when just malls and works are wanted.
bool MegaSites::KindMayHoldSite(ZoneKind kind, bool mallsOrWorksOnly)
{
    switch (kind) {
    case ZoneKind::Commercial:
    case ZoneKind::Industrial:
    case ZoneKind::SuburbanResidential: return true;
    case ZoneKind::HighDensityResidential:
    case ZoneKind::Civic: return !mallsOrWorksOnly;
    default: return false;
    }
}

// A rule that fails its roll or finds no block falls through to the next, so reordering the rules
// changes which building a cell gets.
MegaSites::Site MegaSites::TryGetMegaSite(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                          const Tiers::ZoneCellInfo& zone)
{
    if (AroundOrigin(zx, zz))
        return {};
    // Organic cells are passed over unless their street plan is axis-aligned, since blocks are
    // laid out on the square tile grid.
    if (IsOrganicCell(zones, zx, zz) && !IsAxisAlignedPlanCell(zones, zx, zz))
        return {};
    if (CivicAmenities::TryGetAmenity(zones, zx, zz, zone).Found)
        return {};
    const auto site = [](BuildingArchetype a, const BlockAnswer& b) { return Site{true, a, b.X, b.Z, b.W, b.D}; };

    const CellAnswer anchor = CrownWindowAnchorFor(zx, zz);
    if (anchor.Found) {
        const bool outdoor = dynamic_cast<const Outdoor::OutdoorWorld*>(&zones) != nullptr;
        // One window goes without a crown: the one anchored at (10, 10) in the outdoor world, the
        // spawn window elsewhere.
        const bool crownless =
            outdoor ? (anchor.X == 10 && anchor.Z == 10) : (anchor.X == SpawnAnchor && anchor.Z == SpawnAnchor);
        if (!crownless) {
            const CellAnswer host = CrownCellOf(zones, anchor.X, anchor.Z);
            // Other cells of the window continue with the ordinary rules below.
            if (host.Found && host.X == zx && host.Z == zz) {
                if (RollBelow(zone.Seed, "crowntype", 0, 500)) {
                    const BlockAnswer b =
                        TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 1), 3, 2, 4, 4);
                    // The search also admits 2 x 3 and 2 x 4, which are too narrow along X here;
                    // such a cell goes on to become a landmark.
                    if (b.Found && b.W > 2)
                        return site(BuildingArchetype::Arcology, b);
                }
                // Three in ten landmarks may grow to the largest block that fits, up to 4 x 4; the
                // others are held to 2 x 2.
                const std::int32_t n = RollBelow(zone.Seed, "herofootprint", 2, 300) ? 4 : 2;
                const BlockAnswer b =
                    TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 0), 2, 2, n, n);
                if (b.Found)
                    return site(BuildingArchetype::Landmark, b);
            }
        }
    }

    if (const BlockAnswer park = TryGetRetailPark(zones, zx, zz, zone); park.Found)
        return site(BuildingArchetype::Mall, park);

    // Only the mall rules read the rail legs, and only on commercial cells.
    const RailLegs legs = zone.Kind == ZoneKind::Commercial ? RailLegsCrossing(zones, zx, zz) : nullptr;
    // The span only views the list, so legs must stay in scope for as long as legList or snapped
    // is used.
    const std::span<const Transit::RouteLeg> legList =
        legs ? std::span<const Transit::RouteLeg>(*legs) : std::span<const Transit::RouteLeg>();
    // Moves the block to a place the rail can pass through but keeps its size. If there is none,
    // the block stays where the search put it.
    const auto snapped = [&](BlockAnswer b) {
        const BlockAnswer at = TrySnapBlockToRail(zx, zz, zone, BuildingArchetype::Mall, b.W, b.D, legList);
        if (at.Found) {
            b.X = at.X;
            b.Z = at.Z;
        }
        return b;
    };
    // Needs at least 3 x 3. A cell that fails the roll or lacks the room can still become a mall
    // through the next rule, which accepts a side of 2.
    if (zone.Kind == ZoneKind::Commercial && !legList.empty() && RollBelow(zone.Seed, "railmall", 0, 700)) {
        const BlockAnswer b =
            TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 2), 3, 3, 4, 4);
        if (b.Found)
            return site(BuildingArchetype::Mall, snapped(b));
    }
    if (zone.Kind == ZoneKind::Commercial && zone.Density >= 120 && RollBelow(zone.Seed, "megamall", 0, 340)) {
        const BlockAnswer b =
            TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 2), 3, 2, 4, 4);
        // Only blocks that meet the rail mall's 3 x 3 minimum are moved; narrower ones keep their
        // place.
        if (b.Found)
            return site(BuildingArchetype::Mall, b.W > 2 && b.D > 2 && !legList.empty() ? snapped(b) : b);
    }
    if (zone.Kind == ZoneKind::Industrial && RollBelow(zone.Seed, "megaworks", 0, 350)) {
        const BlockAnswer b =
            TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "megablock", 3), 3, 2, 4, 4);
        if (b.Found)
            return site(BuildingArchetype::Warehouse, b);
    }
    // The organic test is repeated because the one at the top lets axis-aligned organic cells
    // through.
    if (zone.Kind == ZoneKind::HighDensityResidential && zone.Density >= 120 && !IsOrganicCell(zones, zx, zz) &&
        RollBelow(zone.Seed, "herofootprint", 0, 400)) {
        const BlockAnswer b =
            TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "herofootprint", 1), 3, 2, 4, 4);
        if (b.Found)
            return site(BuildingArchetype::ApartmentTower, b);
    }
    return {};
}

bool MegaSites::IsMegaBlock(BuildingArchetype archetype, std::int32_t w, std::int32_t d)
{
    // Sizes are in tiles: a 2 x 2 mall or warehouse is an ordinary building, while arcologies and
    // landmarks count at any size.
    switch (archetype) {
    case BuildingArchetype::Mall:
    case BuildingArchetype::Warehouse: return w > 2 || d > 2;
    case BuildingArchetype::Arcology:
    case BuildingArchetype::Landmark: return true;
    default: return false;
    }
}

// Family 0 gets 4 or 5 storeys, family 2 gets 3 or 4 and family 1 gets 1 or 2. The seed is the
// building's, not the zone's.
std::int32_t MegaSites::MegaMallStoreys(std::uint64_t seed)
{
    const std::uint64_t b = SeedDerivation::Derive(seed, "mallstoreys", 0);
    switch (MallFamilyForSeed(seed)) {
    case 0: return 4 + static_cast<std::int32_t>(b & 1);
    case 2: return 3 + static_cast<std::int32_t>(b & 1);
    default: return (b & 1) != 0 ? 2 : 1;
    }
}

bool MegaSites::RailFitsBlock(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                              BuildingArchetype archetype, std::int32_t x, std::int32_t z, std::int32_t w,
                              std::int32_t d, std::span<const Transit::RouteLeg> legs)
{
    // The building seed comes from the block's first tile, so the storey count changes as the
    // block moves. Malls of three storeys or fewer cannot take the rail, which rules out some
    // positions and not others.
    if (archetype == BuildingArchetype::Mall &&
        MegaMallStoreys(SeedDerivation::Derive(zone.Seed, "building", static_cast<std::uint64_t>(x + 4 * z))) <= 3)
        return false;
    const GridPoint grid = BuildingGeometry::ModuleGrid(archetype, w, d);
    const GridPoint core = BuildingGeometry::CorePosition(grid.X, grid.Z);
    // The module grid is centred in its tiles: 7 modules in 3 tiles leave (192 - 168) / 2 = 12
    // voxels on each side. A different centring here would test the rail against the wrong walls.
    const std::int64_t ox = zx * CellVoxels + x * TileVoxels + (w * TileVoxels - grid.X * ModuleVoxels) / 2;
    const std::int64_t oz = zz * CellVoxels + z * TileVoxels + (d * TileVoxels - grid.Z * ModuleVoxels) / 2;
    for (const Transit::RouteLeg& leg : legs) {
        const std::int64_t length = static_cast<std::int64_t>(leg.AlongX ? grid.X : grid.Z) * ModuleVoxels;
        // From here a and length run along the leg, c and across at right angles to it, so one
        // test serves both directions.
        const std::int64_t a = leg.AlongX ? ox : oz;
        const std::int64_t c = leg.AlongX ? oz : ox;
        const std::int64_t across = static_cast<std::int64_t>(leg.AlongX ? grid.Z : grid.X) * ModuleVoxels;
        const std::int64_t k = c + static_cast<std::int64_t>(leg.AlongX ? core.Z : core.X) * ModuleVoxels;
        // The band must clear the core module entirely. With k = 96 the core covers 96 to 119, so
        // Cross has to be at most 68 or at least 147.
        const bool bandMissesCore = leg.Cross + RailHalfBand < k || leg.Cross - RailHalfBand >= k + ModuleVoxels;
        // The leg must run the whole length of the building, which takes at least 6 modules (144
        // voxels). Sideways the band stays 8 voxels off both facades: for 168 voxels across, Cross
        // lies 35 to 133 from c.
        if (length >= MinRailLength && leg.A0 <= a && a + length <= leg.A1 &&
            leg.Cross - RailHalfBand >= c + FacadeMargin && c + across - FacadeMargin >= leg.Cross + RailHalfBand &&
            bandMissesCore)
            return true;
    }
    return false;
}

// Walks the positions as ScanShape does, but from its own draw and with the rail as a further
// condition. The size is fixed; only the place is searched.
MegaSites::BlockAnswer MegaSites::TrySnapBlockToRail(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                                                     BuildingArchetype archetype, std::int32_t w, std::int32_t d,
                                                     std::span<const Transit::RouteLeg> legs)
{
    if (legs.empty() || w < 1 || d < 1 || w > GridTiles || d > GridTiles)
        return {};
    TileMask mask{};
    Tiers::RoadGeometry::MarkRoadParcels(zone.RoadEdges, mask);
    const std::int32_t across = GridTiles + 1 - w;
    const auto positions = static_cast<std::uint64_t>(across * (GridTiles + 1 - d));
    const std::uint64_t start = SeedDerivation::Derive(zone.Seed, "railhostblock", 0) % positions;
    // Places beside a road are tried first; a place that fits the rail but touches no road is
    // taken only when the first pass finds none.
    for (bool contact : {zone.RoadEdges != 0, false}) {
        for (std::uint64_t j = 0; j < positions; ++j) {
            const auto p = static_cast<std::int32_t>((start + j) % positions);
            const std::int32_t x = p % across, z = p / across;
            if (BlockHitsMask(mask, x, z, w, d) || (contact && !TouchesRoad(mask, x, z, w, d)))
                continue;
            if (RailFitsBlock(zx, zz, zone, archetype, x, z, w, d, legs))
                return {true, x, z, w, d};
        }
        if (!contact)
            break;
    }
    return {};
}

MegaSites::RailLegs MegaSites::RailLegsCrossing(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz)
{
    if (const auto* world = dynamic_cast<const Outdoor::OutdoorWorld*>(&zones))
        return world->StreetPlanner().ZoneAdapter.RailLegsCrossingZone(zx, zz);
    if (const auto* adapter = dynamic_cast<const Outdoor::OrganicStreetPlanner::ZoneQueryAdapter*>(&zones))
        return adapter->RailLegsCrossingZone(zx, zz);
    // Other zone queries carry no rail, and the caller treats null as an empty list.
    return nullptr;
}

bool MegaSites::IsOrganicCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz)
{
    const auto* world = dynamic_cast<const Outdoor::OutdoorWorld*>(&zones);
    // Only the outdoor world has a street planner to ask; under any other query no cell is
    // organic.
    return world && world->StreetPlanner().Verdict(zx, zz).Organic;
}

bool MegaSites::IsAxisAlignedPlanCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz)
{
    const auto* world = dynamic_cast<const Outdoor::OutdoorWorld*>(&zones);
    return world && world->StreetPlanner().IsAxisAlignedCell(zx, zz);
}

MegaSites::CellAnswer MegaSites::CrownCellOf(const Tiers::IZoneQuery& zones, std::int64_t ax, std::int64_t az)
{
    // Organic cells are excluded from the scan, so a window's crown goes to a cell on the regular
    // grid.
    return CrownScan([&](std::int64_t x, std::int64_t z) { return zones.GetZone(x, z); },
                     [&](std::int64_t x, std::int64_t z) { return IsOrganicCell(zones, x, z); }, ax, az);
}

bool MegaSites::IsRetailEligibleCell(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                     const Tiers::ZoneCellInfo& zone)
{
    // Crown windows are ruled out as a whole, so a retail park never competes with a crown for a
    // cell.
    return !AroundOrigin(zx, zz) && !IsOrganicCell(zones, zx, zz) &&
           !CivicAmenities::TryGetAmenity(zones, zx, zz, zone).Found && !CrownWindowAnchorFor(zx, zz).Found;
}

MegaSites::BlockAnswer MegaSites::TryGetRetailPark(const Tiers::IZoneQuery& zones, std::int64_t zx, std::int64_t zz,
                                                   const Tiers::ZoneCellInfo& zone)
{
    const auto* world = dynamic_cast<const Outdoor::OutdoorWorld*>(&zones);
    if (!world || !IsRetailEligibleCell(zones, zx, zz, zone))
        return {};
    const Outdoor::OutdoorWorld::RetailParkTown town = world->RetailParkTownAt(zx, zz);
    // Rolled on the town's seed, so all cells of a town agree on whether it has a park.
    if (!town.Found || !RollBelow(town.Seed, "retailpark", 0, 340))
        return {};
    const CellAnswer park = RetailParkCellOf(*world, town.CellX, town.CellZ, town.Seed);
    if (!park.Found || park.X != zx || park.Z != zz)
        return {};
    // Repeats the search made by RetailParkCellOf with the same arguments, so it finds the block
    // whose slope was surveyed there.
    return TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "retailblock", 0), 3, 2, 4, 4);
}

MegaSites::CellAnswer MegaSites::RetailParkCellOf(const Outdoor::OutdoorWorld& world, std::int64_t townX,
                                                  std::int64_t townZ, std::uint64_t townSeed)
{
    constexpr std::uint64_t cells = RetailScanSide * RetailScanSide;
    const std::uint64_t s = SeedDerivation::Derive(townSeed, "retailscan", 0);
    for (std::uint64_t k = 0; k < cells; ++k) {
        const std::uint64_t e = (s % cells + k) % cells;
        // A town square is 4 cells wide, so the scan covers offsets -14 to 18 from its first cell.
        // That contains the accepted rings, which reach from -12 to 15.
        const std::int64_t x = static_cast<std::int64_t>(e % RetailScanSide) + 4 * townX - 14;
        const std::int64_t z = static_cast<std::int64_t>(e / RetailScanSide) + 4 * townZ - 14;
        // Distance in town squares, the larger of the two axes; the shift rounds down for negative
        // cells. With townX = 5, x = 12 lies in square 3, two away.
        const std::int64_t ring = std::max(std::abs((x >> 2) - townX), std::abs((z >> 2) - townZ));
        if (ring < 2 || ring > 3)
            continue;
        const Outdoor::OutdoorWorld::RetailParkTown own = world.RetailParkTownAt(x, z);
        // TryGetRetailPark looks the town up from the cell, so a cell that belongs to another town
        // could never claim this park.
        if (!own.Found || own.CellX != townX || own.CellZ != townZ)
            continue;
        const Tiers::ZoneCellInfo zone = world.GetZone(x, z);
        if ((zone.Kind != ZoneKind::SuburbanResidential && zone.Kind != ZoneKind::Commercial) || zone.RoadEdges == 0 ||
            !IsRetailEligibleCell(world, x, z, zone))
            continue;
        const BlockAnswer b =
            TryFindBlock(zone.RoadEdges, SeedDerivation::Derive(zone.Seed, "retailblock", 0), 3, 2, 4, 4);
        if (!b.Found)
            continue;
        // The survey leaves out a 6-voxel rim: a 3 x 2 block is measured over 180 x 116 voxels. A
        // site that is too steep passes the search on to the next cell.
        if (BuildingGeometry::SurveySlopeSpan(world, x * CellVoxels + b.X * TileVoxels + 6,
                                              z * CellVoxels + b.Z * TileVoxels + 6, b.W * TileVoxels - 12,
                                              b.D * TileVoxels - 12) > MaxSiteSlope)
            continue;
        return {true, x, z};
    }
    return {};
}

bool MegaSites::IsMegaMall(const BuildingPlacement& placement)
{
    return placement.Archetype == BuildingArchetype::Mall && (placement.TileW >= 3 || placement.TileD >= 3);
}

std::int32_t MegaSites::MallFamilyForSeed(std::uint64_t seed)
{
    return static_cast<std::int32_t>(SeedDerivation::Derive(seed, "mallfamily", 0) % 3);
}

bool MegaSites::MegaMallHasAtrium(const BuildingPlacement& placement)
{
    // Family 1, the low malls of one or two storeys, has no atrium.
    return IsMegaMall(placement) && MallFamilyForSeed(static_cast<std::uint64_t>(placement.Seed)) != 1;
}

GridPoint MegaSites::MallAtriumAnchor(std::int32_t modulesX, std::int32_t modulesZ)
{
    // The atrium is 3 modules deep with a row free on both sides, hence 5. Fewer would also leave
    // the clamp below with an upper bound under its lower one.
    if (modulesZ - 4 < 1)
        throw Core::ArgumentOutOfRangeError("A mall atrium needs a grid at least 5 modules deep.", "modulesZ",
                                            modulesZ);
    const GridPoint core = BuildingGeometry::CorePosition(modulesX, modulesZ);
    // Starts near the middle and leaves the last row and column free: a 10 x 10 grid gives (5, 4),
    // covering columns 5 to 7 and rows 4 to 6.
    GridPoint anchor{std::min(modulesX / 2, modulesX - 4), std::clamp(modulesZ / 2 - 1, 1, modulesZ - 4)};
    const auto holdsCore = [&] {
        return core.X >= anchor.X && core.X < anchor.X + AtriumSide && core.Z >= anchor.Z &&
               core.Z < anchor.Z + AtriumSide;
    };
    if (holdsCore()) {
        // Moves the atrium just past the core's row, or else to end just before it. With 10 rows,
        // a core in row 5 gives anchor row 6, and one in row 6 gives row 3.
        if (core.Z + 1 <= modulesZ - 4)
            anchor.Z = core.Z + 1;
        else if (core.Z - 3 > 0)
            anchor.Z = core.Z - 3;
        // Reached with the core still inside only when neither row move fitted, as in a grid 5
        // deep; then the atrium shifts sideways past the core.
        if (holdsCore() && core.X + 1 <= modulesX - 4)
            anchor.X = core.X + 1;
    }
    return anchor;
}

// Tests position only; whether the mall has an atrium is for MegaMallHasAtrium to say. Grids less
// than 5 modules deep throw in MallAtriumAnchor.
bool MegaSites::MallAtriumContains(const BuildingPlacement& placement, std::int32_t mx, std::int32_t mz)
{
    const GridPoint a = MallAtriumAnchor(placement.ModulesX, placement.ModulesZ);
    return mx >= a.X && mx < a.X + AtriumSide && mz >= a.Z && mz < a.Z + AtriumSide;
}

} // namespace Kestrelmoor::WorldGen::Structures
