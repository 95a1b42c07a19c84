/*
 * Checks which parcel plans get a parking lot, how its surface is divided, and where its stalls
 * lie. The site tests build small synthetic plans with PlanWith and choose the zone seed through
 * SeedWithLotRoll, so the outcome of the lot roll is known beforehand. The layout tests need no
 * plan: they construct a Site directly and query its parts and stalls. Lot space is the link
 * between them, since it describes a lot relative to its entrance and is turned to fit the four
 * sides.
 */
#include "worldgen/structures/ParkingLots.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;
using Wfc::Direction;

// Returns the smallest seed from 1 up whose roll falls on the wanted side of 400 in 1000. The
// derivation label and index must match those of the lot code, or "lucky" and "unlucky" lose their
// meaning.
std::uint64_t SeedWithLotRoll(bool below)
{
    for (std::uint64_t s = 1;; ++s)
        if ((Core::Determinism::SeedDerivation::Derive(s, "parkinglot", 0) % 1000 < 400) == below)
            return s;
}

// A plan of the cell (5, 7) with the road tiles of the edges and yards elsewhere, and the given
// placements marked as building tiles.
std::shared_ptr<const ZoneParcelPlan> PlanWith(ZoneKind kind, std::uint64_t seed, std::uint8_t roads,
                                               std::vector<ZoneParcelPlan::PlacementPtr> placements = {})
{
    // Streets are laid first and buildings written over them, so a placement wins where both claim
    // a tile. Tile (x, z) has index x + 4 * z; a 4 x 2 building at (0, 2) fills indices 8 to 15.
    std::array<bool, 16> road{};
    Tiers::RoadGeometry::MarkRoadParcels(roads, road);
    std::array<ParcelUse, 16> tiles{};
    for (std::size_t i = 0; i < 16; ++i)
        tiles[i] = road[i] ? ParcelUse::Road : ParcelUse::Yard;
    for (const auto& p : placements)
        for (std::int32_t z = p->TileZ; z < p->TileZ + p->TileD; ++z)
            for (std::int32_t x = p->TileX; x < p->TileX + p->TileW; ++x)
                tiles[static_cast<std::size_t>(x + 4 * z)] = ParcelUse::Building;
    ZoneCellInfo zone;
    zone.Kind = kind;
    zone.Seed = seed;
    zone.RoadEdges = roads;
    // The placements are moved only now, after the loop above has read their tiles.
    return std::make_shared<const ZoneParcelPlan>(tiles, std::move(placements), 5, 7, 0, zone);
}

TEST(ParkingLotsTest, WhichCellsGetALot)
{
    // With both outcomes at hand, a refusal can be pinned on one cause: the suburban cell and the
    // one without streets fail despite a passing roll.
    const std::uint64_t lucky = SeedWithLotRoll(true), unlucky = SeedWithLotRoll(false);
    // North arm: tiles x 1-2 of rows 0-1 are street; the first yard tile with a street beside it
    // whose entrance band reaches the surface is (0, 0), entered from the east.
    const auto lot = ParkingLots::TryGetLot(*PlanWith(ZoneKind::Commercial, lucky, 1));
    ASSERT_TRUE(lot.has_value());
    EXPECT_EQ(*lot, (ParkingLots::Site{0, 0, Direction::East, false}));
    EXPECT_TRUE(ParkingLots::TryGetLot(*PlanWith(ZoneKind::Industrial, lucky, 1)).has_value());
    EXPECT_FALSE(ParkingLots::TryGetLot(*PlanWith(ZoneKind::Commercial, unlucky, 1)).has_value());
    EXPECT_FALSE(ParkingLots::TryGetLot(*PlanWith(ZoneKind::SuburbanResidential, lucky, 1)).has_value());
    // No street, no lot.
    EXPECT_FALSE(ParkingLots::TryGetLot(*PlanWith(ZoneKind::Commercial, lucky, 0)).has_value());
    EXPECT_FALSE(ParkingLots::EntranceMeetsArterial(*PlanWith(ZoneKind::Commercial, lucky, 0), 0, 0, Direction::East));

    // A mega mall gets its lot whatever the roll, off its own tiles.
    TestFixtures::PlacementRecipe mall;
    // The mall covers rows 2 and 3 and the street takes x 1 and 2 of rows 0 and 1, so only columns
    // 0 and 3 of the upper rows stay yard. That is why the lot's TileZ must be below 2.
    mall.Archetype = BuildingArchetype::Mall;
    mall.TileX = 0;
    mall.TileZ = 2;
    mall.TileW = 4;
    mall.TileD = 2;
    const auto mallPlan = PlanWith(ZoneKind::Commercial, unlucky, 1, {mall.Make()});
    const auto mallLot = ParkingLots::TryGetLot(*mallPlan);
    ASSERT_TRUE(mallLot.has_value());
    EXPECT_TRUE(mallLot->ServesMall);
    EXPECT_LT(mallLot->TileZ, 2);
    // A two-tile mall is no mega mall.
    mall.TileW = 2;
    EXPECT_FALSE(ParkingLots::TryGetLot(*PlanWith(ZoneKind::Commercial, unlucky, 1, {mall.Make()})).has_value());
}

TEST(ParkingLotsTest, PartsOfTheLot)
{
    const ParkingLots::Site north{1, 1, Direction::North, false};
    // The border ring opens for the aisle (u 27..36) only on the entrance edge.
    for (std::int32_t a = 4; a <= 59; ++a) {
        // The aisle is 10 voxels wide and centred in the ring, as 27 + 36 and 4 + 59 both give 63.
        const bool aisle = a >= 27 && a <= 36;
        EXPECT_EQ(ParkingLots::PartAt(north, a, 4), aisle ? ParkingLots::Asphalt : ParkingLots::Border) << a;
        EXPECT_EQ(ParkingLots::PartAt(north, a, 59), ParkingLots::Border) << a;
    }
    struct Case {
        std::int32_t A, B, Part;
    };
    // The cases probe both sides of each change: 3 and 60 lie just outside the ring, 26 and 37 are
    // the lines beside the aisle. At a = 10, lines at b = 9 and 20 bound a stall 11 voxels apart,
    // and 21 is asphalt again.
    for (const Case& c :
         {Case{3, 20, ParkingLots::Nothing}, Case{60, 20, ParkingLots::Nothing}, Case{20, 63, ParkingLots::Nothing},
          Case{4, 20, ParkingLots::Border}, Case{26, 20, ParkingLots::PaintedLine},
          Case{37, 20, ParkingLots::PaintedLine}, Case{10, 9, ParkingLots::PaintedLine},
          Case{10, 20, ParkingLots::PaintedLine}, Case{10, 21, ParkingLots::Asphalt},
          Case{30, 20, ParkingLots::Asphalt}, Case{10, 55, ParkingLots::Asphalt}})
        EXPECT_EQ(ParkingLots::PartAt(north, c.A, c.B), c.Part) << c.A << "," << c.B;
    // Lot space round trips for every side.
    for (Direction side : Wfc::AllDirections)
        for (std::int32_t a = 4; a < 60; a += 5)
            for (std::int32_t b = 4; b < 60; b += 7) {
                // Unequal steps give 12 x 8 points per side, mostly with a and b different, so a
                // mapping that swaps the axes in one direction only is caught.
                const auto [u, v] = ParkingLots::ToLotSpace(side, a, b);
                EXPECT_EQ(ParkingLots::FromLotSpace(side, u, v), (std::pair{a, b}));
            }
}

TEST(ParkingLotsTest, EastEntranceStalls)
{
    std::vector<ParkingLots::Stall> stalls;
    ParkingLots::CollectStalls({2, 0, Direction::East, true}, stalls);
    // Stalls are numbered from the entrance inward, first the row at z = 16, then the one at z =
    // 47. The x values are mirrored depths: 63 - 14 = 49, then 11 less for each stall, down to 16.
    const std::vector<ParkingLots::Stall> expected{
        {49, 16, false, true, 0},  {38, 16, false, true, 1},  {27, 16, false, true, 2},  {16, 16, false, true, 3},
        {49, 47, false, false, 4}, {38, 47, false, false, 5}, {27, 47, false, false, 6}, {16, 47, false, false, 7},
    };
    EXPECT_EQ(stalls, expected);
    EXPECT_EQ(stalls[0].ToString(), "Stall { Cx = 49, Cz = 16, LongAxisX = False, NoseNegative = True, Index = 0 }");
    stalls.clear();
    ParkingLots::CollectStalls({2, 0, Direction::North, false}, stalls);
    // The same first stall with a north entrance: depth 14 is now z itself and 16 is x. The long
    // axis turns along with the lot, staying across the aisle.
    EXPECT_EQ(stalls[0], (ParkingLots::Stall{16, 14, true, true, 0}));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
