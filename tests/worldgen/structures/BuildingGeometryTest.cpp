/*
 * Pins the rules that turn an archetype, lot size, seed or terrain into building geometry:
 * entrances, module grids, stair cores, finishes and the platform a building stands on. The early
 * tests call pure functions and compare them with fixed tables. The site test samples eight ground
 * heights itself and expects the world-based calls to agree with the function that takes heights
 * directly. The last tests build whole placements from a recipe, because the side on which a stair
 * core opens depends on the entrance, the atrium and the sky bridges of the finished massing.
 */
#include "worldgen/structures/BuildingGeometry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using A = BuildingArchetype;
using G = BuildingGeometry;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;
namespace Ids = Core::Voxels::MaterialIds;

TEST(BuildingGeometryTest, PublicArchetypesAndTheirEntrances)
{
    const A publicOnes[] = {A::Shop,   A::Mall,    A::CivicHall, A::Station,  A::Pavilion,
                            A::School, A::Library, A::Arcology,  A::Landmark, A::CornerShop};
    const A privateOnes[] = {A::SmallHouse, A::ApartmentTower, A::Warehouse, A::Bungalow, A::TerraceRow, A::CornerPub};
    for (A a : publicOnes)
        EXPECT_TRUE(G::IsPublicArchetype(a)) << ToString(a);
    // Private buildings keep the plain entrance of width 5 even on a 10 by 10 grid, where size
    // alone would earn a shop more.
    for (A a : privateOnes) {
        EXPECT_FALSE(G::IsPublicArchetype(a)) << ToString(a);
        EXPECT_EQ(G::EntranceWidthOf(a, 10, 10), 5) << ToString(a);
        EXPECT_EQ(G::EntranceElaborationOf(a, 10, 10), 0) << ToString(a);
        EXPECT_FALSE(G::WantsMultipleStreetDoors(a, 9, 9));
    }
    struct Case {
        A Archetype;
        std::int32_t X, Z, Elaboration, Width;
    };
    // Elaboration grows with size for shops, from 0 at 4 by 4 to 2 at 8 by 5, while malls,
    // arcologies and landmarks have 2 even when small. Width follows elaboration: 8 for levels 0
    // and 1, 10 for level 2.
    const Case cases[] = {{A::Shop, 4, 4, 0, 8},   {A::Shop, 5, 4, 1, 8},      {A::Shop, 8, 5, 2, 10},
                          {A::Mall, 2, 2, 2, 10},  {A::Arcology, 1, 1, 2, 10}, {A::Landmark, 3, 1, 2, 10},
                          {A::School, 5, 5, 1, 8}, {A::Station, 2, 2, 0, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(G::EntranceElaborationOf(c.Archetype, c.X, c.Z), c.Elaboration) << ToString(c.Archetype);
        EXPECT_EQ(G::EntranceWidthOf(c.Archetype, c.X, c.Z), c.Width) << ToString(c.Archetype);
    }
    // Five modules on either axis are enough; four on both are not.
    EXPECT_TRUE(G::WantsMultipleStreetDoors(A::Shop, 5, 1));
    EXPECT_TRUE(G::WantsMultipleStreetDoors(A::Shop, 1, 5));
    EXPECT_FALSE(G::WantsMultipleStreetDoors(A::Shop, 4, 4));
}

TEST(BuildingGeometryTest, ModuleGridsAndSetbackCounts)
{
    struct Case {
        A Archetype;
        std::int32_t TileW, TileD;
        GridPoint Grid;
    };
    // Malls follow 2 * tiles + 1 on each axis, so 4 by 2 tiles give 9 by 5 modules. Other
    // archetypes have their own rules: a warehouse of 2 by 1 tiles gives 5 by 2, but one of 2 by 2
    // gives 2 by 2, and a small house stays at 2 by 2 even on 4 by 4 tiles.
    const Case cases[] = {
        {A::ApartmentTower, 2, 1, {5, 2}}, {A::ApartmentTower, 3, 2, {7, 5}}, {A::ApartmentTower, 1, 1, {2, 2}},
        {A::School, 2, 1, {5, 2}},         {A::Library, 3, 3, {2, 2}},        {A::Mall, 2, 2, {5, 5}},
        {A::Mall, 4, 2, {9, 5}},           {A::Landmark, 1, 1, {5, 5}},       {A::Arcology, 3, 1, {7, 3}},
        {A::Warehouse, 3, 1, {6, 2}},      {A::Warehouse, 2, 1, {5, 2}},      {A::Warehouse, 1, 2, {2, 5}},
        {A::Warehouse, 2, 2, {2, 2}},      {A::TerraceRow, 2, 1, {5, 2}},     {A::TerraceRow, 1, 1, {4, 2}},
        {A::SmallHouse, 4, 4, {2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::ModuleGrid(c.Archetype, c.TileW, c.TileD), c.Grid) << ToString(c.Archetype) << c.TileW << c.TileD;

    // Grand malls (four in ten) take two more modules on each axis of four tiles.
    std::int32_t grand = 0, plain = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        // Repeats the draw that decides on a grand mall, so the label and the limit of 400 in 1000
        // must match the grid code. The grand version turns the four-tile axis from 9 modules into
        // 10, and the three-tile axis stays at 7.
        const bool isGrand = Core::Determinism::SeedDerivation::Derive(seed, "grandmall", 0) % 1000 < 400;
        EXPECT_EQ(G::ModuleGrid(A::Mall, 4, 3, seed), isGrand ? (GridPoint{10, 7}) : (GridPoint{9, 7})) << seed;
        // Without a four-tile axis the seed makes no difference.
        EXPECT_EQ(G::ModuleGrid(A::Mall, 2, 2, seed), (GridPoint{5, 5}));
        (isGrand ? grand : plain)++;
    }
    // Both kinds must occur among the 40 seeds, or one branch above would go untested.
    EXPECT_GT(grand, 0);
    EXPECT_GT(plain, 0);

    // The step from one setback to two lies between 27 and 28. With 4 as the last argument even 40
    // gives only one, and 19, a first argument of 2 or a third of 3 gives none.
    EXPECT_EQ(G::SetbackCount(1, 27, 6, 6), 1);
    EXPECT_EQ(G::SetbackCount(1, 28, 6, 6), 2);
    EXPECT_EQ(G::SetbackCount(1, 40, 8, 4), 1);
    EXPECT_EQ(G::SetbackCount(1, 19, 8, 8), 0);
    EXPECT_EQ(G::SetbackCount(2, 40, 8, 8), 0);
    EXPECT_EQ(G::SetbackCount(1, 40, 3, 8), 0);
}

TEST(BuildingGeometryTest, CorePositionsAndCoreFrames)
{
    // All five cases fit (width - 2) / 2 across and (depth - 1) / 2 down, in whole-number
    // division: 7 by 3 gives 5 / 2 = 2 and 2 / 2 = 1. The two axes therefore round differently,
    // and 3 by 3 gives (0, 1), not the centre.
    EXPECT_EQ(G::CorePosition(3, 3), (GridPoint{0, 1}));
    EXPECT_EQ(G::CorePosition(4, 5), (GridPoint{1, 2}));
    EXPECT_EQ(G::CorePosition(2, 1), (GridPoint{0, 0}));
    EXPECT_EQ(G::CorePosition(10, 10), (GridPoint{4, 4}));
    EXPECT_EQ(G::CorePosition(7, 3), (GridPoint{2, 1}));

    // The 1 counts inward from the named face and the 5 runs along it. East and south mirror the
    // inward count, 24 - 1 = 23.
    EXPECT_EQ(G::CoreLocal(Direction::East, 1, 5), (GridPoint{23, 5}));
    EXPECT_EQ(G::CoreLocal(Direction::West, 1, 5), (GridPoint{1, 5}));
    EXPECT_EQ(G::CoreLocal(Direction::North, 1, 5), (GridPoint{5, 1}));
    EXPECT_EQ(G::CoreLocal(Direction::South, 1, 5), (GridPoint{5, 23}));
    // A value outside the enum is handled as south here, but as west by FaceDelta below.
    EXPECT_EQ(G::CoreLocal(static_cast<Direction>(7), 1, 5), (GridPoint{5, 23}));

    EXPECT_EQ(G::FaceDelta(Direction::North), (GridPoint{0, -1}));
    EXPECT_EQ(G::FaceDelta(Direction::East), (GridPoint{1, 0}));
    EXPECT_EQ(G::FaceDelta(Direction::South), (GridPoint{0, 1}));
    EXPECT_EQ(G::FaceDelta(Direction::West), (GridPoint{-1, 0}));
    EXPECT_EQ(G::FaceDelta(static_cast<Direction>(9)), (GridPoint{-1, 0}));

    using Slot = G::DoorSlot;
    // Two sides on the same axis share the slot {7, 8}. For perpendicular sides the first one
    // decides: north and west give 1, east and south give 19.
    EXPECT_EQ(G::CoreDoorSlot(Direction::North, Direction::North), (Slot{7, 8}));
    EXPECT_EQ(G::CoreDoorSlot(Direction::North, Direction::South), (Slot{7, 8}));
    EXPECT_EQ(G::CoreDoorSlot(Direction::North, Direction::East), (Slot{1, 5}));
    EXPECT_EQ(G::CoreDoorSlot(Direction::West, Direction::North), (Slot{1, 5}));
    EXPECT_EQ(G::CoreDoorSlot(Direction::East, Direction::South), (Slot{19, 5}));
    EXPECT_EQ(G::CoreDoorSlot(Direction::South, Direction::West), (Slot{19, 5}));
}

TEST(BuildingGeometryTest, CoreDescentLines)
{
    using P = G::CorePoint;
    // Height is the last number. The line starts one above the storey height, at 5, falls to the
    // landing at 3 along the 18 lane, crosses over, and falls to 1 along the 6 lane.
    const std::vector<P> four{{3, 18, 5}, {5, 18, 5}, {14, 18, 4}, {18, 18, 3}, {18, 12, 3},
                              {18, 6, 3}, {6, 6, 2},  {3, 6, 1},   {3, 11, 1}};
    EXPECT_EQ(G::CoreDescentLine(4), four);

    const std::vector<P> twenty = G::CoreDescentLine(20);
    // The count is the height plus five: 4 gives 9 points, 20 gives 25, and 26 gives 31. Each
    // flight takes half the drop, here 21 to 11 and 11 to 1.
    ASSERT_EQ(twenty.size(), 25u);
    EXPECT_EQ(twenty[0], (P{3, 18, 21}));
    EXPECT_EQ(twenty[2], (P{6, 18, 20}));
    EXPECT_EQ(twenty[10], (P{14, 18, 12}));
    EXPECT_EQ(twenty[11], (P{18, 18, 11}));
    EXPECT_EQ(twenty[13], (P{18, 6, 11}));
    EXPECT_EQ(twenty[14], (P{14, 6, 10}));
    EXPECT_EQ(twenty[22], (P{6, 6, 2}));
    EXPECT_EQ(twenty[23], (P{3, 6, 1}));
    EXPECT_EQ(twenty[24], (P{3, 11, 1}));
    // One voxel down per step along each lane.
    for (std::size_t i = 3; i < 11; ++i)
        EXPECT_EQ(twenty[i].Y, twenty[i - 1].Y - 1) << i;
    EXPECT_EQ(G::CoreDescentLine(26).size(), 31u);
}

TEST(BuildingGeometryTest, FloorFinishesAndWalls)
{
    using F = G::FloorFinish;
    // Checkerboard, two-voxel checkerboard, border.
    const F checker{1, 2, 1}, wide{1, 2, 2}, border{1, 2, 0};
    EXPECT_EQ(checker.At(0, 0, true), 1);
    EXPECT_EQ(checker.At(1, 0, false), 2);
    EXPECT_EQ(checker.At(3, 4, false), 2);
    EXPECT_EQ(wide.At(0, 0, false), 1);
    EXPECT_EQ(wide.At(2, 0, false), 2);
    EXPECT_EQ(wide.At(2, 3, false), 1);
    EXPECT_EQ(wide.At(1, 2, false), 2);
    EXPECT_EQ(border.At(5, 5, true), 2);
    EXPECT_EQ(border.At(5, 5, false), 1);

    struct Case {
        RoomType Type;
        std::uint8_t Style;
        std::uint64_t Seed;
        F Expected;
    };
    // With style 0 the seed alone picks from the room's pool: kitchen seed 7 takes index 7 mod 6 =
    // 1. The order of a pool is therefore part of the result, and reordering or extending one
    // would change the floors of existing seeds.
    const Case cases[] = {
        {RoomType::Kitchen, 0, 7, {Ids::LinoCream, Ids::TileTerracotta, 0}},
        {RoomType::BreakRoom, 0, 10, {Ids::LinoSage, Ids::LinoCream, 2}},
        {RoomType::Living, 0, 9, {Ids::CarpetRed, Ids::ParquetDark, 0}},
        {RoomType::Studio, 0, 10, {Ids::WoodFloor, Ids::ParquetDark, 2}},
        {RoomType::Bathroom, 0, 3, {Ids::TileCheckerA, Ids::TileBlue, 2}},
        {RoomType::FoodCourt, 0, 2, {Ids::ConcretePolished, Ids::Stone, 2}},
        {RoomType::Corridor, 0, 5, {Ids::TileCheckerA, Ids::TileCheckerB, 1}},
        {RoomType::ShopUnit, 0, 1, {Ids::ConcretePolished, Ids::Stone, 0}},
        {RoomType::MeetingRoom, 0, 4, {Ids::LinoSage, Ids::LinoCream, 2}},
        {RoomType::Hall, 0, 3, {Ids::CarpetPlum, Ids::ParquetDark, 0}},
        {RoomType::Classroom, 0, 0, {Ids::LinoCream, Ids::LinoSage, 0}},
        {RoomType::Stacks, 0, 2, {Ids::CarpetGreen, Ids::WoodFloor, 0}},
        {RoomType::ReadingRoom, 0, 1, {Ids::CarpetGreen, Ids::ParquetDark, 0}},
        {RoomType::PlantFloor, 0, 1, {Ids::ConcretePolished, Ids::Stone, 0}},
        {RoomType::Reception, 0, 0, {Ids::ParquetDark, Ids::WoodFloor, 2}},
        {RoomType::GardenFloor, 3, 12345, {Ids::Grass, Ids::Stone, 0}},
        {RoomType::SkyLobby, 0, 2, {Ids::TileSand, Ids::TileTerracotta, 2}},
        // The style turns the index: (1 ^ 0x9E3779B97F4A7C15) mod 6 = 0, (7 ^ ...) mod 6 = 4.
        {RoomType::Kitchen, 1, 1, {Ids::LinoCream, Ids::LinoSage, 1}},
        {RoomType::Kitchen, 1, 7, {Ids::LinoSage, Ids::LinoCream, 2}},
        // Rooms without a pool are stone.
        {RoomType::Core, 0, 5, {Ids::Stone, Ids::Stone, 0}},
        {RoomType::AtriumVoid, 2, 5, {Ids::Stone, Ids::Stone, 0}},
        {RoomType::None, 0, 0, {Ids::Stone, Ids::Stone, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::FloorFinishOf(c.Type, c.Style, c.Seed), c.Expected) << ToString(c.Type) << " " << c.Seed;

    for (std::uint64_t seed : {9u, 19u, 29u})
        EXPECT_EQ(G::InteriorWallOf(seed), Ids::Sandstone);
    // The table is indexed by seed mod 10, so repeated entries act as weights: white walls come up
    // four times in ten, cream twice, the others once.
    const std::array<std::uint16_t, 10> walls{
        Ids::PlasterWhite, Ids::PlasterWhite, Ids::PlasterWhite, Ids::PlasterWhite, Ids::PlasterCream,
        Ids::PlasterCream, Ids::PlasterMint,  Ids::PlasterBlue,  Ids::PlasterPink,  Ids::Sandstone};
    // Adding 1000, a multiple of 10, must leave the choice unchanged.
    for (std::uint64_t seed = 0; seed < 10; ++seed)
        EXPECT_EQ(G::InteriorWallOf(seed + 1000), walls[seed]) << seed;

    for (RoomType t :
         {RoomType::None, RoomType::Core, RoomType::Lift, RoomType::StockRoom, RoomType::Void, RoomType::AtriumVoid})
        EXPECT_FALSE(G::IsHabitable(t)) << ToString(t);
    for (RoomType t : {RoomType::Living, RoomType::Lobby, RoomType::Corridor, RoomType::PlantFloor, RoomType::SkyLobby})
        EXPECT_TRUE(G::IsHabitable(t)) << ToString(t);

    // Comparing whole vectors pins the order and the length as well as the materials.
    EXPECT_EQ(G::AccentPalette(), (std::vector<std::uint16_t>{Ids::PlasterWhite, Ids::PlasterPink, Ids::PlasterBlue,
                                                              Ids::PlasterMint, Ids::BrickRed, Ids::BrickYellow}));
    EXPECT_EQ(G::AwningPalette(),
              (std::vector<std::uint16_t>{Ids::AwningRed, Ids::AwningBlue, Ids::AwningGreen, Ids::AwningYellow}));
}

TEST(BuildingGeometryTest, PlatformFromProbeHeights)
{
    struct Case {
        std::array<std::int32_t, 8> Heights; // N, E, S, W mid-points, then NW, NE, SW, SE
        Direction Entrance;
        // Ground height, foundation depth, and a bit mask of low sides: 1 for north, 2 for east, 4
        // for south.
        G::Site Expected;
    };
    // In the first West case the ground is 30 and the lowest probe 15, so the foundation is 15
    // deep, and north (20), east (15) and south (16) are all marked. With the entrance on the east
    // the ground is itself the lowest probe, so depth and mask are 0. Corner probes deepen the
    // foundation but mark no side.
    const Case cases[] = {
        {{10, 10, 10, 10, 10, 10, 10, 10}, Direction::North, {10, 0, 0}},
        // Two above the lowest probe: no foundation; three: a foundation of three.
        {{10, 10, 10, 10, 10, 8, 10, 10}, Direction::North, {10, 0, 0}},
        {{10, 10, 10, 10, 10, 7, 10, 10}, Direction::North, {10, 3, 0}},
        // The entrance side sets the ground; a mid-point 5 or more below marks its side.
        {{20, 15, 16, 30, 20, 20, 20, 20}, Direction::West, {30, 15, 1 | 2 | 4}},
        {{20, 15, 16, 30, 20, 20, 20, 20}, Direction::East, {15, 0, 0}},
        // Higher probes do not raise anything; a drop of 60 is clamped to 48.
        {{0, 90, 90, 90, -60, 0, 0, 0}, Direction::North, {0, 48, 0}},
        {{-5, -100, 0, 0, 0, 0, 0, 0}, Direction::South, {0, 48, 1 | 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::PlatformFromProbes(c.Heights, c.Entrance), c.Expected);
}

// A zone query that is not the outdoor world: its answer is the same default cell everywhere, and
// the site must then be level at height 0.
class FlatZoneQuery final : public Tiers::IZoneQuery {
public:
    Tiers::ZoneCellInfo GetZone(std::int64_t, std::int64_t) const override { return {}; }
};

TEST(BuildingGeometryTest, SitesOnTheOutdoorWorldAndElsewhere)
{
    const FlatZoneQuery flat;
    EXPECT_EQ(G::SitePlatform(flat, 1000, 2000, 48, 72, Direction::South), (G::Site{0, 0, 0}));
    EXPECT_EQ(G::SurveySlopeSpan(flat, 1000, 2000, 48, 72), 0);

    // On the outdoor world the entrance probe (two outside the north edge, one outside the east)
    // gives the ground, and the span covers all eight probes.
    const auto world = Outdoor::SharedOutdoorWorld(7);
    const std::int64_t x0 = 4096, z0 = -2048;
    const std::int32_t w = 48, d = 72;
    // The order must be that of the heights in the platform test, since PlatformFromProbes tells
    // the sides apart by position alone. The offsets come from the 48 by 72 footprint: 24 and 36
    // are the mid-points, 49 and 73 are one more than the size.
    const std::array<std::array<std::int64_t, 2>, 8> probes{{{x0 + 24, z0 - 2},
                                                             {x0 + 49, z0 + 36},
                                                             {x0 + 24, z0 + 73},
                                                             {x0 - 2, z0 + 36},
                                                             {x0 - 2, z0 - 2},
                                                             {x0 + 49, z0 - 2},
                                                             {x0 - 2, z0 + 73},
                                                             {x0 + 49, z0 + 73}}};
    std::array<std::int32_t, 8> heights{};
    for (std::size_t i = 0; i < 8; ++i)
        heights[i] = world->SampleColumn(probes[i][0], probes[i][1]).Ground;
    // The same eight heights serve all four sides; only the choice of the entrance probe changes.
    for (Direction side : Wfc::AllDirections)
        EXPECT_EQ(G::SitePlatform(*world, x0, z0, w, d, side), G::PlatformFromProbes(heights, side));
    EXPECT_EQ(G::SurveySlopeSpan(*world, x0, z0, w, d),
              *std::max_element(heights.begin(), heights.end()) - *std::min_element(heights.begin(), heights.end()));
}

// The mouth of a stair core: toward the lobby path for the main core, away from cores, atriums and
// sky bridges, else the best served side with ties to the lower face number.
TEST(BuildingGeometryTest, CoreMouthFaces)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::Warehouse; // one volume over the footprint
    recipe.ModulesX = 3;
    recipe.ModulesZ = 3;
    recipe.Storeys = 6;
    recipe.EntranceSide = Direction::South;
    // This placement keeps the south entrance. Later changes to the recipe take effect only
    // through a new Make().
    const auto block = recipe.Make();
    // Main core (0, 1); the lobby path from the south entrance (1, 2) arrives from (1, 1).
    EXPECT_EQ(G::CoreMouthFace(*block, 0, 1, 0, 6), Direction::East);
    // Another module: north, east and south fully served, west is the core: the tie goes north.
    EXPECT_EQ(G::CoreMouthFace(*block, 1, 1, 0, 6), Direction::North);
    // From (2, 2) only north and west lie in the grid: north.
    EXPECT_EQ(G::CoreMouthFace(*block, 2, 2, 0, 6), Direction::North);
    // From (1, 0): north lies outside; east, south and west tie: east.
    EXPECT_EQ(G::CoreMouthFace(*block, 1, 0, 0, 6), Direction::East);
    EXPECT_TRUE(G::IsCoreModule(*block, 0, 1));
    EXPECT_FALSE(G::IsCoreModule(*block, 1, 1));
    // With six storeys the lift serves all of them; with three, further down, it serves none.
    EXPECT_EQ(G::LiftServedStoreys(*block), 6);
    EXPECT_TRUE(G::HasLiftShaft(*block));

    // An entrance at the core itself: no approach, the best served side (north on ties).
    recipe.EntranceSide = Direction::West;
    EXPECT_EQ(G::CoreMouthFace(*recipe.Make(), 0, 1, 0, 6), Direction::North);

    // Low and ruined buildings have no lift.
    recipe.Storeys = 3;
    EXPECT_EQ(G::LiftServedStoreys(*recipe.Make()), 0);
    recipe.Storeys = 6;
    recipe.Ruined = true;
    // Ruin does not change the number of storeys a lift would serve, it only removes the shaft, so
    // the two queries cannot replace each other.
    EXPECT_EQ(G::LiftServedStoreys(*recipe.Make()), 6);
    EXPECT_FALSE(G::HasLiftShaft(*recipe.Make()));
}

TEST(BuildingGeometryTest, MegaMallCoresTurnAwayFromTheAtrium)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::Mall;
    recipe.Style = 4;
    recipe.ModulesX = 7;
    recipe.ModulesZ = 5;
    recipe.Storeys = 4;
    recipe.EntranceSide = Direction::South;
    // Core (2, 2), entrance (3, 4): the lobby path arrives from the east.
    EXPECT_EQ(G::CoreMouthFace(*recipe.Make(), 2, 2, 0, 4), Direction::East);
    // On a mega mall the atrium starts at (3, 1) and takes the east side.
    recipe.TileW = 3;
    recipe.TileD = 2;
    // Only the tile size differs from the first check, so the turn from east to north comes from
    // the atrium alone.
    EXPECT_EQ(G::CoreMouthFace(*recipe.Make(), 2, 2, 0, 4), Direction::North);
}

TEST(BuildingGeometryTest, CoresNeverOpenOntoASkyBridge)
{
    // Twin towers side by side whose bridge leaves the main core's east side: the stair turns
    // north (the lower of the two perpendicular faces), though the lobby path arrives from the west.
    std::int32_t found = 0;
    // Whether a bridge exists and where it runs varies with the seed, so the loop searches for
    // fitting placements and stops after five.
    for (std::int64_t seed = 1; seed <= 3000 && found < 5; ++seed) {
        PlacementRecipe recipe;
        recipe.Seed = seed;
        recipe.Archetype = A::ApartmentTower;
        recipe.Style = 2;
        recipe.Storeys = 16;
        recipe.ModulesX = 9;
        recipe.ModulesZ = 5;
        recipe.EntranceSide = Direction::West;
        const auto p = recipe.Make();
        if (p->Massing.Bridges.empty())
            continue;
        // The bridge record holds an index into the volume list, and the mask of that volume tells
        // which modules the bridge covers.
        const MassingVolume& bridge = p->Massing.Volumes[p->Massing.Bridges[0].BridgeVolume];
        const GridPoint core = G::CorePosition(9, 5);
        // Only bridges that cover the module just east of the main core can block its east side.
        if (!bridge.Mask.Get(core.X + 1, core.Z))
            continue;
        ++found;
        EXPECT_EQ(G::CoreMouthFace(*p, core.X, core.Z, 0, p->Storeys), Direction::North) << seed;
        // The second tower's core counts as a core module.
        ASSERT_EQ(p->Massing.Cores.size(), 1u);
        // The size check above must stay first, because it guards the access to the first element.
        // The list holds only the second tower's core; the main one comes from CorePosition.
        EXPECT_TRUE(G::IsCoreModule(*p, p->Massing.Cores[0].ModX, p->Massing.Cores[0].ModZ));
    }
    // Without this the test would pass even if no seed produced a fitting bridge.
    EXPECT_GT(found, 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
