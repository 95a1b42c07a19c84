/*
 * Checks how a building recipe becomes a placement and how a finished voxel model lands in chunks.
 * The placement tests fill a PlacementRecipe, call Make and compare the derived sizes, boxes and
 * door lists with numbers worked out by hand from a grid of 24-voxel modules. A middle group pins
 * the text and equality of small layout records. The model tests build a BuildingModel directly,
 * fix its index order and its refusal of bad boxes, then compare CopyTo with a plain
 * voxel-by-voxel rule. Maximum coordinates are exclusive throughout.
 */
#include "worldgen/structures/BuildingPlacement.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/Voxels/Chunk32.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BridgeLayout.hpp"
#include "worldgen/structures/BuildingModel.hpp"
#include "worldgen/structures/BuildingShell.hpp"
#include "worldgen/structures/CoreLayout.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"
#include "worldgen/structures/DoorLayout.hpp"
#include "worldgen/structures/FacadeSocket.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using TestFixtures::PlacementRecipe;
using Wfc::Direction;
using Entrance = BuildingPlacement::EntranceLayout;

// Two by three modules of 24 give 48 by 72. The floor lies one above the ground, and four storeys
// of 20 put the roof at 11 + 80 = 91. Bounds reach from two below the ground to three above the
// roof, while the stamp box adds three voxels on each horizontal side and ends 19 above the roof,
// at 110.
TEST(BuildingPlacementTest, DerivedFieldsAndBounds)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::SmallHouse;
    recipe.ModulesX = 2;
    recipe.ModulesZ = 3;
    recipe.Storeys = 4;
    recipe.GroundY = 10;
    recipe.OriginX = -1000;
    recipe.OriginZ = 500;
    const auto house = recipe.Make();
    EXPECT_EQ(house->Width, 48);
    EXPECT_EQ(house->Depth, 72);
    EXPECT_EQ(house->FloorY, 11);
    EXPECT_EQ(house->RoofY, 91);
    EXPECT_EQ(house->Bounds, (VoxelBox{-1000, 8, 500, -952, 94, 572}));
    EXPECT_EQ(house->StampBounds(), (VoxelBox{-1003, 8, 497, -949, 110, 575}));
    EXPECT_EQ(house->SignPool, DefaultCityTheme::Instance()->SignPool);

    // The foundation depth comes on top of the two voxels that already lie below the ground, so 48
    // becomes 50.
    recipe.FoundationDepth = 48;
    EXPECT_EQ(recipe.Make()->Bounds.MinY, 10 - 50);

    // Storey height depends on the archetype: a warehouse storey is 26 high where the small house
    // had 20.
    recipe.Archetype = BuildingArchetype::Warehouse;
    EXPECT_EQ(recipe.Make()->RoofY, 11 + 4 * 26);
}

// Make itself throws, so no placement exists for a footprint with a side of 0, a negative side or
// one of 17 modules. The largest accepted side is 16, which is 16 * 24 = 384 voxels.
TEST(BuildingPlacementTest, FootprintsBeyondTheModuleGridAreRefused)
{
    for (std::int32_t modules : {0, -1, 17}) {
        PlacementRecipe recipe;
        recipe.ModulesX = modules;
        EXPECT_THROW(recipe.Make(), Core::ArgumentOutOfRangeError) << modules;
        // X goes back to a legal size so that the second throw can come from Z alone.
        recipe.ModulesX = 2;
        recipe.ModulesZ = modules;
        EXPECT_THROW(recipe.Make(), Core::ArgumentOutOfRangeError) << modules;
    }
    PlacementRecipe edge;
    edge.ModulesX = 16;
    edge.ModulesZ = 16;
    EXPECT_EQ(edge.Make()->Width, 384);
}

// The door's place along its wall is the entrance module times 24 plus an offset that centres it
// roughly. A shop of 4 by 4 takes module 2, so 2 * 24 + 8 = 56. Across the wall, north and west
// doors sit at 0, south and east doors at the last voxel, such as 4 * 24 - 1 = 95.
TEST(BuildingPlacementTest, MainDoorByArchetypeAndSide)
{
    struct Case {
        BuildingArchetype Archetype;
        std::int32_t ModulesX, ModulesZ;
        Direction Side;
        GridPoint Module;
        GridPoint Door;
        std::int32_t Width;
    };
    const Case cases[] = {
        // Private archetypes: 5 wide at offset 9.
        {BuildingArchetype::SmallHouse, 2, 2, Direction::North, {1, 0}, {33, 0}, 5},
        {BuildingArchetype::SmallHouse, 2, 2, Direction::South, {1, 1}, {33, 47}, 5},
        // Public, product below 20: 8 wide at offset 8; the eastern / southern middle module.
        {BuildingArchetype::Shop, 4, 4, Direction::North, {2, 0}, {56, 0}, 8},
        {BuildingArchetype::Shop, 4, 4, Direction::East, {3, 2}, {95, 56}, 8},
        {BuildingArchetype::Shop, 4, 4, Direction::West, {0, 2}, {0, 56}, 8},
        // Product 40 and malls: 10 wide at offset 7.
        {BuildingArchetype::Shop, 8, 5, Direction::South, {4, 4}, {103, 119}, 10},
        {BuildingArchetype::Mall, 5, 5, Direction::West, {0, 2}, {0, 55}, 10},
    };
    for (const Case& c : cases) {
        PlacementRecipe recipe;
        recipe.Archetype = c.Archetype;
        recipe.Style = 4;
        recipe.ModulesX = c.ModulesX;
        recipe.ModulesZ = c.ModulesZ;
        recipe.EntranceSide = c.Side;
        // A shifted origin, negative in Z, tells local door coordinates apart from world ones,
        // which would agree at an origin of zero.
        recipe.OriginX = 100;
        recipe.OriginZ = -200;
        const auto p = recipe.Make();
        SCOPED_TRACE(p->ToString());
        EXPECT_EQ(p->EntranceModule(), c.Module);
        EXPECT_EQ(p->EntranceDoorLocal(), c.Door);
        EXPECT_EQ(p->EntranceWidth(), c.Width);
        EXPECT_EQ(p->EntranceVoxel(), (Core::Worlds::VoxelCoord{100 + c.Door.X, 12, -200 + c.Door.Z}));
        // Stops this test before the first element of an empty list is read.
        ASSERT_FALSE(p->Entrances().empty());
        // The main door comes first in the list. Its last field, the elaboration, is 2 for the
        // ten-wide doors and 0 for the narrower ones in this table.
        EXPECT_EQ(p->Entrances()[0], (Entrance{c.Side, c.Door.X, c.Door.Z, c.Width, true,
                                               static_cast<std::uint8_t>(c.Width == 10 ? 2 : 0)}));
    }
}

// A mall of several tiles gets one door in the middle of each side. Seven modules along X give the
// middle module 3 and 3 * 24 + 7 = 79, and five along Z give 2 * 24 + 7 = 55.
TEST(BuildingPlacementTest, MegaMallGetsADoorOnEveryOtherSide)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Mall;
    recipe.TileW = 3;
    recipe.TileD = 2;
    recipe.ModulesX = 7;
    recipe.ModulesZ = 5;
    recipe.EntranceSide = Direction::South;
    recipe.FacesStreet = false;
    const auto mall = recipe.Make();
    // The order is part of the contract, since whole vectors are compared: the main door, then
    // north, east and west. Only the main door takes over the recipe's FacesStreet of false.
    const std::vector<Entrance> expected{{Direction::South, 79, 119, 10, false, 2},
                                         {Direction::North, 79, 0, 10, true, 2},
                                         {Direction::East, 167, 55, 10, true, 2},
                                         {Direction::West, 0, 55, 10, true, 2}};
    EXPECT_EQ(mall->Entrances(), expected);
}

// The extra doors stand in the modules on either side of the entrance module, on the same facade
// and with the same width and offset.
TEST(BuildingPlacementTest, WidePublicBuildingsGetDoorsBesideTheMainOne)
{
    PlacementRecipe recipe;
    recipe.Archetype = BuildingArchetype::Shop;
    recipe.Style = 4; // one volume over the whole footprint
    recipe.ModulesX = 5;
    recipe.ModulesZ = 3;
    recipe.EntranceSide = Direction::North;
    // Main door first, then the lower neighbour, then the higher one: modules 2, 1 and 3 give 48 +
    // 8, 24 + 8 and 72 + 8.
    const std::vector<Entrance> north{{Direction::North, 56, 0, 8, true, 0},
                                      {Direction::North, 32, 0, 8, true, 0},
                                      {Direction::North, 80, 0, 8, true, 0}};
    EXPECT_EQ(recipe.Make()->Entrances(), north);

    // Both neighbours along a west facade one module deep lie outside the grid.
    recipe.ModulesZ = 1;
    recipe.EntranceSide = Direction::West;
    EXPECT_EQ(recipe.Make()->Entrances().size(), 1u);

    // Private buildings never get more doors.
    recipe.Archetype = BuildingArchetype::ApartmentTower;
    recipe.ModulesZ = 3;
    recipe.EntranceSide = Direction::North;
    EXPECT_EQ(recipe.Make()->Entrances().size(), 1u);
}

// Runs many seeds because the massing plan varies with the seed, and requires a side door exactly
// where the module beside the entrance exists on the ground storey and is no courtyard.
TEST(BuildingPlacementTest, SideDoorsSkipModulesTheGroundStoreyLacks)
{
    // Style-3 shops often lose a wing; a door never opens where the ground storey has no module.
    std::int32_t checked = 0;
    for (std::int64_t seed = 1; seed <= 400; ++seed) {
        PlacementRecipe recipe;
        recipe.Seed = seed;
        recipe.Archetype = BuildingArchetype::Shop;
        recipe.Style = 3;
        recipe.ModulesX = 5;
        recipe.ModulesZ = 4;
        recipe.EntranceSide = Direction::North;
        const auto p = recipe.Make();
        const ModuleMask ground = p->Massing.StoreyMask(0);
        std::vector<std::int32_t> doorModules;
        // The offset within a module is less than 24, so integer division recovers the module from
        // the door's X.
        for (const Entrance& door : p->Entrances())
            doorModules.push_back(door.X / 24);
        // With five modules along the north side the entrance takes module 2, which leaves 1 and 3
        // as its neighbours.
        for (std::int32_t mx : {1, 3}) {
            const bool open = ground.Get(mx, 0) && !p->Massing.CourtyardMask.Get(mx, 0);
            const bool hasDoor = std::find(doorModules.begin(), doorModules.end(), mx) != doorModules.end();
            EXPECT_EQ(hasDoor, open) << "seed " << seed << " module " << mx;
            // Counts the closed neighbours, so that the final check can tell whether the loop met
            // the case it is meant for.
            checked += open ? 0 : 1;
        }
    }
    EXPECT_GT(checked, 0) << "no plan cut a module beside the entrance";
}

// Pins the exact text of each record: the order of the fields, the spacing, booleans as True and
// False, and enum values by name. A nested box prints its derived sizes and its IsEmpty too, so
// reordering or renaming a field shows up here.
TEST(BuildingPlacementTest, RecordTexts)
{
    EXPECT_EQ((Entrance{Direction::East, 95, 56, 8, true, 1}).ToString(),
              "EntranceLayout { Side = East, X = 95, Z = 56, Width = 8, FacesStreet = True, Elaboration = 1 }");
    EXPECT_EQ((DoorLayout{1, 2, 30, 40, true, 3}).ToString(),
              "DoorLayout { RoomA = 1, RoomB = 2, X = 30, Z = 40, AlongZ = True, Width = 3 }");
    EXPECT_EQ((CoreLayout{5, 1, 0, 12}).ToString(), "CoreLayout { ModX = 5, ModZ = 1, Storey0 = 0, StoreyCount = 12 }");
    EXPECT_EQ((FacadeSocket{2, Direction::West, 3, 4, FacadeSocketKind::GlassBand, 0, 0}).ToString(),
              "FacadeSocket { Volume = 2, Face = West, Storey0 = 3, StoreyCount = 4, Kind = GlassBand, ModX = 0, "
              "ModZ = 0 }");
    EXPECT_EQ((BridgeLayout{1, 2, 3, 5, 1}).ToString(),
              "BridgeLayout { VolumeA = 1, VolumeB = 2, BridgeVolume = 3, Storey0 = 5, StoreyCount = 1 }");
    EXPECT_EQ((BuildingShell{{0, 1, 2, 3, 4, 5}, 64, 7}).ToString(),
              "BuildingShell { Bounds = VoxelBox { MinX = 0, MinY = 1, MinZ = 2, MaxX = 3, MaxY = 4, MaxZ = 5, "
              "SizeX = 3, SizeY = 3, SizeZ = 3, IsEmpty = False }, ColorMaterial = 64, Building = 7 }");
    // Two records that differ in a single field, the first storey, must not compare equal.
    EXPECT_NE((CoreLayout{5, 1, 0, 12}), (CoreLayout{5, 1, 1, 12}));
}

// The index is (y - 20) * 15 + (z - 30) * 3 + (x - 10) for this box of 3 by 2 by 5. The highest
// corner, (12, 21, 34), gives 15 + 12 + 2 = 29, the last of the 30 voxels. Reading outside the box
// yields 0 instead of failing.
TEST(BuildingModelTest, VoxelIndexRunsXThenZThenY)
{
    BuildingModel model({10, 20, 30, 13, 22, 35}, {10, 20, 30, 13, 22, 35});
    ASSERT_EQ(model.SizeX, 3);
    ASSERT_EQ(model.SizeY, 2);
    ASSERT_EQ(model.SizeZ, 5);
    ASSERT_EQ(model.Voxels.size(), 30u);
    EXPECT_EQ(model.IndexOf(10, 20, 30), 0u);
    EXPECT_EQ(model.IndexOf(11, 20, 30), 1u);
    EXPECT_EQ(model.IndexOf(10, 20, 31), 3u);
    EXPECT_EQ(model.IndexOf(10, 21, 30), 15u);
    model.Voxels[model.IndexOf(12, 21, 34)] = 77;
    EXPECT_EQ(model.GetWorld(12, 21, 34), 77);
    EXPECT_EQ(model.Voxels.back(), 77);
    // Maximum exclusive on every axis.
    for (const auto& outside : {std::array<std::int64_t, 3>{13, 21, 34}, {12, 22, 34}, {12, 21, 35}, {9, 20, 30}})
        EXPECT_EQ(model.GetWorld(outside[0], outside[1], outside[2]), 0);
}

// An extent has to fit in a signed 32-bit number. The box's coordinates are 64-bit, so the
// constructor must check the difference before narrowing it.
TEST(BuildingModelTest, ExtentsBeyond32BitsAreAnOverflow)
{
    const std::int64_t big = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    EXPECT_THROW(BuildingModel({0, 0, 0, big, 1, 1}, {}), std::overflow_error);
    EXPECT_THROW(BuildingModel({0, 0, 0, 1, 1, big}, {}), std::overflow_error);
    // This extent is -2147483649, one below the 32-bit minimum. The box is inverted as well, yet
    // the overflow is what gets reported.
    EXPECT_THROW(BuildingModel({0, 0, 0, 1, 1, -big - 1}, {}), std::overflow_error);
    // An extent of 4 - 5 = -1 fits in 32 bits, so here the inversion itself is reported, with its
    // message and parameter name.
    TestFixtures::ExpectError<Core::ArgumentError>(
        [] {
            BuildingModel({5, 0, 0, 4, 1, 1}, {});
        },
        "The model's bounds are inverted.", "bounds");
}

// Solid voxels are copied wherever the model has them, but air replaces existing voxels only
// inside the clear box. Chunks are 32 wide, so this model, x 29 to 39, falls into local x 29 to 31
// of chunk 0 and local x 0 to 7 of chunk 1.
TEST(BuildingModelTest, CopyToWritesAirOnlyInsideTheClearBox)
{
    // A model whose stamp margin (x 29..31 of chunk 0) sticks out of its clear box (x 32 on).
    BuildingModel model({29, 0, 0, 40, 4, 4}, {32, 0, 0, 40, 4, 4});
    model.Voxels[model.IndexOf(30, 1, 1)] = 64;
    model.Voxels[model.IndexOf(33, 1, 1)] = 65;

    Core::Voxels::Chunk32 fresh(Core::Worlds::ChunkCoord{0, 0, 0});
    model.CopyTo(fresh);
    EXPECT_EQ(fresh.Get(30, 1, 1), 64);
    // Writing a solid voxel must also drop the chunk's empty flag.
    EXPECT_FALSE(fresh.IsEmpty);

    Core::Voxels::Chunk32 margin(Core::Worlds::ChunkCoord{0, 0, 0});
    margin.Set(29, 1, 1, 3); // the earlier stage's voxels in the margin stay
    margin.Set(31, 2, 2, 3);
    model.CopyTo(margin);
    EXPECT_EQ(margin.Get(29, 1, 1), 3);
    EXPECT_EQ(margin.Get(31, 2, 2), 3);
    EXPECT_EQ(margin.Get(30, 1, 1), 64);

    Core::Voxels::Chunk32 inside(Core::Worlds::ChunkCoord{1, 0, 0});
    inside.Set(0, 1, 1, 3);  // x 32: cleared to air
    inside.Set(8, 1, 1, 3);  // x 40: outside the model
    inside.Set(0, 1, 10, 3); // z 10: outside the model
    model.CopyTo(inside);
    EXPECT_EQ(inside.Get(0, 1, 1), 0);
    // World x 33 is local x 1 in the second chunk.
    EXPECT_EQ(inside.Get(1, 1, 1), 65);
    EXPECT_EQ(inside.Get(8, 1, 1), 3);
    EXPECT_EQ(inside.Get(0, 1, 10), 3);

    // A chunk away from the model is left alone, its empty flag too.
    Core::Voxels::Chunk32 far(Core::Worlds::ChunkCoord{0, 1, 0});
    model.CopyTo(far);
    EXPECT_TRUE(far.IsEmpty);

    // Clear boxes that the chunk's rows cross in every way, against the rule voxel by voxel: a
    // solid voxel is always written, air only inside Clear.
    const VoxelBox clears[] = {
        {20, -5, -3, 50, 9, 40}, // holds the whole model
        {31, 1, 2, 36, 3, 3},    // inside it, on every axis
        {25, 0, 0, 31, 4, 4},    // over the low x end
        {35, 2, 0, 45, 6, 4},    // over the high x end and the top
        {29, 0, 3, 40, 4, 9},    // over the high z end only
        {33, 0, 0, 33, 4, 4},    // flat in x
        {36, 0, 0, 31, 4, 4},    // inverted in x
        {0, 0, 0, 10, 4, 4},     // beside the model
    };
    for (const VoxelBox& clear : clears) {
        BuildingModel m({29, 0, 0, 40, 4, 4}, clear);
        // Every third voxel is solid, with values from 60 to 66. Rows are 11 long, which three
        // does not divide, so the pattern shifts from row to row.
        for (std::size_t i = 0; i < m.Voxels.size(); ++i)
            m.Voxels[i] = i % 3 == 0 ? static_cast<std::uint16_t>(60 + i % 7) : 0;
        for (const Core::Worlds::ChunkCoord coord :
             {Core::Worlds::ChunkCoord{0, 0, 0}, Core::Worlds::ChunkCoord{1, 0, 0}}) {
            Core::Voxels::Chunk32 chunk(coord);
            // Old voxels at every fifth place show both what was overwritten and what was kept.
            for (int k = 0; k < Core::Voxels::Chunk32::VoxelCount; k += 5)
                chunk.Voxels[static_cast<std::size_t>(k)] = 3;
            // Copied before CopyTo runs, so both chunks start with the same voxels and the same
            // empty flag.
            Core::Voxels::Chunk32 expected = chunk;
            const Core::Worlds::VoxelCoord o = chunk.Coord().Origin();
            for (int y = 0; y < 32; ++y)
                for (int z = 0; z < 32; ++z)
                    for (int x = 0; x < 32; ++x) {
                        const std::uint16_t v = m.GetWorld(o.X + x, o.Y + y, o.Z + z);
                        // GetWorld returns 0 for air and for places outside the model alike, so
                        // the box test is needed to tell the two apart before air is written.
                        if (v != 0 ||
                            (m.Bounds.Contains(o.X + x, o.Y + y, o.Z + z) && clear.Contains(o.X + x, o.Y + y, o.Z + z)))
                            expected.Set(x, y, z, v);
                    }
            m.CopyTo(chunk);
            EXPECT_EQ(chunk.Voxels, expected.Voxels) << clear.ToString() << " in chunk " << coord.X;
            EXPECT_EQ(chunk.IsEmpty, expected.IsEmpty) << clear.ToString() << " in chunk " << coord.X;
        }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
