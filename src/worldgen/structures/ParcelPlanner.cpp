/*
 * Works out the buildings of one cell by passing a 16-entry tile grid and a list of footprints
 * through a fixed series of steps. The solver fills the grid and the footprints are read out of
 * it; from then on a step that adds or drops a building changes both, so the final grid still
 * tells road, yard and building apart. A footprint that gives way to another building is marked
 * Consumed and stays in the list. Entrances wait until the last footprint is in, because they
 * depend on the finished surroundings, and placements need the entrances. The random draws are
 * keyed by seed, label and tile index, not by the order in which buildings are visited.
 */
#include "worldgen/structures/ParcelPlanner.hpp"

#include <algorithm>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/BuildingSwitches.hpp"
#include "worldgen/structures/CivicAmenities.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"
#include "worldgen/structures/ParcelTiles.hpp"
#include "worldgen/structures/StyleRules.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"
#include "worldgen/wfc/WfcGrid.hpp"
#include "worldgen/wfc/WfcSolver.hpp"

namespace Kestrelmoor::WorldGen::Structures {

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;

namespace ParcelPlannerDetail {

constexpr std::int32_t N = ZoneParcelPlan::GridTiles;
constexpr std::int32_t Tile = ZoneParcelPlan::TileSize;
constexpr std::int64_t CellSize = 256;
constexpr std::int32_t Module = BuildingPlacement::ModuleSize;

// Row-major index with x running fastest: (3, 2) gives 3 + 4 * 2 = 11. There is no range check, so
// x and z must already lie in 0..N-1.
constexpr std::size_t At(std::int32_t x, std::int32_t z)
{
    return static_cast<std::size_t>(x + N * z);
}

// The archetypes that take their wall from the neighbourhood's personality in a suburban cell.
// Pub, corner shop and bungalow belong here because CreatePlacement can turn a small house into
// one of them before it picks the facade.
bool IsHouseArchetype(BuildingArchetype a)
{
    return a == BuildingArchetype::SmallHouse || a == BuildingArchetype::Bungalow ||
           a == BuildingArchetype::TerraceRow || a == BuildingArchetype::CornerPub ||
           a == BuildingArchetype::CornerShop;
}

// Both rectangles are half-open, so blocks that merely touch do not overlap: a footprint with X =
// 0 and W = 2 covers columns 0 and 1 and is clear of a block starting at x = 2.
bool Overlaps(const ParcelPlanner::FootprintRect& f, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d)
{
    return f.X < x + w && x < f.X + f.W && f.Z < z + d && z < f.Z + f.D;
}

// Writes the id over the whole rectangle, which must lie inside the grid.
void SetRect(ParcelPlanner::Grid& grid, const ParcelPlanner::FootprintRect& f, std::int32_t id)
{
    for (std::int32_t z = f.Z; z < f.Z + f.D; ++z)
        for (std::int32_t x = f.X; x < f.X + f.W; ++x)
            grid[At(x, z)] = id;
}

// Diagonal tiles do not count, and neither does the cell edge: NeighborTile gives -1 there, which
// differs from RoadTile.
bool HasRoadNeighbour(const ParcelPlanner::Grid& grid, std::int32_t x, std::int32_t z)
{
    for (std::int32_t side = 0; side < 4; ++side)
        if (ParcelPlanner::NeighborTile(grid, x, z, side) == ParcelPlanner::RoadTile)
            return true;
    return false;
}

} // namespace ParcelPlannerDetail

using namespace ParcelPlannerDetail;

// One accent serves the whole cell. The draw has its own label, so it stays the same however many
// other random choices the plan makes. The palette must not be empty.
std::uint16_t ParcelPlanner::PickAccent(std::uint64_t zoneSeed)
{
    const std::vector<std::uint16_t> palette = BuildingGeometry::AccentPalette();
    DeterministicRng rng(SeedDerivation::Derive(zoneSeed, "palette", 0));
    return palette[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(palette.size())))];
}

// Together with the density threshold this gates both the filling of roadside yards and the growth
// of buildings toward the road.
bool ParcelPlanner::IsStreetWallKind(ZoneKind kind)
{
    return kind == ZoneKind::HighDensityResidential || kind == ZoneKind::Commercial || kind == ZoneKind::Civic ||
           kind == ZoneKind::TransportHub;
}

// Lists the tiles touching one side of the rectangle, with sides numbered 0 north, 1 east, 2
// south, 3 west. A side on the grid edge gives an empty list, as does any other side number. For a
// 2 x 1 rectangle at (1, 0), side 2 gives 5 and 6 while side 0 gives nothing.
std::vector<std::int32_t> ParcelPlanner::AdjacentIndices(const FootprintRect& r, std::int32_t side)
{
    std::vector<std::int32_t> indices;
    const auto add = [&indices](std::int32_t x, std::int32_t z) { indices.push_back(x + N * z); };
    switch (side) {
    case 0:
        if (r.Z > 0)
            for (std::int32_t x = r.X; x < r.X + r.W; ++x)
                add(x, r.Z - 1);
        break;
    case 1:
        if (r.X + r.W <= N - 1)
            for (std::int32_t z = r.Z; z < r.Z + r.D; ++z)
                add(r.X + r.W, z);
        break;
    case 2:
        if (r.Z + r.D <= N - 1)
            for (std::int32_t x = r.X; x < r.X + r.W; ++x)
                add(x, r.Z + r.D);
        break;
    case 3:
        if (r.X > 0)
            for (std::int32_t z = r.Z; z < r.Z + r.D; ++z)
                add(r.X - 1, z);
        break;
    default: break;
    }
    return indices;
}

// A single road tile along the side is enough; a side on the cell edge counts as having no road.
bool ParcelPlanner::RoadOn(const Grid& grid, const FootprintRect& rect, std::int32_t side)
{
    const auto adjacent = AdjacentIndices(rect, side);
    return std::any_of(adjacent.begin(), adjacent.end(),
                       [&grid](std::int32_t i) { return grid[static_cast<std::size_t>(i)] == RoadTile; });
}

// The empty check matters: all_of is true for an empty range, so without it a building on the cell
// edge would pass as having road along that side and would try to grow out of the cell.
bool ParcelPlanner::AllRoadNeighbors(const Grid& grid, const FootprintRect& rect, std::int32_t side)
{
    const auto adjacent = AdjacentIndices(rect, side);
    return !adjacent.empty() && std::all_of(adjacent.begin(), adjacent.end(), [&grid](std::int32_t i) {
        return grid[static_cast<std::size_t>(i)] == RoadTile;
    });
}

// Returns -1 outside the grid, a value that matches neither road nor yard. The mask wraps the side
// into 0..3 before the cast.
std::int32_t ParcelPlanner::NeighborTile(const Grid& grid, std::int32_t x, std::int32_t z, std::int32_t side)
{
    const auto d = static_cast<Wfc::Direction>(side & 3);
    const std::int32_t nx = x + Wfc::OffsetX(d), nz = z + Wfc::OffsetZ(d);
    if (nx < 0 || nz < 0 || nx >= N || nz >= N)
        return -1;
    return grid[At(nx, nz)];
}

// Sides are tried in ascending order, so north wins when several sides touch the wanted tile.
std::int32_t ParcelPlanner::TryPickSide(const Grid& grid, const FootprintRect& rect, std::int32_t id)
{
    for (std::int32_t side = 0; side < 4; ++side)
        for (const std::int32_t i : AdjacentIndices(rect, side))
            if (grid[static_cast<std::size_t>(i)] == id)
                return side;
    return -1;
}

// Roads are fixed before the solver runs, so the building tiles are chosen around them. The
// solver's choice is then copied into a plain grid that the later steps can edit freely.
ParcelPlanner::Grid ParcelPlanner::SolveParcelGrid(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                                                   const std::shared_ptr<const Wfc::TileSet>& tileSet,
                                                   const std::array<bool, 16>& forcedRoads)
{
    Wfc::WfcGrid wfc(tileSet, N, N);
    std::vector<std::int32_t> allowed;
    for (std::int32_t z = 0; z < N; ++z)
        for (std::int32_t x = 0; x < N; ++x) {
            const std::int32_t cell = wfc.CellIndex(x, z);
            // A road tile is imposed by the cell's road edges, so it skips the edge filter below.
            if (forcedRoads[At(x, z)]) {
                wfc.State.ForceTile(cell, RoadTile);
                continue;
            }
            // No tile whose glued side would face out of the grid: a multi-tile building never
            // straddles the cell edge.
            allowed.clear();
            // A nonzero side means the tile continues into its neighbour there. In the corner (0,
            // 0) this drops tiles glued to the west or north; in the inner cells no condition
            // applies and the whole set stays allowed.
            for (const Wfc::TileDefinition& tile : tileSet->Tiles())
                if (!(x == 0 && tile.West != 0) && !(x == N - 1 && tile.East != 0) && !(z == 0 && tile.North != 0) &&
                    !(z == N - 1 && tile.South != 0))
                    allowed.push_back(tile.Id);
            if (allowed.size() < tileSet->Tiles().size())
                wfc.State.RestrictTo(cell, allowed);
        }
    // The cell coordinates are mixed in after the zone seed. Changing the constant or the order of
    // mixing changes the seed and with it the layouts of existing worlds.
    const std::uint64_t seed =
        SeedDerivation::Mix(SeedDerivation::Mix(SeedDerivation::Mix(zone.Seed, 4), static_cast<std::uint64_t>(zx)),
                            static_cast<std::uint64_t>(zz));
    Wfc::WfcSolver::Solve(tileSet, wfc, seed);
    Grid grid{};
    for (std::int32_t z = 0; z < N; ++z)
        for (std::int32_t x = 0; x < N; ++x)
            grid[At(x, z)] = wfc.State.GetTileId(wfc.CellIndex(x, z));
    return grid;
}

// Must run before ExtractFootprints. If tile 0 held the anchor of a 2 x 2 building, the other
// three parts then fail to match and become yard, so no partial building is left. The returned
// index is handed to the infill, fallback and pavilion steps, which would otherwise build on this
// yard again.
std::int32_t ParcelPlanner::ReserveOriginTile(std::int64_t zx, std::int64_t zz, Grid& grid)
{
    // The world origin stays free of buildings: the spawn stands there.
    if (zx != 0 || zz != 0 || grid[0] == RoadTile)
        return NoReservedTile;
    grid[0] = YardTile;
    return 0;
}

// Scans row by row, so a multi-tile building is met first at its north-west part, which is its
// anchor. A complete group becomes one footprint, and its other tiles are then skipped through the
// claimed flags.
std::vector<ParcelPlanner::FootprintRect> ParcelPlanner::ExtractFootprints(Grid& grid)
{
    std::vector<FootprintRect> footprints;
    std::array<bool, 16> claimed{};
    const auto inside = [](std::int32_t x, std::int32_t z) { return x < N && z < N; };
    // The bounds test has to come first, since the array reads after it rely on it. Checking the
    // upper bounds is enough because the scan looks no further than one tile east or south.
    const auto is = [&](std::int32_t x, std::int32_t z, std::int32_t id) {
        return inside(x, z) && !claimed[At(x, z)] && grid[At(x, z)] == id;
    };
    // Records the block and marks its tiles, so that the scan does not take a later part for a
    // stray one and turn it into yard.
    const auto claim = [&](std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d, BuildingArchetype a) {
        for (std::int32_t tz = z; tz < z + d; ++tz)
            for (std::int32_t tx = x; tx < x + w; ++tx)
                claimed[At(tx, tz)] = true;
        FootprintRect f;
        f.X = x;
        f.Z = z;
        f.W = w;
        f.D = d;
        f.Archetype = a;
        footprints.push_back(f);
    };
    for (std::int32_t z = 0; z < N; ++z)
        for (std::int32_t x = 0; x < N; ++x) {
            if (claimed[At(x, z)])
                continue;
            const std::int32_t id = grid[At(x, z)];
            // Ids outside these building ranges, road and yard among them, stay in the grid
            // untouched and yield no footprint.
            if (id < 10 || id > 37 || (id >= 16 && id <= 19) || id == 28 || id == 29)
                continue;
            // Ids 10 to 15 are buildings of one tile. The larger ones number their parts from the
            // anchor: 20 at (1, 0) needs 21 at (2, 0), 22 at (1, 1) and 23 at (2, 1). Pairs such
            // as 24 and 25 run east, while 26 and 27 run south.
            if (id <= 15)
                claim(x, z, 1, 1, ParcelTiles::ArchetypeOf(id));
            else if ((id == 20 || id == 30) && is(x + 1, z, id + 1) && is(x, z + 1, id + 2) && is(x + 1, z + 1, id + 3))
                claim(x, z, 2, 2, ParcelTiles::ArchetypeOf(id));
            else if (id == 24 && is(x + 1, z, 25))
                claim(x, z, 2, 1, BuildingArchetype::Warehouse);
            else if (id == 26 && is(x, z + 1, 27))
                claim(x, z, 1, 2, BuildingArchetype::Warehouse);
            else if (id == 34 && is(x + 1, z, 35))
                claim(x, z, 2, 1, BuildingArchetype::ApartmentTower);
            else if (id == 36 && is(x, z + 1, 37))
                claim(x, z, 1, 2, BuildingArchetype::ApartmentTower);
            else
                grid[At(x, z)] = YardTile; // a part without its anchor
        }
    return footprints;
}

// Puts a building block over whatever stands there. The caller must give a block that fits the
// grid.
void ParcelPlanner::StampFootprintBlock(Grid& grid, std::vector<FootprintRect>& footprints, BuildingArchetype archetype,
                                        std::int32_t tileId, std::int32_t x, std::int32_t z, std::int32_t w,
                                        std::int32_t d, bool railSnap)
{
    // A building that loses one tile is dropped whole, including its tiles outside the block. With
    // a 2 x 2 building at (0, 0) and a 1 x 1 block at (1, 1), tiles 0, 1 and 4 become yard. This
    // clearing must come before the block is written, or it would wipe out part of the block.
    for (FootprintRect& f : footprints)
        if (!f.Consumed && Overlaps(f, x, z, w, d)) {
            f.Consumed = true;
            SetRect(grid, f, YardTile);
        }
    FootprintRect block;
    block.X = x;
    block.Z = z;
    block.W = w;
    block.D = d;
    block.Archetype = archetype;
    block.RailSnap = railSnap;
    SetRect(grid, block, tileId);
    footprints.push_back(block);
}

// In dense street-wall zones, turns each free yard beside a road into a building of one tile. A
// filled tile does not affect the test for the next ones, because that test looks for road alone.
void ParcelPlanner::InfillStreetWall(Grid& grid, std::vector<FootprintRect>& footprints,
                                     const Tiers::ZoneCellInfo& zone, std::int32_t reserved)
{
    if (zone.Density < ParcelTiles::DenseFrom || !IsStreetWallKind(zone.Kind))
        return;
    const std::int32_t id = ParcelTiles::DefaultBuildingTile(zone.Kind);
    for (std::int32_t i = 0; i < N * N; ++i) {
        const std::int32_t x = i % N, z = i / N;
        if (grid[static_cast<std::size_t>(i)] != YardTile || i == reserved || !HasRoadNeighbour(grid, x, z))
            continue;
        grid[static_cast<std::size_t>(i)] = id;
        // Width and depth keep their default of 1, matching the single tile just written.
        FootprintRect f;
        f.X = x;
        f.Z = z;
        f.Archetype = ParcelTiles::ArchetypeOf(id);
        footprints.push_back(f);
    }
}

// The empty test is enough even though the list may hold consumed footprints: up to this step they
// are consumed by StampFootprintBlock alone, which adds a live block each time. A building placed
// here can still be dropped later by the slope test in Plan.
void ParcelPlanner::EnsureAtLeastOneBuilding(Grid& grid, std::vector<FootprintRect>& footprints, ZoneKind kind,
                                             std::int32_t reserved)
{
    if (!footprints.empty())
        return;
    std::int32_t pick = -1;
    // The first pass accepts yards beside a road, the second any yard, so a tile with street
    // access wins even if it comes later in the grid.
    for (bool needRoad : {true, false}) {
        for (std::int32_t i = 0; i < N * N && pick < 0; ++i)
            if (grid[static_cast<std::size_t>(i)] == YardTile && i != reserved &&
                (!needRoad || HasRoadNeighbour(grid, i % N, i / N)))
                pick = i;
        if (pick >= 0)
            break;
    }
    // No yard is left apart from the reserved one, so the cell stays without a building.
    if (pick < 0)
        return;
    const std::int32_t id = ParcelTiles::DefaultBuildingTile(kind);
    grid[static_cast<std::size_t>(pick)] = id;
    FootprintRect f;
    f.X = pick % N;
    f.Z = pick / N;
    f.Archetype = ParcelTiles::ArchetypeOf(id);
    footprints.push_back(f);
}

// Picks each door side by falling preference: road, yard, cell edge, then a neighbour that is
// removed to make room. It changes the grid and may consume footprints, so it must run before
// placements are made.
void ParcelPlanner::AssignEntrances(Grid& grid, std::vector<FootprintRect>& footprints)
{
    for (std::size_t k = 0; k < footprints.size(); ++k) {
        if (footprints[k].Consumed)
            continue;
        const FootprintRect rect = footprints[k];
        std::int32_t side = TryPickSide(grid, rect, RoadTile);
        if (side < 0)
            side = TryPickSide(grid, rect, YardTile);
        // A door may face out of the cell. The west edge is not tested here: with X = 0 the side
        // stays -1, the loop below is skipped, and the final fallback gives 3, which is west.
        if (side < 0) {
            if (rect.Z == 0)
                side = 0;
            else if (rect.X + rect.W == N)
                side = 1;
            else if (rect.Z + rect.D == N)
                side = 2;
        }
        // Hemmed in on every side: a neighbouring single-tile building makes way for the door.
        for (std::int32_t s = 0; side < 0 && rect.X > 0 && s < 4; ++s)
            for (const std::int32_t i : AdjacentIndices(rect, s)) {
                // Just live buildings of one tile may give way, since removing a larger one would
                // clear more than the door needs. The victim may already have its entrance; being
                // consumed, it gets no placement.
                const auto single = std::find_if(footprints.begin(), footprints.end(), [i](const FootprintRect& f) {
                    return !f.Consumed && f.W == 1 && f.D == 1 && f.X + N * f.Z == i;
                });
                if (single == footprints.end())
                    continue;
                single->Consumed = true;
                grid[static_cast<std::size_t>(i)] = YardTile;
                side = s;
                break;
            }
        // Side 3 covers both a building on the west edge and one for which no neighbour could be
        // removed.
        footprints[k].Entrance = static_cast<Wfc::Direction>(side < 0 ? 3 : side);
    }
}

// The result is a multiple of Module, which lets CreatePlacement turn it into extra modules
// without a remainder.
std::int32_t ParcelPlanner::FreeDepth(const RoadAt& roadAt, std::int32_t start, std::int32_t step, std::int32_t from,
                                      std::int32_t to, bool rows)
{
    // When road is first met at step i, exactly i free lines lie before it. For a module of 24,
    // road at i = 26 gives 24 and road at i = 20 gives 0. A line that is partly road ends the
    // search with 0, and so does finding no road within the 31 lines.
    for (std::int32_t i = 0; i <= 30; ++i) {
        const std::int32_t line = start + step * i;
        std::int32_t count = 0;
        for (std::int32_t p = from; p <= to; ++p)
            if (rows ? roadAt(p, line) : roadAt(line, p))
                ++count;
        if (count != 0)
            return count == to - from + 1 ? (i / Module) * Module : 0;
    }
    return 0;
}

// Measures how far a building can advance over the free strip between its tiles and the road
// surface. Sides are handled as north, east, south, west, and that order is part of the result.
ParcelPlanner::Extensions ParcelPlanner::RoadExtensions(const FootprintRect& f, const Grid& grid,
                                                        const Tiers::ZoneCellInfo& zone)
{
    const bool grows = f.Archetype == BuildingArchetype::ApartmentTower || f.Archetype == BuildingArchetype::Shop ||
                       f.Archetype == BuildingArchetype::Mall || f.Archetype == BuildingArchetype::CivicHall;
    if (f.RailSnap || zone.Density < ParcelTiles::DenseFrom || !IsStreetWallKind(zone.Kind) || !grows)
        return {};
    // Cell-local voxel bounds, both ends inclusive, hence the -1 on x1 and z1.
    const std::int32_t x0 = f.X * Tile, x1 = x0 + f.W * Tile - 1, z0 = f.Z * Tile, z1 = z0 + f.D * Tile - 1;
    // The range test must precede the casts: as an 8-bit value, -1 would become 255 and 256 would
    // become 0, reading the opposite side of the cell. Columns outside the cell count as free of
    // road.
    const RoadAt roadAt = [edges = zone.RoadEdges](std::int32_t lx, std::int32_t lz) {
        return lx >= 0 && lz >= 0 && lx < 256 && lz < 256 &&
               Tiers::RoadGeometry::Surface(edges, static_cast<std::uint8_t>(lx), static_cast<std::uint8_t>(lz)) != 0;
    };
    Extensions e;
    // These bounds move outward as sides are granted, so a later side is measured along the
    // already lengthened edge. East, for instance, starts its rows at the grown north line. This
    // way the corner between two grown sides is checked too.
    std::int32_t north = z0, east = x1, south = z1;
    if (AllRoadNeighbors(grid, f, 0)) {
        e.North = FreeDepth(roadAt, z0 - 1, -1, x0, x1, true);
        north = z0 - e.North;
    }
    if (AllRoadNeighbors(grid, f, 1)) {
        e.East = FreeDepth(roadAt, x1 + 1, 1, north, z1, false);
        east = x1 + e.East;
    }
    if (AllRoadNeighbors(grid, f, 2)) {
        e.South = FreeDepth(roadAt, z1 + 1, 1, x0, east, true);
        south = z1 + e.South;
    }
    if (AllRoadNeighbors(grid, f, 3))
        e.West = FreeDepth(roadAt, x0 - 1, -1, north, south, false);
    return e;
}

// Turns a footprint into the finished building. The grid must already hold the final roads and the
// footprint its entrance, as both decide the form and the street-facing flag.
ZoneParcelPlan::PlacementPtr ParcelPlanner::CreatePlacement(std::int64_t zx, std::int64_t zz,
                                                            const Tiers::ZoneCellInfo& zone, const FootprintRect& f,
                                                            std::uint16_t accent, const Tiers::IZoneQuery& zones,
                                                            const Grid& grid, const Tiers::CityTheme& theme,
                                                            const Neighborhoods::Personality& personality)
{
    // Keyed by the footprint's first tile, so a building keeps its look when others are added or
    // dropped. The storey draw gets a stream of its own.
    const std::uint64_t seed = SeedDerivation::Derive(zone.Seed, "building", static_cast<std::uint64_t>(f.X + N * f.Z));
    DeterministicRng rng(SeedDerivation::Derive(seed, "storeys", 0));

    BuildingArchetype archetype = f.Archetype;
    if (archetype == BuildingArchetype::SmallHouse && zone.Kind == ZoneKind::SuburbanResidential) {
        // One number feeds three draws, taken from different bit positions and reduced to 0..999.
        // With a pub share of 50, a remainder of 49 makes a pub and 50 does not. The order
        // matters: a corner house is offered pub, then shop, and bungalow last.
        const std::uint64_t o = SeedDerivation::Derive(seed, "houseform", 0);
        // A corner needs road on two sides that meet; road on both north and south alone does not
        // qualify.
        const bool corner = (RoadOn(grid, f, 0) || RoadOn(grid, f, 2)) && (RoadOn(grid, f, 1) || RoadOn(grid, f, 3));
        const auto below = [](std::uint64_t v, std::int32_t permille) {
            return static_cast<std::int64_t>(v % 1000) < permille;
        };
        if (corner && below(o, personality.PubPermille))
            archetype = BuildingArchetype::CornerPub;
        else if (corner && below(o >> 10, personality.ShopPermille))
            archetype = BuildingArchetype::CornerShop;
        else if (below(o >> 20, personality.BungalowPermille))
            archetype = BuildingArchetype::Bungalow;
    }

    const std::uint8_t style = StyleRules::Pick(archetype, zone.Kind, zone.Density, seed, theme);
    // Malls wider than two tiles, whose storeys the mega-site rules decide, come only from mega
    // sites.
    const std::uint8_t storeys = StyleRules::PickStoreys(archetype, style, zone.Density, rng);
    const bool ruined = zone.Kind == ZoneKind::Ruins;

    const GridPoint grid0 = BuildingGeometry::ModuleGrid(archetype, f.W, f.D, seed);
    const Extensions ext = RoadExtensions(f, grid, zone);
    // Growth adds whole modules to the building's own grid, whichever of the two opposite sides it
    // comes from.
    const std::int32_t modulesX = (ext.East + ext.West) / Module + grid0.X;
    const std::int32_t modulesZ = (ext.North + ext.South) / Module + grid0.Z;
    // The building is centred in its tiles first, then moved back by its west and north growth.
    // East and south growth needs no shift, since it lengthens the building away from the origin.
    // Two modules of 24 in a 64-voxel tile leave (64 - 48) / 2 = 8 on either side.
    const std::int64_t originX = zx * CellSize + f.X * Tile + (f.W * Tile - grid0.X * Module) / 2 - ext.West;
    const std::int64_t originZ = zz * CellSize + f.Z * Tile + (f.D * Tile - grid0.Z * Module) / 2 - ext.North;
    // The platform is worked out for the grown size, so the ground under the extensions is
    // included.
    const BuildingGeometry::Site site =
        BuildingGeometry::SitePlatform(zones, originX, originZ, modulesX * Module, modulesZ * Module, f.Entrance);

    // Ruins come first and override both the neighbourhood's house walls and the style's facade.
    std::uint16_t facade = 0;
    if (ruined)
        facade = Core::Voxels::MaterialIds::Concrete;
    else if (IsHouseArchetype(archetype) && zone.Kind == ZoneKind::SuburbanResidential)
        facade = personality.HouseWall(seed);
    else
        facade = StyleRules::PickFacade(archetype, style, theme, accent, seed);
    const std::uint16_t roof = StyleRules::PickRoof(theme, seed);
    // False when the door had to open onto a yard, a cell edge or a removed neighbour's tile.
    const bool facesStreet = RoadOn(grid, f, static_cast<std::int32_t>(f.Entrance));
    const std::int32_t storeyHeight = archetype == BuildingArchetype::Warehouse
                                          ? BuildingPlacement::WarehouseStoreyHeight
                                          : BuildingPlacement::StandardStoreyHeight;
    return std::make_shared<const BuildingPlacement>(
        static_cast<std::int64_t>(seed), archetype, style, storeys, ruined, f.X, f.Z, f.W, f.D, originX, originZ,
        modulesX, modulesZ, storeyHeight, site.GroundY, f.Entrance, facade, accent, roof, facesStreet, theme.SignPool,
        site.FoundationDepth, site.LowSides, nullptr);
}

// Runs after the ordinary placements exist, because it reads their storeys. It then adds its own
// to the same list and marks their tiles in the grid.
void ParcelPlanner::AddPlazaPavilions(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone, Grid& grid,
                                      std::vector<ZoneParcelPlan::PlacementPtr>& placements, std::uint16_t accent,
                                      const Tiers::IZoneQuery& zones, const Tiers::CityTheme& theme,
                                      std::int32_t reserved)
{
    // Limits the search to the buildings present at the start, leaving out pavilions added by this
    // loop.
    const std::size_t existing = placements.size();
    // True when the tile shares an edge with a building of four storeys or more. For a tall
    // building on tile (1, 1), tile (2, 1) qualifies and the diagonal (2, 2) does not.
    const auto besideTall = [&](std::int32_t x, std::int32_t z) {
        for (std::size_t k = 0; k < existing; ++k) {
            const BuildingPlacement& p = *placements[k];
            if (p.Storeys <= 3)
                continue;
            const bool inZ = z >= p.TileZ && z < p.TileZ + p.TileD, inX = x >= p.TileX && x < p.TileX + p.TileW;
            if ((inZ && (x == p.TileX - 1 || x == p.TileX + p.TileW)) ||
                (inX && (z == p.TileZ - 1 || z == p.TileZ + p.TileD)))
                return true;
        }
        return false;
    };
    for (std::int32_t e = 0; e < N * N; ++e) {
        const std::int32_t x = e % N, z = e / N;
        if (grid[static_cast<std::size_t>(e)] != YardTile || e == reserved || !besideTall(x, z))
            continue;
        // Half of the 1000 possible remainders pass. The draw depends on the tile index, so
        // skipping one tile does not shift the outcome for the next.
        const std::uint64_t o = SeedDerivation::Derive(zone.Seed, "pavilion", static_cast<std::uint64_t>(e));
        if (o % 1000 >= 500)
            continue;
        std::int32_t side = -1;
        // Road on any side beats yard: the second round can set a side just when the first found
        // none.
        for (const std::int32_t wanted : {RoadTile, YardTile})
            for (std::int32_t s = 0; s < 4 && side < 0; ++s)
                if (NeighborTile(grid, x, z, s) == wanted)
                    side = s;
        // With neither beside it, the door faces out of the cell; an inner tile has no such side
        // and gets no pavilion.
        if (side < 0)
            side = z == 0 ? 0 : x == N - 1 ? 1 : z == N - 1 ? 2 : x == 0 ? 3 : -1;
        if (side < 0)
            continue;
        const std::uint64_t seed = SeedDerivation::Derive(zone.Seed, "building", static_cast<std::uint64_t>(e));
        const auto storeys = static_cast<std::uint8_t>((o >> 8) & 1 ? 2 : 1);
        // The 8-voxel offset leaves a margin around the 48-voxel square of two by two modules.
        const std::int64_t ox = zx * CellSize + x * Tile + 8, oz = zz * CellSize + z * Tile + 8;
        // The same limit as MaxSlopeSpan for whole spans, measured here over the pavilion's own
        // square. A steep tile remains a yard.
        if (BuildingGeometry::SurveySlopeSpan(zones, ox, oz, 48, 48) >= 17)
            continue;
        const auto entrance = static_cast<Wfc::Direction>(side);
        const BuildingGeometry::Site site = BuildingGeometry::SitePlatform(zones, ox, oz, 48, 48, entrance);
        const bool ruined = zone.Kind == ZoneKind::Ruins;
        const std::uint16_t facade =
            ruined ? Core::Voxels::MaterialIds::Concrete
                   : StyleRules::PickFacade(BuildingArchetype::Pavilion, StyleRules::HouseStyle, theme, accent, seed);
        const std::uint16_t roof = StyleRules::PickRoof(theme, seed);
        const bool facesStreet = NeighborTile(grid, x, z, side) == RoadTile;
        placements.push_back(std::make_shared<const BuildingPlacement>(
            static_cast<std::int64_t>(seed), BuildingArchetype::Pavilion, StyleRules::HouseStyle, storeys, ruined, x, z,
            1, 1, ox, oz, 2, 2, BuildingPlacement::StandardStoreyHeight, site.GroundY, entrance, facade, accent, roof,
            facesStreet, theme.SignPool, site.FoundationDepth, site.LowSides, nullptr));
        // From here on the tile is no yard, so later pavilions do not choose it for their door and
        // the plan reports it as a building.
        grid[static_cast<std::size_t>(e)] = ParcelTiles::PlazaPavilion;
    }
}

// Runs the steps in an order they depend on: the amenity is stamped before the infill so that its
// tiles are taken, and the fallback building comes after both so that it acts just when they left
// nothing.
std::shared_ptr<const ZoneParcelPlan>
ParcelPlanner::Plan(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone, const Tiers::IZoneQuery& zones,
                    const std::shared_ptr<const Tiers::CityTheme>& theme, std::uint64_t worldSeed)
{
    const Tiers::CityTheme& look = theme ? *theme : *DefaultCityTheme::Instance();
    std::array<bool, 16> forced{};
    Tiers::RoadGeometry::MarkRoadParcels(zone.RoadEdges, forced);
    const std::uint16_t accent = PickAccent(zone.Seed);
    // Reduces the working ids to three uses; whatever is neither road nor yard counts as a
    // building. Tiles of dropped buildings must therefore be reset to yard before this runs.
    const auto planOf = [&](const Grid& grid, std::vector<ZoneParcelPlan::PlacementPtr> placements) {
        std::array<ParcelUse, 16> tiles{};
        for (std::size_t i = 0; i < tiles.size(); ++i)
            tiles[i] = grid[i] == RoadTile   ? ParcelUse::Road
                       : grid[i] == YardTile ? ParcelUse::Yard
                                             : ParcelUse::Building;
        return std::make_shared<const ZoneParcelPlan>(tiles, std::move(placements), zx, zz, accent, zone);
    };
    // A zone without a tile set gets roads and yards alone, with no solving and no placements.
    const std::shared_ptr<const Wfc::TileSet> tileSet = ParcelTiles::ForZone(zone.Kind, zone.Density);
    if (!tileSet) {
        Grid grid{};
        for (std::size_t i = 0; i < grid.size(); ++i)
            grid[i] = forced[i] ? RoadTile : YardTile;
        return planOf(grid, {});
    }

    Grid grid = SolveParcelGrid(zx, zz, zone, tileSet, forced);
    const std::int32_t reserved = ReserveOriginTile(zx, zz, grid);
    std::vector<FootprintRect> footprints = ExtractFootprints(grid);

    const CivicAmenities::Amenity amenity = CivicAmenities::TryGetAmenity(zones, zx, zz, zone);
    if (amenity.Found)
        StampFootprintBlock(grid, footprints, amenity.Archetype,
                            amenity.Archetype == BuildingArchetype::School ? ParcelTiles::School
                                                                           : ParcelTiles::CivicAmenity,
                            amenity.X, amenity.Z, amenity.W, amenity.D, false);
    // Mega sites are stamped here once their planner lands; till then no cell has one.

    InfillStreetWall(grid, footprints, zone, reserved);
    EnsureAtLeastOneBuilding(grid, footprints, zone.Kind, reserved);
    AssignEntrances(grid, footprints);
    const Neighborhoods::Personality personality = Neighborhoods::Of(worldSeed, zx, zz);

    std::vector<ZoneParcelPlan::PlacementPtr> placements;
    for (const FootprintRect& f : footprints) {
        if (f.Consumed)
            continue;
        // The slope is measured over the footprint's tiles less a margin of 6 voxels on each side,
        // so unevenness at the very rim does not count.
        const std::int32_t span = BuildingGeometry::SurveySlopeSpan(
            zones, zx * CellSize + f.X * Tile + 6, zz * CellSize + f.Z * Tile + 6, f.W * Tile - 12, f.D * Tile - 12);
        if (span > MaxSlopeSpan) {
            // Giving the tiles back as yard keeps the grid in step with the placements and lets
            // the pavilion step use them.
            SetRect(grid, f, YardTile);
            continue;
        }
        placements.push_back(CreatePlacement(zx, zz, zone, f, accent, zones, grid, look, personality));
    }
    if (EnableSpectaclePrograms)
        AddPlazaPavilions(zx, zz, zone, grid, placements, accent, zones, look, reserved);
    return planOf(grid, std::move(placements));
}

} // namespace Kestrelmoor::WorldGen::Structures
