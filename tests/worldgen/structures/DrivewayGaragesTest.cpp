/*
 * Checks which suburban houses get a garage, where the garage and its drive lie, and which voxels
 * are stamped for them. The helpers build one small parcel plan with a single house, and the tests
 * pass it to the collecting, slope and stamping code. Expected positions are world voxels, worked
 * out from cells of 256 voxels and tiles of 64. The stamping test takes its garage from a zone
 * entry and adds up its counts over two neighbouring chunks.
 */
#include "worldgen/structures/DrivewayGarages.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FakeZoneQuery.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;
using Wfc::Direction;

// A house seed that rolls a garage (or not).
std::int64_t HouseSeed(bool garage)
{
    // Tries seeds from 1 upwards and returns the first whose derived value, modulo 1000, falls on
    // the wanted side of 600. The search has no upper bound, but it gives the same seed on each
    // run.
    for (std::uint64_t s = 1;; ++s)
        if ((Core::Determinism::SeedDerivation::Derive(s, "garage", 0) % 1000 < 600) == garage)
            return static_cast<std::int64_t>(s);
}

// Cell (5, 7): the house on tile (1, 1), road on tile (2, 0), yards elsewhere.
std::shared_ptr<const ZoneParcelPlan> GaragePlan(const TestFixtures::PlacementRecipe& house,
                                                 ZoneKind kind = ZoneKind::SuburbanResidential)
{
    std::array<ParcelUse, 16> tiles{};
    tiles.fill(ParcelUse::Yard);
    tiles[2] = ParcelUse::Road;
    // Tiles are indexed x + 4 * z, so index 2 above is tile (2, 0). The house is written last and
    // replaces whatever its tiles held before.
    for (std::int32_t z = house.TileZ; z < house.TileZ + house.TileD; ++z)
        for (std::int32_t x = house.TileX; x < house.TileX + house.TileW; ++x)
            tiles[static_cast<std::size_t>(x + 4 * z)] = ParcelUse::Building;
    ZoneCellInfo zone;
    zone.Kind = kind;
    return std::make_shared<const ZoneParcelPlan>(tiles, std::vector<ZoneParcelPlan::PlacementPtr>{house.Make()}, 5, 7,
                                                  0, zone);
}

TestFixtures::PlacementRecipe House(BuildingArchetype archetype = BuildingArchetype::SmallHouse)
{
    // Returns the recipe and not a finished placement, so that a test can still change the size or
    // seed before Make.
    TestFixtures::PlacementRecipe house;
    house.Seed = HouseSeed(true);
    house.Archetype = archetype;
    house.TileX = 1;
    house.TileZ = 1;
    return house;
}

TEST(DrivewayGaragesTest, WhichHousesGetAGarage)
{
    // The north yard (1, 0) is tried first; its first road neighbour is east, so the garage faces east.
    std::vector<DrivewayGarages::Garage> garages;
    DrivewayGarages::Collect(*GaragePlan(House()), nullptr, garages);
    ASSERT_EQ(garages.size(), 1u);
    const DrivewayGarages::Garage& g = garages[0];
    EXPECT_EQ(g.Face, Direction::East);
    // The cell starts at 5 * 256 = 1280 and tile 1 lies 64 further; 14 more gives 1358. In z the
    // 14-deep garage is centred in its tile: (64 - 14) / 2 = 25, so 1792 + 25 = 1817.
    EXPECT_EQ(g.OriginX, 5 * 256 + 64 + 14);
    EXPECT_EQ(g.OriginZ, 7 * 256 + 25);
    // Both sizes are packed into one number: 26 * 100 + 14.
    EXPECT_EQ(g.SizeX * 100 + g.SizeZ, 2614);
    // 24 voxels between the door face and the tile edge; past the corridor's near kerb the drive
    // runs its full 64 voxels, 10 wide about the centre.
    EXPECT_EQ(5 * 256 + 128 - (g.OriginX + g.SizeX), 24);
    EXPECT_EQ(g.DriveMinX, g.OriginX + g.SizeX);
    // Drive bounds are inclusive, so 64 voxels end at 1384 + 63 = 1447, and the difference of 9
    // below means a width of 10.
    EXPECT_EQ(g.DriveMaxX, g.OriginX + g.SizeX + 63);
    EXPECT_EQ(g.DriveMaxZ - g.DriveMinZ, 9);
    // The garage's own seed is derived with index 1, while the roll for having a garage uses index
    // 0 of the same label.
    EXPECT_EQ(g.Seed, static_cast<std::int64_t>(Core::Determinism::SeedDerivation::Derive(
                          static_cast<std::uint64_t>(House().Seed), "garage", 1)));
    const auto made = House().Make();
    EXPECT_EQ(g.Fields(), fmt::format("{} 1358 1817 26 14 East 1384 1819 1447 1828 0 {} {}", g.Seed,
                                      made->FacadeMaterial, made->RoofMaterial));

    struct Case {
        const char* Name;
        TestFixtures::PlacementRecipe House;
        ZoneKind Kind;
    };
    TestFixtures::PlacementRecipe twoTiles = House(), terrace = House(BuildingArchetype::TerraceRow), unlucky = House();
    twoTiles.TileW = 2;
    unlucky.Seed = HouseSeed(false);
    // Each case differs from the accepted House() in one respect only, so an empty result can be
    // put down to that respect.
    const Case none[] = {
        {"a house of two tiles", twoTiles, ZoneKind::SuburbanResidential},
        {"a terrace row", terrace, ZoneKind::SuburbanResidential},
        {"a house rolling no garage", unlucky, ZoneKind::SuburbanResidential},
        {"a house outside the suburbs", House(), ZoneKind::HighDensityResidential},
    };
    for (const Case& c : none) {
        std::vector<DrivewayGarages::Garage> out;
        DrivewayGarages::Collect(*GaragePlan(c.House, c.Kind), nullptr, out);
        EXPECT_TRUE(out.empty()) << c.Name;
    }
    std::vector<DrivewayGarages::Garage> bungalow;
    DrivewayGarages::Collect(*GaragePlan(House(BuildingArchetype::Bungalow)), nullptr, bungalow);
    EXPECT_EQ(bungalow.size(), 1u);
}

// The ground under the garage is read at its centre and four corners: a spread of 2 between any
// two of the five keeps it (its pad at the centre's height), 3 refuses it. The east-facing garage
// of House() covers x 1358..1383, z 1817..1830, centre (1371, 1824).
TEST(DrivewayGaragesTest, SlopeUnderTheGarage)
{
    struct Case {
        const char* Name;
        std::int64_t X, Z; // the one column raised; every other column is at height 40
        std::int32_t Height;
        bool Kept;
    };
    const Case cases[] = {
        {"level", 0, 0, 40, true},
        {"north-west corner 2 up", 1358, 1817, 42, true},
        {"north-west corner 3 up", 1358, 1817, 43, false},
        {"north-east corner 3 down", 1383, 1817, 37, false},
        {"south-west corner 2 down", 1358, 1830, 38, true},
        {"south-east corner 3 up", 1383, 1830, 43, false},
        {"centre 3 up", 1371, 1824, 43, false},
        {"centre 2 up", 1371, 1824, 42, true},
        {"inside, off the five, 9 up", 1370, 1820, 49, true},
        {"just past a corner, 9 up", 1384, 1817, 49, true},
    };
    const auto plan = GaragePlan(House());
    const auto house = House().Make();
    for (const Case& c : cases) {
        // The lambda holds the loop's case by reference, so it must not be used after the current
        // iteration.
        const DrivewayGarages::GroundAt ground = [&c](std::int64_t x, std::int64_t z) {
            return x == c.X && z == c.Z ? c.Height : 40;
        };
        // The yard tile and the facing are passed in directly, so the result depends on the ground
        // alone and not on the search for a site.
        const auto garage = DrivewayGarages::TryBuild(*plan, ground, *house, 1, 0, Direction::East);
        ASSERT_EQ(garage.has_value(), c.Kept) << c.Name;
        if (garage) {
            EXPECT_EQ(garage->OriginX * 10000 + garage->OriginZ, 1358 * 10000 + 1817) << c.Name;
            // Only a raised centre column moves the pad: the case with the centre 2 up expects 42,
            // and a raised corner that is accepted leaves it at 40.
            EXPECT_EQ(garage->PadY, c.X == 1371 && c.Z == 1824 ? c.Height : 40) << c.Name;
        }
    }
}

TEST(DrivewayGaragesTest, CorridorEdgesAndDriveways)
{
    struct Case {
        std::int64_t Local;
        std::int32_t Direction;
        std::int64_t Edge;
    };
    // A start one step inside the corridor still finds its near edge: 161 going down gives 162,
    // and 94 going up gives 93. One step deeper the answer is the cell border, 0 or 255.
    for (const Case& c : {Case{161, -1, 162}, Case{160, -1, 0}, Case{95, 1, 255}, Case{94, 1, 93}, Case{0, 1, 93}})
        EXPECT_EQ(DrivewayGarages::FindCorridorEdge(c.Local, c.Direction), c.Edge) << c.Local;
    // Facing north from below the corridor: the drive runs 64 voxels or to the far kerb (162).
    const DrivewayGarages::Rect north =
        DrivewayGarages::DrivewayRect(0, 0, 100, 200, 93, 190, 14, 26, Direction::North);
    // The drive starts at z 189, just before the garage at 190. Its full length would end at 189 -
    // 63 = 126, so it is cut at 162.
    EXPECT_EQ(north, (DrivewayGarages::Rect{95, 162, 104, 189}));
    const DrivewayGarages::Rect far = DrivewayGarages::DrivewayRect(0, 0, 100, 250, 93, 240, 14, 26, Direction::North);
    // From z 239 the full length ends at 239 - 63 = 176, short of the corridor, so nothing is cut.
    EXPECT_EQ(far, (DrivewayGarages::Rect{95, 176, 104, 239}));
    const DrivewayGarages::Rect south =
        DrivewayGarages::DrivewayRect(256, 0, 300, 20, 293, 5, 14, 26, Direction::South);
    // The garage ends before z 5 + 26 = 31. The full drive would reach 31 + 63 = 94, one past the
    // edge at 93, so it loses one voxel.
    EXPECT_EQ(south, (DrivewayGarages::Rect{295, 31, 304, 93}));
}

// The garage body crosses the chunk border at z 1824: each chunk gets its half, and the roller door
// is 11 wide in all ((14 - 11) / 2 = 1 .. (14 + 11) / 2 = 12, exclusive).
TEST(DrivewayGaragesTest, GarageStampedAcrossAChunkBorder)
{
    const StructurePopulator stage(
        1, std::make_shared<TestFixtures::FakeZoneQuery>([](std::int64_t, std::int64_t) { return ZoneCellInfo{}; }),
        nullptr);
    const StructurePopulator::ZoneEntry entry(GaragePlan(House()));
    const DrivewayGarages::Garage g = entry.GaragesOf(nullptr).at(0);
    // The last x column of the garage, 1383, is the wall that holds the door. It lies in chunk 43
    // (1383 >> 5) at local x 7.
    const std::int64_t eastWall = g.OriginX + g.SizeX - 1;
    std::int32_t doors = 0, walls = 0;
    // Chunk 56 covers z 1792 to 1823 and chunk 57 starts at 1824, so the rows 1817 to 1830 split
    // seven and seven.
    for (std::int32_t cz : {56, 57}) {
        Core::Voxels::Chunk32 chunk({static_cast<std::int32_t>(eastWall >> 5), 0, cz});
        stage.StampGarages(chunk, entry);
        const auto origin = chunk.Coord().Origin();
        for (std::int64_t z = g.OriginZ; z < g.OriginZ + g.SizeZ; ++z) {
            // Rows of the other chunk are skipped, because their local z would lie outside 0 to
            // 31.
            if (z < origin.Z || z >= origin.Z + 32)
                continue;
            const auto lx = static_cast<int>(eastWall - origin.X), lz = static_cast<int>(z - origin.Z);
            const std::uint16_t m = chunk.Get(lx, 1, lz);
            if (m == Core::Voxels::MaterialIds::RollerDoor) {
                ++doors;
                // The door fills the layers up to y 10, and the wall closes above it from y 11.
                EXPECT_EQ(chunk.Get(lx, 10, lz), Core::Voxels::MaterialIds::RollerDoor);
                EXPECT_EQ(chunk.Get(lx, 11, lz), g.WallMaterial);
            } else {
                EXPECT_EQ(m, g.WallMaterial);
                ++walls;
            }
            EXPECT_EQ(chunk.Get(lx, 0, lz), Core::Voxels::MaterialIds::Concrete);
            EXPECT_EQ(chunk.Get(lx, 13, lz), g.RoofMaterial);
            // The first and last rows are the side walls, so only the rows between them can have
            // air behind the door wall.
            if (z != g.OriginZ && z != g.OriginZ + g.SizeZ - 1) {
                EXPECT_EQ(chunk.Get(lx - 3, 5, lz), 0) << "inside is air";
            }
        }
    }
    // The door takes rows 1 to 11 of the 14, counted from 0; rows 0, 12 and 13 stay wall, which
    // makes the 3 below.
    EXPECT_EQ(doors, 11);
    EXPECT_EQ(walls, 3);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
