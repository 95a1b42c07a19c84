/*
 * Checks how a lift is derived from a building placement and how the lifts around a point are
 * collected. The layout tests build placements from a recipe and compare the whole LiftLayout with
 * values worked out from the core's position and mouth face. The registry tests use a generated
 * town, where lifts are gathered cell by cell and sorted by id, so that whole lists can be
 * compared for equality.
 */
#include "worldgen/structures/LiftLayout.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/DenseTown.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/BuildingGeometry.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using A = BuildingArchetype;
using G = BuildingGeometry;
using TestFixtures::PlacementRecipe;
using Wfc::Direction;

// Shaft and landing door relative to the core module's corner, for each mouth face: the shaft is
// six voxels square beside the mouth, the door five wide on the side facing the landing.
struct FaceCase {
    Direction Face;
    std::int64_t MinX, MaxX, MinZ, MaxZ;
    std::int64_t DoorX, DoorZ;
    bool DoorAlongX;
    std::int32_t OutX, OutZ;
};
// Indexed by the numeric value of Direction, so the rows must keep the enum's order. Ranges
// include both ends: facing north, the shaft covers z -7 to -2, and the door, five wide from -7,
// covers -7 to -3 at x = 15, one column outside the shaft. The shaft row nearest the core module
// has no door in front of it.
constexpr std::array<FaceCase, 4> FaceCases{{
    {Direction::North, 16, 21, -7, -2, 15, -7, false, -1, 0},
    {Direction::East, 26, 31, 16, 21, 27, 15, true, 0, -1},
    {Direction::South, 16, 21, 26, 31, 15, 27, false, -1, 0},
    {Direction::West, -7, -2, 16, 21, -7, 15, true, 0, -1},
}};

TEST(LiftLayoutTest, ShaftAndDoorOfEveryMouthFace)
{
    std::set<Direction> seen;
    for (const std::int32_t modules : {3, 4, 5, 6}) {
        for (const Direction side : Wfc::AllDirections) {
            for (const A archetype : {A::Warehouse, A::ApartmentTower, A::Mall}) {
                PlacementRecipe recipe;
                recipe.Archetype = archetype;
                // The two sizes differ so that a mix-up of the x and z axes shows, and the
                // negative OriginX below does the same for sign errors.
                recipe.ModulesX = modules + 1;
                recipe.ModulesZ = modules + 2;
                recipe.TileW = archetype == A::Mall ? 3 : 1;
                recipe.TileD = archetype == A::Mall ? 2 : 1;
                recipe.Storeys = 8;
                recipe.EntranceSide = side;
                recipe.OriginX = -500;
                recipe.OriginZ = 1200;
                recipe.GroundY = 40;
                recipe.Seed = 77 + modules;
                const auto p = recipe.Make();
                const auto lift = LiftLayout::FromPlacement(*p);
                // Geometry and layout must agree on which buildings have a shaft; a placement
                // without one has to yield an empty optional, and there is nothing more to
                // compare.
                if (!G::HasLiftShaft(*p)) {
                    EXPECT_FALSE(lift.has_value());
                    continue;
                }
                ASSERT_TRUE(lift.has_value());
                const GridPoint core = G::CorePosition(p->ModulesX, p->ModulesZ);
                const Direction face = G::CoreMouthFace(*p, core.X, core.Z, 0, p->Storeys);
                // Records the faces that were really compared, since a face that no recipe
                // produced would otherwise go untested without any failure.
                seen.insert(face);
                const FaceCase& c = FaceCases[static_cast<std::size_t>(face)];
                const std::int64_t ox = p->OriginX + core.X * 24, oz = p->OriginZ + core.Z * 24;
                // Corner offsets are scaled by 24 voxels per module. The base height 42 is written
                // out for GroundY = 40, two voxels above the ground.
                const LiftLayout expected(
                    Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(p->Seed), "lift", 0), p->Seed,
                    ox + c.MinX, ox + c.MaxX, oz + c.MinZ, oz + c.MaxZ, 42, p->StoreyHeight, G::LiftServedStoreys(*p),
                    ox + c.DoorX, oz + c.DoorZ, c.DoorAlongX, 5, 10, c.OutX, c.OutZ);
                EXPECT_EQ(*lift, expected) << p->ToString();
            }
        }
    }
    for (const Direction face : Wfc::AllDirections)
        EXPECT_TRUE(seen.contains(face)) << "no building with its lift mouth facing " << static_cast<int>(face);
}

TEST(LiftLayoutTest, FloorHeightsAndTheDoorGap)
{
    const LiftLayout lift(1, 2, 0, 5, 0, 5, 42, 20, 6, 0, 0, true, 5, 10, 0, 1);
    EXPECT_EQ(lift.CarFloorTopY(0), 42);
    // Floor 3 lies at 42 + 3 * 20 = 102, and the door gap begins one voxel below that car floor,
    // at 101.
    EXPECT_EQ(lift.CarFloorTopY(3), 102);
    EXPECT_EQ(lift.DoorGapMinY(3), 101);
}

TEST(LiftLayoutTest, LowAndRuinedBuildingsHaveNoLift)
{
    PlacementRecipe recipe;
    recipe.Archetype = A::Warehouse;
    recipe.ModulesX = 3;
    recipe.ModulesZ = 3;
    recipe.Storeys = 3;
    EXPECT_FALSE(LiftLayout::FromPlacement(*recipe.Make()).has_value());
    recipe.Storeys = 6;
    EXPECT_TRUE(LiftLayout::FromPlacement(*recipe.Make()).has_value());
    // The recipe is still the six-storey warehouse that just had a lift, so ruin is the sole
    // reason for losing it.
    recipe.Ruined = true;
    EXPECT_FALSE(LiftLayout::FromPlacement(*recipe.Make()).has_value());
}

TEST(LiftLayoutTest, FloorDivisionRoundsDown)
{
    struct Case {
        std::int64_t A, B, Q;
    };
    // Plain C++ division truncates towards zero and would put -1 in cell 0 instead of cell -1. The
    // pairs around -256 and 256 catch an error of one at the cell borders.
    const Case cases[] = {{-1, 256, -1}, {-256, 256, -1}, {-257, 256, -2}, {255, 256, 0}, {256, 256, 1}, {0, 256, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LiftRegistry::VoxelFloorDiv(c.A, c.B), c.Q) << c.A;
}

// Builds the reference list for one zone cell straight from its planned placements, skipping those
// without a lift. It sorts by id because LiftsNear returns its lifts in that order.
std::vector<LiftLayout> LiftsOfCell(const StructurePopulator& s, std::int64_t zx, std::int64_t zz)
{
    std::vector<LiftLayout> lifts;
    for (const auto& p : s.GetZoneEntry(zx, zz)->Plan->Placements)
        if (auto lift = LiftLayout::FromPlacement(*p))
            lifts.push_back(*lift);
    std::ranges::sort(lifts, {}, &LiftLayout::LiftId);
    return lifts;
}

TEST(LiftLayoutTest, LiftsNearScansTheCellsTheSquareTouches)
{
    const auto town = TestFixtures::DenseTownStructures();
    const StructurePopulator& s = *town;
    std::vector<LiftLayout> all;
    std::size_t cellsWithLifts = 0;
    for (std::int64_t zx = -2; zx <= 1; ++zx)
        for (std::int64_t zz = -2; zz <= 1; ++zz) {
            const auto cell = LiftsOfCell(s, zx, zz);
            cellsWithLifts += cell.empty() ? 0u : 1u;
            all.insert(all.end(), cell.begin(), cell.end());
        }
    // Guards against an empty pass: without lifts in the town, the list comparisons below would
    // hold for empty lists.
    ASSERT_GE(cellsWithLifts, 2u) << "the town has too few tall buildings to test with";

    // Radius 0 scans exactly one cell; x = -1 lies in cell -1, x = 0 in cell 0.
    EXPECT_EQ(LiftRegistry::LiftsNear(s, -1, 10, 0), LiftsOfCell(s, -1, 0));
    EXPECT_EQ(LiftRegistry::LiftsNear(s, 0, 10, 0), LiftsOfCell(s, 0, 0));
    // Cells are 256 voxels wide, so x = 300 falls in cell 1 and z = -1 in cell -1.
    EXPECT_EQ(LiftRegistry::LiftsNear(s, 300, -1, 0), LiftsOfCell(s, 1, -1));
    EXPECT_EQ(LiftRegistry::LiftsNear(s, 255, 255, 0), LiftsOfCell(s, 0, 0));

    // Radius 256 around (0, 0) reaches cells -1 .. 1 on both axes, sorted by the unsigned id.
    std::vector<LiftLayout> expected;
    for (std::int64_t zx = -1; zx <= 1; ++zx)
        for (std::int64_t zz = -1; zz <= 1; ++zz) {
            const auto cell = LiftsOfCell(s, zx, zz);
            expected.insert(expected.end(), cell.begin(), cell.end());
        }
    // Each cell's list is sorted by itself, but the joined list is not, so it needs sorting again
    // before the comparison.
    std::ranges::sort(expected, {}, &LiftLayout::LiftId);
    const auto near = LiftRegistry::LiftsNear(s, 0, 0, 256);
    EXPECT_EQ(near, expected);
    EXPECT_TRUE(std::ranges::is_sorted(near, {}, &LiftLayout::LiftId));
}

TEST(LiftLayoutTest, RecordFormListsTheMembersInOrder)
{
    // The largest 64-bit id must print as unsigned and not as -1, while the seed keeps its sign.
    const LiftLayout lift(18446744073709551615ull, -3, 1, 6, 2, 7, 42, 20, 5, 0, 1, false, 5, 10, -1, 0);
    EXPECT_EQ(lift.ToString(),
              "LiftLayout { LiftId = 18446744073709551615, Seed = -3, MinX = 1, MaxX = 6, MinZ = 2, MaxZ = 7, BaseY = "
              "42, StoreyHeight = 20, Floors = 5, DoorX = 0, DoorZ = 1, DoorAlongX = False, DoorWidth = 5, "
              "DoorHeight = 10, OutX = -1, OutZ = 0 }");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
