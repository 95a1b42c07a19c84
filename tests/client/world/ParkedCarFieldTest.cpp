/*
 * Compares the parked cars of a field with the rules that place them: at kerbs, in parking lots
 * and in garages. The static Append functions build the cars of one kind for a cell, CellCars
 * gives a cell's full list and keeps it in a memo, and Collect gathers the cars around a point
 * from the cells in reach. The tests build their expected lists from the Append functions and
 * compare them with CellCars, then use CellCars to check Collect. They share one generated world,
 * but each makes its own field, so no memo carries over between them.
 */
#include "client/world/ParkedCarField.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using WorldGen::Tiers::ZoneCellInfo;
using WorldGen::Tiers::ZoneKind;
using Car = ParkedCarField::ParkedCar;

// One composed world of seed 77 for the tests of this file.
const WorldGen::Generation::StandardWorld::Parts& World77()
{
    // Composed on the first call and kept until the program ends, so the tests pay for the world
    // once. They must treat it as read-only, or their results would depend on the order they run
    // in.
    static const WorldGen::Generation::StandardWorld::Parts parts = WorldGen::Generation::StandardWorld::Compose(77);
    return parts;
}

ParkedCarField MakeField()
{
    return ParkedCarField(World77().Outdoor, World77().Structures);
}

// Indices of a zone cell, not voxels: a cell is 256 voxels wide, so cell -2 starts at voxel -512.
struct CarCell {
    std::int64_t X;
    std::int64_t Z;
};

// The first cell of the square (row by row) for which `pick` holds.
template <typename Pick>
std::optional<CarCell> FindCarCell(std::int64_t x0, std::int64_t z0, std::int64_t size, Pick pick)
{
    // The far edge is excluded: a start of -12 and a size of 24 cover the cells -12 to 11. Z is
    // the outer loop, so the lowest z wins, then the lowest x.
    for (std::int64_t zz = z0; zz < z0 + size; ++zz)
        for (std::int64_t zx = x0; zx < x0 + size; ++zx)
            if (pick(zx, zz))
                return CarCell{zx, zz};
    return std::nullopt;
}

TEST(ParkedCarFieldTest, RefusesAMissingWorld)
{
    // Each argument is left out in turn with the other one valid, and the error has to name the
    // missing one.
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { ParkedCarField field(nullptr, World77().Structures); },
                                                       "Value cannot be null.", "outdoor");
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { ParkedCarField field(World77().Outdoor, nullptr); },
                                                       "Value cannot be null.", "structures");
}

TEST(ParkedCarFieldTest, KerbsideCarsNeedRoadEdgesAndAKindWithBays)
{
    const auto& outdoor = *World77().Outdoor;
    struct Case {
        ZoneKind Kind;
        std::uint8_t RoadEdges;
        bool Cars;
    };
    const Case cases[] = {
        {ZoneKind::Commercial, 15, true},
        {ZoneKind::HighDensityResidential, 5, true},
        {ZoneKind::Civic, 10, true},
        {ZoneKind::TransportHub, 15, true},
        {ZoneKind::Commercial, 0, false},
        {ZoneKind::HighDensityResidential, 0, false},
        {ZoneKind::SuburbanResidential, 15, false},
        {ZoneKind::Industrial, 15, false},
        {ZoneKind::Park, 15, false},
    };
    std::vector<WorldGen::Tiers::ParkingBays::BaySlot> slots;
    for (const Case& c : cases) {
        // The zone is made by hand, so kind and road edges can be combined freely, whatever the
        // world really has in cell (3, 1). The world itself is still needed for the ground height.
        ZoneCellInfo zone;
        zone.Kind = c.Kind;
        zone.RoadEdges = c.RoadEdges;
        // A new list per case, because the Append functions add to what is already there. A shared
        // list would make the cases that expect no cars fail.
        std::vector<Car> cars;
        // A cell away from the bus rings, so every street has its bays.
        ParkedCarField::AppendKerbsideCars(outdoor, 3, 1, zone, slots, cars);
        EXPECT_EQ(!cars.empty(), c.Cars) << static_cast<int>(c.Kind) << " edges " << int{c.RoadEdges};
        for (const Car& car : cars) {
            // On a kerb band of the cell (100-109 or 146-155 across the street), on its ground.
            EXPECT_GE(car.PositionVoxels.x, 3 * 256.0f);
            EXPECT_LT(car.PositionVoxels.x, 4 * 256.0f);
            EXPECT_GE(car.PositionVoxels.z, 256.0f);
            EXPECT_LT(car.PositionVoxels.z, 512.0f);
            EXPECT_EQ(car.PositionVoxels.y,
                      static_cast<float>(outdoor
                                             .SampleColumn(static_cast<std::int64_t>(car.PositionVoxels.x),
                                                           static_cast<std::int64_t>(car.PositionVoxels.z))
                                             .Ground));
        }
    }
}

TEST(ParkedCarFieldTest, CellsWithoutBaysStillGetLotAndGarageCars)
{
    const auto& parts = World77();
    ParkedCarField field = MakeField();
    // A cell with a parking lot whose kind has no kerbside bays (industrial), or no road edge.
    const std::optional<CarCell> lotCell = FindCarCell(-12, -12, 24, [&](std::int64_t zx, std::int64_t zz) {
        const ZoneCellInfo zone = parts.Outdoor->GetZone(zx, zz);
        // Either condition rules out kerbside cars, so whatever the cell holds must come from its
        // lot or its garages. Organic cells are left out because they get no lot cars, and the
        // structure entry is looked up last, for the cells that pass the other checks.
        return (zone.RoadEdges == 0 || !WorldGen::Outdoor::OutdoorWorld::IsBayKind(zone.Kind)) &&
               !parts.Outdoor->IsOrganicCell(zx, zz) && parts.Structures->GetZoneEntry(zx, zz)->LotOf().has_value();
    });
    ASSERT_TRUE(lotCell.has_value());
    const auto entry = parts.Structures->GetZoneEntry(lotCell->X, lotCell->Z);
    std::vector<Car> expected;
    std::vector<WorldGen::Structures::ParkingLots::Stall> stalls;
    // Lot cars go first and garage cars after them, because the lists are compared element by
    // element and a different order would fail. The zone's own seed has to be passed, as the
    // field's result is expected to match car for car.
    ParkedCarField::AppendLotCars(*parts.Outdoor, lotCell->X, lotCell->Z,
                                  parts.Outdoor->GetZone(lotCell->X, lotCell->Z).Seed, *entry->LotOf(), stalls,
                                  expected);
    ParkedCarField::AppendGarageCars(*parts.Outdoor, entry->GaragesOf(parts.Outdoor.get()), expected);
    // Without this, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(*field.CellCars(lotCell->X, lotCell->Z), expected);
}

TEST(ParkedCarFieldTest, OrganicCellsHaveOnlyGarageCars)
{
    const auto& parts = World77();
    ParkedCarField field = MakeField();
    // The organic spawn city: many of its cells are of a kind with bays and have road edges, so
    // the square grid's kerbside rule would have parked cars there.
    std::int32_t organic = 0;
    std::int32_t withBayCars = 0;
    std::vector<WorldGen::Tiers::ParkingBays::BaySlot> slots;
    // 20 by 20 cells, 400 in all, of which more than 100 have to be organic.
    for (std::int64_t zz = -12; zz < 8; ++zz)
        for (std::int64_t zx = -12; zx < 8; ++zx) {
            if (!parts.Outdoor->IsOrganicCell(zx, zz))
                continue;
            ++organic;
            const auto entry = parts.Structures->GetZoneEntry(zx, zz);
            std::vector<Car> garages;
            ParkedCarField::AppendGarageCars(*parts.Outdoor, entry->GaragesOf(parts.Outdoor.get()), garages);
            // Equal to the garage cars alone, so a single lot or kerbside car in the cell would
            // fail the test.
            EXPECT_EQ(*field.CellCars(zx, zz), garages) << zx << ", " << zz;
            std::vector<Car> kerbside;
            // Called directly, the kerbside rule does not apply the organic exception, so it shows
            // which cells would have had cars on a square grid.
            ParkedCarField::AppendKerbsideCars(*parts.Outdoor, zx, zz, parts.Outdoor->GetZone(zx, zz), slots, kerbside);
            withBayCars += kerbside.empty() ? 0 : 1;
        }
    // These two counts keep the loop from passing for lack of cases: there must be organic cells,
    // and enough of them where the exception makes a difference.
    EXPECT_GT(organic, 100);
    EXPECT_GT(withBayCars, 10);
}

TEST(ParkedCarFieldTest, CarsStandInsideTheirCell)
{
    // Collect visits only the cells within reach, so a car outside its own cell could be missed.
    ParkedCarField field = MakeField();
    std::set<std::uint64_t> kinds;
    std::size_t total = 0;
    // Negative cells are included because rounding goes wrong most easily there: cell -8 covers x
    // from -2048 up to but not including -1792.
    for (const auto& [zx, zz] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {1, -1}, {-2, 3}, {-8, -32}, {-7, -31}})
        for (const Car& car : *field.CellCars(zx, zz)) {
            ++total;
            EXPECT_GE(car.PositionVoxels.x, static_cast<float>(zx * 256)) << car.ToString();
            EXPECT_LT(car.PositionVoxels.x, static_cast<float>(zx * 256 + 256)) << car.ToString();
            EXPECT_GE(car.PositionVoxels.z, static_cast<float>(zz * 256)) << car.ToString();
            EXPECT_LT(car.PositionVoxels.z, static_cast<float>(zz * 256 + 256)) << car.ToString();
        }
    EXPECT_GT(total, 0u);
}

TEST(ParkedCarFieldTest, CollectsCarsUpTo144VoxelsAwayOnBothAxes)
{
    ParkedCarField field = MakeField();
    const std::vector<Car>& cell = *field.CellCars(0, 0);
    ASSERT_FALSE(cell.empty());
    // Taken by value, so it stays the same whatever the Collect calls below do to the memo.
    const Car car = cell.front();
    const glm::vec3 p = car.PositionVoxels;
    struct Case {
        float Dx;
        float Dz;
        bool Included;
    };
    // The distance is the larger of the two axis differences, not the straight line: (144, 144) is
    // about 204 voxels away and still included. Exactly 144 is in, 144.5 is out.
    const Case cases[] = {
        {144.0f, 10.0f, true},  {-144.0f, -10.0f, true}, {10.0f, 144.0f, true},  {144.0f, 144.0f, true},
        {144.5f, 10.0f, false}, {-144.5f, 0.0f, false},  {0.0f, -144.5f, false}, {0.0f, 0.0f, true},
    };
    std::vector<Car> cars;
    for (const Case& c : cases) {
        // y plays no part.
        field.Collect(glm::vec3(p.x + c.Dx, p.y + 500.0f, p.z + c.Dz), cars);
        // The list is reused without clearing it here, so Collect must replace its contents. A car
        // left from the fourth case would be found in the fifth, which expects it to be missing.
        const bool found = std::find(cars.begin(), cars.end(), car) != cars.end();
        EXPECT_EQ(found, c.Included) << c.Dx << ", " << c.Dz;
        for (const Car& other : cars)
            EXPECT_LE(std::max(std::fabs(other.PositionVoxels.x - (p.x + c.Dx)),
                               std::fabs(other.PositionVoxels.z - (p.z + c.Dz))),
                      144.0f);
    }
}

TEST(ParkedCarFieldTest, CollectsTheSameCarsInTheSameOrderAlsoAfterTheMemoWasCleared)
{
    ParkedCarField field = MakeField();
    // x lies on the line between cells -8 and -7, and z in the middle of cell -11. With a reach of
    // 144, x runs from -1936 to -1648 and z from -2832 to -2544, which touches cells -8 to -7 and
    // -12 to -10, the ranges looped over below.
    const glm::vec3 point(-1792.0f, 80.0f, -2688.0f);
    std::vector<Car> first;
    field.Collect(point, first);
    ASSERT_GE(first.size(), 3u);
    // Cells in reach, row by row, each cell's cars in its order.
    std::vector<Car> expected;
    for (std::int64_t zz = -12; zz <= -10; ++zz)
        for (std::int64_t zx = -8; zx <= -7; ++zx)
            for (const Car& car : *field.CellCars(zx, zz))
                if (std::max(std::fabs(car.PositionVoxels.x - point.x), std::fabs(car.PositionVoxels.z - point.z)) <=
                    144.0f)
                    expected.push_back(car);
    EXPECT_EQ(first, expected);
    // The cells are in the memo by now, so this call must give the same list from stored cars.
    std::vector<Car> again;
    field.Collect(point, again);
    EXPECT_EQ(again, first);

    // Far out at sea, cheap cells fill the memo past 512; the next new cell clears it.
    const std::size_t before = field.MemoSize();
    std::int64_t zx = 400000;
    // Each new cell adds one entry, so the loop stops at one more than MemoCells. The increment
    // leaves zx at a cell not yet asked for, which the call after the loop needs in order to add
    // an entry.
    while (field.MemoSize() <= ParkedCarField::MemoCells)
        field.CellCars(zx++, 400000);
    EXPECT_EQ(field.MemoSize(), ParkedCarField::MemoCells + 1);
    EXPECT_GT(field.MemoSize(), before);
    field.CellCars(zx, 400000);
    // The size is tested before the new cell is stored: the overfull memo is emptied, then the new
    // cell goes in as its one entry.
    EXPECT_EQ(field.MemoSize(), 1u);
    // The cells near the point were dropped with the rest, so they are built again and must come
    // out car for car as before.
    field.Collect(point, again);
    EXPECT_EQ(again, first);

    // A field with no history gives the same list, so the result does not depend on which cells
    // were asked for earlier.
    ParkedCarField fresh = MakeField();
    fresh.Collect(point, again);
    EXPECT_EQ(again, first);
}

TEST(ParkedCarFieldTest, StallAndGarageYaws)
{
    struct StallCase {
        bool LongAxisX;
        bool NoseNegative;
        float Yaw;
    };
    const StallCase stalls[] = {
        {true, true, 1.571f}, {true, false, 4.712f}, {false, true, 0.0f}, {false, false, 3.142f}};
    // Compared exactly, so the yaws must be these three-decimal constants. A computed quarter
    // turn, 1.5708, would fail against 1.571.
    for (const StallCase& c : stalls)
        EXPECT_EQ(ParkedCarField::StallYaw(c.LongAxisX, c.NoseNegative), c.Yaw) << c.LongAxisX << c.NoseNegative;

    using WorldGen::Wfc::Direction;
    const std::pair<Direction, float> garages[] = {
        {Direction::North, 0.0f}, {Direction::South, 3.142f}, {Direction::West, 1.571f}, {Direction::East, 4.712f}};
    // A garage facing north has the yaw of a stall along Z with its nose to the negative side, and
    // one facing west that of such a stall along X.
    for (const auto& [face, yaw] : garages)
        EXPECT_EQ(ParkedCarField::GarageYaw(face), yaw) << static_cast<int>(face);

    // A real lot's cars carry the yaw of their stall.
    const auto& parts = World77();
    const std::optional<CarCell> lotCell = FindCarCell(-12, -12, 24, [&](std::int64_t zx, std::int64_t zz) {
        return parts.Structures->GetZoneEntry(zx, zz)->LotOf().has_value();
    });
    ASSERT_TRUE(lotCell.has_value());
    const WorldGen::Structures::ParkingLots::Site lot =
        *parts.Structures->GetZoneEntry(lotCell->X, lotCell->Z)->LotOf();
    std::vector<WorldGen::Structures::ParkingLots::Stall> stallList;
    std::vector<Car> cars;
    // The seed need not be the zone's own, because the test compares each car with its stall and
    // not which stalls are taken.
    ParkedCarField::AppendLotCars(*parts.Outdoor, lotCell->X, lotCell->Z, 0x1234, lot, stallList, cars);
    // The call fills this list with the lot's stalls. Not every stall needs a car, so the search
    // below goes from car to stall.
    ASSERT_EQ(stallList.size(), 8u);
    ASSERT_FALSE(cars.empty());
    for (const Car& car : cars) {
        const auto stall = std::find_if(stallList.begin(), stallList.end(), [&](const auto& s) {
            // Cell origin plus tile origin plus stall centre, then half a voxel to the middle. For
            // cell 1, tile 2 and a centre of 10 that is 256 + 128 + 10 + 0.5 = 394.5. Halves of
            // this size are exact in a float, so equality works.
            return static_cast<float>(256 * lotCell->X + 64 * lot.TileX + s.Cx) + 0.5f == car.PositionVoxels.x &&
                   static_cast<float>(256 * lotCell->Z + 64 * lot.TileZ + s.Cz) + 0.5f == car.PositionVoxels.z;
        });
        ASSERT_NE(stall, stallList.end()) << car.ToString();
        EXPECT_EQ(car.Yaw, ParkedCarField::StallYaw(stall->LongAxisX, stall->NoseNegative));
    }
}

} // namespace
} // namespace Kestrelmoor::Client::World
