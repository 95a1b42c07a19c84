#include "worldgen/structures/ParcelPlanner.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "worldgen/structures/CivicAmenities.hpp"
#include "worldgen/structures/ParcelTiles.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Grid = ParcelPlanner::Grid;
using Footprint = ParcelPlanner::FootprintRect;
using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;

Grid YardGrid()
{
    Grid grid{};
    grid.fill(ParcelPlanner::YardTile);
    return grid;
}

Footprint Rect(std::int32_t x, std::int32_t z, std::int32_t w = 1, std::int32_t d = 1,
               BuildingArchetype archetype = BuildingArchetype::Shop)
{
    Footprint f;
    f.X = x;
    f.Z = z;
    f.W = w;
    f.D = d;
    f.Archetype = archetype;
    return f;
}

std::string PlanText(const ZoneParcelPlan& plan)
{
    std::string text = plan.TileRows();
    for (const auto& p : plan.Placements)
        text += "\n" + p->ToString();
    return text;
}

// Tile 0 of cell (0, 0) is reserved: the solver's building there becomes yard, and neither the
// street wall, the at-least-one rule nor a pavilion fills it; other cells have no reserved tile.
TEST(ParcelPlannerTest, OriginTileIsReservedInTheOriginCellOnly)
{
    Grid grid = YardGrid();
    grid[0] = 10;
    EXPECT_EQ(ParcelPlanner::ReserveOriginTile(1, 0, grid), ParcelPlanner::NoReservedTile);
    EXPECT_EQ(grid[0], 10);
    EXPECT_EQ(ParcelPlanner::ReserveOriginTile(0, 0, grid), 0);
    EXPECT_EQ(grid[0], ParcelPlanner::YardTile);
    grid[0] = ParcelPlanner::RoadTile;
    EXPECT_EQ(ParcelPlanner::ReserveOriginTile(0, 0, grid), ParcelPlanner::NoReservedTile);

    // Road beside tile 0 (tile 1) and tile 5.
    Grid walls = YardGrid();
    walls[1] = ParcelPlanner::RoadTile;
    std::vector<Footprint> footprints;
    const ZoneCellInfo dense{ZoneKind::Commercial, 5, 0, 0, 200};
    ParcelPlanner::InfillStreetWall(walls, footprints, dense, 0);
    EXPECT_EQ(walls[0], ParcelPlanner::YardTile);
    EXPECT_EQ(walls[2], ParcelTiles::DefaultBuildingTile(ZoneKind::Commercial));
    EXPECT_EQ(walls[5], ParcelTiles::DefaultBuildingTile(ZoneKind::Commercial));
    EXPECT_EQ(footprints.size(), 2u);

    Grid lone = YardGrid();
    lone[1] = ParcelPlanner::RoadTile;
    std::vector<Footprint> none;
    ParcelPlanner::EnsureAtLeastOneBuilding(lone, none, ZoneKind::SuburbanResidential, 0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].X + 4 * none[0].Z, 2) << "the first yard with a road beside it, past the reserved one";

    // Whole plans of the origin cell, against the same zones one cell east.
    bool buildingElsewhere = false;
    for (std::uint64_t seed = 1; seed <= 24; ++seed)
        for (ZoneKind kind : {ZoneKind::SuburbanResidential, ZoneKind::Commercial, ZoneKind::HighDensityResidential}) {
            const ZoneCellInfo zone{kind, seed * 7919, 0, 0, 180};
            const TestFixtures::FakeZoneQuery zones([&zone](std::int64_t, std::int64_t) { return zone; });
            const auto origin = ParcelPlanner::Plan(0, 0, zone, zones, nullptr, 77);
            EXPECT_NE(origin->Tiles[0], ParcelUse::Building);
            for (const auto& p : origin->Placements)
                EXPECT_FALSE(p->TileX == 0 && p->TileZ == 0) << p->ToString();
            const auto east = ParcelPlanner::Plan(1, 0, zone, zones, nullptr, 77);
            buildingElsewhere = buildingElsewhere || east->Tiles[0] == ParcelUse::Building;
        }
    EXPECT_TRUE(buildingElsewhere);
}

TEST(ParcelPlannerTest, FootprintsComeFromWholeTileGroups)
{
    Grid grid = YardGrid();
    // A whole 2 x 2 group, a half of one, a warehouse pair and a lone warehouse half.
    grid[0] = 20, grid[1] = 21, grid[4] = 22, grid[5] = 23;
    grid[2] = 30, grid[3] = 31;
    grid[8] = 24, grid[9] = 25;
    grid[12] = 27;
    grid[10] = 16;
    grid[15] = 12;
    auto footprints = ParcelPlanner::ExtractFootprints(grid);
    ASSERT_EQ(footprints.size(), 3u);
    EXPECT_EQ(footprints[0], Rect(0, 0, 2, 2, ParcelTiles::ArchetypeOf(20)));
    EXPECT_EQ(footprints[1], Rect(0, 2, 2, 1, BuildingArchetype::Warehouse));
    EXPECT_EQ(footprints[2], Rect(3, 3, 1, 1, ParcelTiles::ArchetypeOf(12)));
    for (std::size_t i : {2u, 3u, 12u})
        EXPECT_EQ(grid[i], ParcelPlanner::YardTile) << i;
    EXPECT_EQ(grid[10], 16) << "a site tile stays as it is";
}

// A civic block marks every footprint it overlaps consumed and turns their tiles to yard before it
// stamps its own tiles; footprints it misses stay.
TEST(ParcelPlannerTest, CivicBlockConsumesTheFootprintsItOverlaps)
{
    Grid grid = YardGrid();
    std::vector<Footprint> footprints{Rect(0, 0), Rect(1, 1, 2, 1, BuildingArchetype::Warehouse), Rect(3, 3)};
    grid[0] = 10, grid[5] = 24, grid[6] = 25, grid[15] = 10;
    ParcelPlanner::StampFootprintBlock(grid, footprints, BuildingArchetype::School, ParcelTiles::School, 0, 0, 2, 2,
                                       false);
    ASSERT_EQ(footprints.size(), 4u);
    EXPECT_TRUE(footprints[0].Consumed);
    EXPECT_TRUE(footprints[1].Consumed);
    EXPECT_FALSE(footprints[2].Consumed);
    EXPECT_EQ(footprints[3], Rect(0, 0, 2, 2, BuildingArchetype::School));
    for (std::size_t i : {0u, 1u, 4u, 5u})
        EXPECT_EQ(grid[i], ParcelTiles::School) << i;
    EXPECT_EQ(grid[6], ParcelPlanner::YardTile) << "the consumed warehouse's other half";
    EXPECT_EQ(grid[15], 10);

    // A consumed footprint gets no entrance and no placement: the cell of a real school.
    const TestFixtures::FakeZoneQuery zones([](std::int64_t zx, std::int64_t zz) {
        return ZoneCellInfo{
            ZoneKind::Commercial,
            Core::Determinism::SeedDerivation::Mix(static_cast<std::uint64_t>(zx) + 3, static_cast<std::uint64_t>(zz)),
            static_cast<std::uint8_t>(Tiers::RoadGeometry::East | Tiers::RoadGeometry::West), 0, 90};
    });
    std::int32_t schools = 0;
    for (std::int64_t cell = 0; cell < 18; ++cell) {
        const std::int64_t zx = cell % 6 + 1, zz = cell / 6;
        const auto amenity = CivicAmenities::TryGetAmenity(zones, zx, zz, zones.GetZone(zx, zz));
        const auto plan = ParcelPlanner::Plan(zx, zz, zones.GetZone(zx, zz), zones, nullptr, 5);
        const auto amenityBuildings =
            std::count_if(plan->Placements.begin(), plan->Placements.end(), [](const auto& p) {
                return p->Archetype == BuildingArchetype::School || p->Archetype == BuildingArchetype::Library;
            });
        EXPECT_EQ(amenityBuildings, amenity.Found ? 1 : 0);
        for (const auto& p : plan->Placements) {
            if (p->Archetype == BuildingArchetype::School || p->Archetype == BuildingArchetype::Library ||
                p->Archetype == BuildingArchetype::Pavilion || !amenity.Found)
                continue;
            const bool overlaps = p->TileX < amenity.X + amenity.W && amenity.X < p->TileX + p->TileW &&
                                  p->TileZ < amenity.Z + amenity.D && amenity.Z < p->TileZ + p->TileD;
            EXPECT_FALSE(overlaps) << p->ToString();
        }
        schools += amenity.Found && amenity.Archetype == BuildingArchetype::School ? 1 : 0;
    }
    EXPECT_GT(schools, 0);
}

// A street-wall building grows one module toward a street whose first road line, spanning its
// whole edge, lies after 24 to 30 free lines; after 23, or with no road within 31 lines, or a road
// line over part of the edge only, it does not.
TEST(ParcelPlannerTest, FreeDepthGrowsAWholeModuleOnly)
{
    struct Case {
        std::int32_t RoadLine; // lines from the edge to the first road line
        std::int32_t From, To; // the road line's extent
        std::int32_t Expected;
    };
    const Case cases[] = {{23, 0, 63, 0}, {24, 0, 63, 24}, {27, 0, 63, 24}, {30, 0, 63, 24},
                          {31, 0, 63, 0}, {40, 0, 63, 0},  {26, 5, 63, 0},  {0, 0, 63, 0}};
    for (const Case& c : cases) {
        // Rows north of an edge at z = 192: line i is row 191 - i.
        const auto roadAt = [&c](std::int32_t lx, std::int32_t lz) {
            return lz == 191 - c.RoadLine && lx >= c.From && lx <= c.To;
        };
        EXPECT_EQ(ParcelPlanner::FreeDepth(roadAt, 191, -1, 0, 63, true), c.Expected) << c.RoadLine;
        // The same along columns eastward.
        const auto columnAt = [&c](std::int32_t lx, std::int32_t lz) {
            return lx == 64 + c.RoadLine && lz >= c.From && lz <= c.To;
        };
        EXPECT_EQ(ParcelPlanner::FreeDepth(columnAt, 64, 1, 0, 63, false), c.Expected) << c.RoadLine;
    }
}

// A dense commercial building south of an east-west street: 30 free rows, then the pavement, so
// it reaches one module north; a sparse cell or a house does not.
TEST(ParcelPlannerTest, RoadExtensionsOfAStreetWallBuilding)
{
    const std::uint8_t edges = Tiers::RoadGeometry::East | Tiers::RoadGeometry::West;
    Grid grid = YardGrid();
    std::array<bool, 16> roads{};
    Tiers::RoadGeometry::MarkRoadParcels(edges, roads);
    for (std::size_t i = 0; i < 16; ++i)
        if (roads[i])
            grid[i] = ParcelPlanner::RoadTile;
    const Footprint shop = Rect(1, 3);
    EXPECT_EQ(ParcelPlanner::RoadExtensions(shop, grid, {ZoneKind::Commercial, 1, edges, 0, 200}),
              (ParcelPlanner::Extensions{24, 0, 0, 0}));
    EXPECT_EQ(ParcelPlanner::RoadExtensions(shop, grid, {ZoneKind::Commercial, 1, edges, 0, 119}),
              ParcelPlanner::Extensions{});
    EXPECT_EQ(ParcelPlanner::RoadExtensions(Rect(1, 3, 1, 1, BuildingArchetype::SmallHouse), grid,
                                            {ZoneKind::Commercial, 1, edges, 0, 200}),
              ParcelPlanner::Extensions{});
    Footprint snapped = shop;
    snapped.RailSnap = true;
    EXPECT_EQ(ParcelPlanner::RoadExtensions(snapped, grid, {ZoneKind::Commercial, 1, edges, 0, 200}),
              ParcelPlanner::Extensions{});
}

TEST(ParcelPlannerTest, AdjacentTilesStayInsideTheGrid)
{
    EXPECT_TRUE(ParcelPlanner::AdjacentIndices(Rect(0, 0), 0).empty());
    EXPECT_TRUE(ParcelPlanner::AdjacentIndices(Rect(0, 0), 3).empty());
    EXPECT_EQ(ParcelPlanner::AdjacentIndices(Rect(0, 0), 1), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(ParcelPlanner::AdjacentIndices(Rect(1, 1, 2, 1), 2), (std::vector<std::int32_t>{9, 10}));
    EXPECT_EQ(ParcelPlanner::AdjacentIndices(Rect(2, 0, 2, 2), 3), (std::vector<std::int32_t>{1, 5}));
    EXPECT_TRUE(ParcelPlanner::AdjacentIndices(Rect(2, 2, 2, 2), 1).empty());
    Grid grid = YardGrid();
    grid[9] = ParcelPlanner::RoadTile;
    EXPECT_TRUE(ParcelPlanner::RoadOn(grid, Rect(1, 1, 2, 1), 2));
    EXPECT_FALSE(ParcelPlanner::AllRoadNeighbors(grid, Rect(1, 1, 2, 1), 2));
    EXPECT_EQ(ParcelPlanner::TryPickSide(grid, Rect(1, 1, 2, 1), ParcelPlanner::RoadTile), 2);
    EXPECT_EQ(ParcelPlanner::NeighborTile(grid, 0, 0, 0), -1);
    EXPECT_EQ(ParcelPlanner::NeighborTile(grid, 1, 1, 2), ParcelPlanner::RoadTile);
}

// Plans are pure: the same cell twice gives equal plans, another seed of the zone another one; a
// cell without parcels keeps its street tiles and gets no buildings.
TEST(ParcelPlannerTest, PlansArePureAndKindsWithoutParcelsHaveNoBuildings)
{
    const ZoneCellInfo zone{ZoneKind::HighDensityResidential, 99, Tiers::RoadGeometry::North, 0, 220};
    const TestFixtures::FakeZoneQuery zones([&zone](std::int64_t, std::int64_t) { return zone; });
    const auto a = ParcelPlanner::Plan(3, -2, zone, zones, nullptr, 1);
    EXPECT_EQ(PlanText(*a), PlanText(*ParcelPlanner::Plan(3, -2, zone, zones, nullptr, 1)));
    EXPECT_FALSE(a->Placements.empty());
    EXPECT_EQ(a->ZoneX, 3);
    EXPECT_EQ(a->ZoneZ, -2);
    EXPECT_EQ(a->AccentMaterial, ParcelPlanner::PickAccent(99));
    ZoneCellInfo other = zone;
    other.Seed = 100;
    EXPECT_NE(PlanText(*a), PlanText(*ParcelPlanner::Plan(3, -2, other, zones, nullptr, 1)));
    for (ZoneKind kind : {ZoneKind::Water, ZoneKind::Park, ZoneKind::Nature, ZoneKind::Farmland}) {
        const ZoneCellInfo empty{kind, 5, Tiers::RoadGeometry::North, 0, 200};
        const auto plan = ParcelPlanner::Plan(3, 3, empty, zones, nullptr, 1);
        EXPECT_TRUE(plan->Placements.empty());
        EXPECT_EQ(plan->TileRows(), "YRRY/YRRY/YYYY/YYYY");
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
