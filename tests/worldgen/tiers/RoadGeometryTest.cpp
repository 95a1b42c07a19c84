/*
 * Checks the layout of streets inside a 256 x 256 cell, addressed by local x and z from 0 to 255.
 * A four-bit mask says which sides have a street arm, and surfaces, crossings, dropped kerbs, road
 * parcels and parking bays all follow from it. A second mask of bus-ring arms can take bays away
 * from a street. Bays are tested both as a list of windows and column by column, and the two views
 * must agree. Plazas additionally depend on the cell's seed and position, while the square street
 * plan is checked to add no overlay or lots.
 */
#include "worldgen/tiers/RoadGeometry.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/tiers/ParkingBays.hpp"
#include "worldgen/tiers/PlazaJunctions.hpp"
#include "worldgen/tiers/SquareStreetPlan.hpp"

namespace Kestrelmoor::WorldGen::Tiers {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using R = RoadGeometry;

// North is towards low z and west towards low x; the bits are combined with | to form a cell's
// mask.
constexpr std::uint8_t N = R::North, E = R::East, S = R::South, W = R::West;

TEST(RoadGeometryTest, NorthArmOnly)
{
    for (std::int32_t z = 0; z < 256; ++z)
        for (std::int32_t x = 0; x < 256; ++x) {
            // The carriageway is 44 columns wide, 106 to 149, and a single arm stops at the middle
            // of the cell, so z = 127 is its last row.
            EXPECT_EQ(R::IsCarriageway(N, x, z), x >= 106 && x <= 149 && z <= 127) << x << "," << z;
            EXPECT_FALSE(R::DroppedKerb(N, x, z));
            const std::uint16_t surface = R::Surface(N, x, z);
            if (surface == Ids::RoadPaint) {
                EXPECT_TRUE((x == 127 || x == 128) && z < 94 && z % 24 < 6) << x << "," << z; // dashes, no crossings
            }
            EXPECT_EQ(surface == Ids::Sidewalk, ((x >= 94 && x <= 105) || (x >= 150 && x <= 161)) && z <= 127)
                << x << "," << z;
        }
    EXPECT_EQ(R::Surface(N, 127, 0), Ids::RoadPaint);
    // A dash covers the first 6 of each 24 voxels: z = 5 is still paint and z = 6 is the gap.
    EXPECT_EQ(R::Surface(N, 127, 6), Ids::Asphalt);
    EXPECT_EQ(R::Surface(N, 128, 5), Ids::RoadPaint);
    EXPECT_EQ(R::Surface(N, 126, 0), Ids::Asphalt);
    EXPECT_EQ(R::Surface(N, 127, 128), 0);
    EXPECT_FALSE(R::IsJunction(N));
    // With no arms even the centre has no road, and the surface 0 stands for a column the street
    // leaves alone.
    EXPECT_FALSE(R::IsCarriageway(0, 127, 127));
    EXPECT_EQ(R::Surface(0, 127, 127), 0);
}

TEST(RoadGeometryTest, StraightStreetCentreDashes)
{
    std::vector<std::int32_t> dashes;
    for (std::int32_t z = 0; z < 256; ++z)
        if (R::Surface(N | S, 127, z) == Ids::RoadPaint) {
            dashes.push_back(z);
            EXPECT_EQ(R::Surface(N | S, 128, z), Ids::RoadPaint);
        }
    std::vector<std::int32_t> want;
    // The dashes leave out the square from 94 to 161 even on a straight street. The last one
    // before it is 72 to 77 and the first after it starts at 7 x 24 = 168; those starting at 96,
    // 120 and 144 are dropped whole.
    for (std::int32_t z = 0; z < 256; ++z)
        if (z % 24 < 6 && (z < 94 || z > 161))
            want.push_back(z);
    EXPECT_EQ(dashes, want);
    EXPECT_EQ(dashes.front(), 0);
    EXPECT_EQ(std::count_if(dashes.begin(), dashes.end(), [](std::int32_t z) { return z >= 94 && z <= 161; }), 0);
    EXPECT_TRUE(std::find(dashes.begin(), dashes.end(), 168) != dashes.end());
    EXPECT_TRUE(std::find(dashes.begin(), dashes.end(), 77) != dashes.end());
    // An east-west street has its dashes along x.
    EXPECT_EQ(R::Surface(E | W, 0, 127), Ids::RoadPaint);
    // The pattern is the same along x: 174 % 24 = 6 is the first voxel after the dash that began
    // at 168.
    EXPECT_EQ(R::Surface(E | W, 174, 128), Ids::Asphalt);
    EXPECT_EQ(R::Surface(E | W, 168, 128), Ids::RoadPaint);
}

TEST(RoadGeometryTest, PavementBands)
{
    struct Case {
        std::uint8_t Mask;
        std::int32_t X, Z;
        std::uint16_t Surface;
    };
    // Columns on both sides of each border pin the widths: pavement 94 to 105, carriageway 106 to
    // 149, pavement 150 to 161. In the junction rows, (110, 140) and (100, 160) lie beyond the
    // north arm's z = 127 and short of the east arm's x = 128, so they are street only because a
    // junction fills its whole central square.
    const Case cases[] = {
        {N | S, 93, 50, 0},
        {N | S, 94, 50, Ids::Sidewalk},
        {N | S, 105, 50, Ids::Sidewalk},
        {N | S, 106, 50, Ids::Asphalt},
        {N | S, 149, 50, Ids::Asphalt},
        {N | S, 150, 50, Ids::Sidewalk},
        {N | S, 161, 50, Ids::Sidewalk},
        {N | S, 162, 50, 0},
        {S, 120, 127, 0},
        {S, 120, 128, Ids::Asphalt},
        {W, 127, 120, Ids::Asphalt},
        {W, 128, 120, 0},
        // Junction square and its pavement corners.
        {N | E, 110, 140, Ids::Asphalt},
        {N | E, 96, 96, Ids::Sidewalk},
        {N | E, 96, 200, 0},
        {N | E, 100, 160, Ids::Sidewalk},
    };
    // The mask is widened to int for the message, since a std::uint8_t would be streamed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(R::Surface(c.Mask, c.X, c.Z), c.Surface) << int{c.Mask} << ": " << c.X << "," << c.Z;
}

TEST(RoadGeometryTest, JunctionCrossingsAndDroppedKerbs)
{
    const std::uint8_t all = N | E | S | W;
    ASSERT_TRUE(R::IsJunction(all));
    // Two arms are enough when they lie on different axes; two opposite arms are only a straight
    // street.
    ASSERT_TRUE(R::IsJunction(S | W));
    ASSERT_FALSE(R::IsJunction(N | S));
    for (std::int32_t d = 0; d <= 10; ++d)
        EXPECT_EQ(R::CrosswalkBand(d), d == 1 || d == 2 || d == 3 || d == 6 || d == 7 || d == 8) << d;
    // The north crossing: bars at z 105-103 and 100-98 across the carriageway, asphalt between.
    for (std::int32_t z = 94; z <= 105; ++z) {
        // The distance counts outwards from the carriageway edge, 106 - z on the north arm: z =
        // 105 to 103 gives 1 to 3 and z = 100 to 98 gives 6 to 8, the two bars of CrosswalkBand.
        const bool bar = (z >= 103 && z <= 105) || (z >= 98 && z <= 100);
        EXPECT_EQ(R::Surface(all, 120, z), bar ? Ids::RoadPaint : Ids::Asphalt) << z;
    }
    // The east crossing, and none on an arm the cell does not have.
    EXPECT_EQ(R::Surface(all, 151, 120), Ids::RoadPaint);
    // On the east arm the distance is x - 149, so 153 is at 4, in the gap between the bars.
    EXPECT_EQ(R::Surface(all, 153, 120), Ids::Asphalt);
    EXPECT_EQ(R::Surface(N | E, 104, 120), Ids::Sidewalk); // no west arm: pavement of the junction
    EXPECT_EQ(R::Surface(N | E, 120, 151), Ids::Sidewalk);
    // Dropped kerbs where the crossings meet the pavement.
    EXPECT_TRUE(R::DroppedKerb(all, 94, 98));
    EXPECT_TRUE(R::DroppedKerb(all, 161, 105));
    EXPECT_FALSE(R::DroppedKerb(all, 162, 100));
    // Row 97 is at distance 9, just past the outer bar.
    EXPECT_FALSE(R::DroppedKerb(all, 120, 97));
    // Distance 8 on the east arm, in the middle of the carriageway: the answer covers the full
    // width of the street, not just its pavements, so callers have to check the surface themselves
    // if they want kerb columns alone.
    EXPECT_TRUE(R::DroppedKerb(all, 157, 120));
    EXPECT_FALSE(R::DroppedKerb(N | E, 100, 120)); // no west arm
    EXPECT_FALSE(R::DroppedKerb(N | S, 120, 100)); // not a junction
}

TEST(RoadGeometryTest, RoadParcels)
{
    const auto marked = [](std::uint8_t mask) {
        std::array<bool, 16> parcels{};
        R::MarkRoadParcels(mask, parcels);
        std::vector<int> tiles;
        for (int i = 0; i < 16; ++i)
            if (parcels[static_cast<std::size_t>(i)])
                tiles.push_back(i);
        return tiles;
    };
    EXPECT_EQ(marked(0), std::vector<int>{});
    // The 16 parcels are numbered row by row, x fastest, in tiles of 64 voxels. A street from 94
    // to 161 touches columns 1 and 2, and the north arm takes rows 0 and 1, giving 1, 2, 5 and 6.
    EXPECT_EQ(marked(N), (std::vector<int>{1, 2, 5, 6}));
    EXPECT_EQ(marked(S), (std::vector<int>{9, 10, 13, 14}));
    EXPECT_EQ(marked(W), (std::vector<int>{4, 5, 8, 9}));
    EXPECT_EQ(marked(E), (std::vector<int>{6, 7, 10, 11}));
    // Tile 9 belongs to neither arm. It is here because the junction square reaches into all four
    // middle tiles, 5, 6, 9 and 10.
    EXPECT_EQ(marked(N | E), (std::vector<int>{1, 2, 5, 6, 7, 9, 10, 11}));
    // Marks add to what is already marked.
    std::array<bool, 16> parcels{};
    parcels[0] = true;
    R::MarkRoadParcels(N, parcels);
    EXPECT_TRUE(parcels[0]);
}

using Slot = ParkingBays::BaySlot;

// Collects into a new vector for each call, so results can be compared whole; a ring of 0 means no
// bus ring passes.
std::vector<Slot> Slots(std::uint8_t mask, std::uint8_t ring = 0)
{
    std::vector<Slot> slots;
    ParkingBays::CollectSlots(mask, ring, slots);
    return slots;
}

TEST(ParkingBaysTest, SlotsByArms)
{
    const std::vector<Slot> straight = Slots(N | S);
    // Five windows on each of two sides, starting 48 apart from 11 to 203. All windows of side 0
    // come before those of side 1, which is why index 5 starts again at 11.
    ASSERT_EQ(straight.size(), 10u);
    EXPECT_EQ(straight[0], (Slot{true, 0, 11}));
    EXPECT_EQ(straight[4], (Slot{true, 0, 203}));
    EXPECT_EQ(straight[5], (Slot{true, 1, 11}));
    // A single arm keeps the windows that fit in its own half. The middle one, starting at 107 and
    // 26 long, would cross the centre of the cell and needs both arms.
    EXPECT_EQ(Slots(N), (std::vector<Slot>{{true, 0, 11}, {true, 0, 59}, {true, 1, 11}, {true, 1, 59}}));
    EXPECT_EQ(Slots(S), (std::vector<Slot>{{true, 0, 155}, {true, 0, 203}, {true, 1, 155}, {true, 1, 203}}));
    EXPECT_EQ(Slots(E), (std::vector<Slot>{{false, 0, 155}, {false, 0, 203}, {false, 1, 155}, {false, 1, 203}}));
    // In a junction only the windows at 11 (low arm) and 203 (high arm) stay on each street.
    EXPECT_EQ(Slots(N | E | S | W), (std::vector<Slot>{{true, 0, 11},
                                                       {true, 0, 203},
                                                       {true, 1, 11},
                                                       {true, 1, 203},
                                                       {false, 0, 11},
                                                       {false, 0, 203},
                                                       {false, 1, 11},
                                                       {false, 1, 203}}));
    EXPECT_EQ(Slots(N | E), (std::vector<Slot>{{true, 0, 11}, {true, 1, 11}, {false, 0, 203}, {false, 1, 203}}));
    // A bus ring crossing a street leaves it without bays.
    EXPECT_EQ(Slots(N | S, E), std::vector<Slot>{});
    // A ring on the north arm runs along the z street and leaves its bays alone, but it crosses
    // the x street, which loses all four of its own.
    EXPECT_EQ(Slots(N | E | S | W, N),
              (std::vector<Slot>{{true, 0, 11}, {true, 0, 203}, {true, 1, 11}, {true, 1, 203}}));
    EXPECT_EQ(Slots(0), std::vector<Slot>{});
    EXPECT_EQ((Slot{true, 1, 59}).ToString(), "BaySlot { AlongZ = True, Side = 1, Along = 59 }");
}

TEST(ParkingBaysTest, PartsOfABay)
{
    struct Case {
        std::uint8_t Mask, Ring;
        std::int32_t X, Z;
        BayPart Part;
    };
    // A bay is 10 columns deep, x 100 to 109 on side 0 and 146 to 155 on side 1, and 26 long.
    // Lines mark its two ends and the edge away from the road (100 or 155); the side facing the
    // lanes stays open, so 109 and 146 are plain surface. For the window at 11 the end lines are
    // at 11 and 36, and 37 is outside.
    const Case cases[] = {
        {N | S, 0, 101, 12, BayPart::Surface},
        {N | S, 0, 100, 12, BayPart::Line},
        {N | S, 0, 101, 11, BayPart::Line},
        {N | S, 0, 101, 36, BayPart::Line},
        {N | S, 0, 101, 37, BayPart::None},
        {N | S, 0, 101, 10, BayPart::None},
        {N | S, 0, 155, 70, BayPart::Line},
        {N | S, 0, 154, 70, BayPart::Surface},
        {N | S, 0, 146, 70, BayPart::Surface},
        {N | S, 0, 110, 20, BayPart::None},
        {N | S, 0, 145, 20, BayPart::None},
        {N | S, 0, 109, 227, BayPart::Surface},
        {N | S, 0, 101, 251, BayPart::None}, // no window starts after 203
        {N | S, W, 101, 12, BayPart::None},
        {N | S, N, 101, 12, BayPart::Surface},
        {N | E | S | W, 0, 101, 60, BayPart::None},
        {N | E | S | W, 0, 101, 20, BayPart::Surface},
        {E | W, 0, 20, 101, BayPart::Surface},
        {E | W, 0, 20, 100, BayPart::Line},
        {E, 0, 20, 101, BayPart::None},
        {0, 0, 101, 12, BayPart::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParkingBays::PartAt(c.Mask, c.Ring, c.X, c.Z), c.Part)
            << int{c.Mask} << "/" << int{c.Ring} << ": " << c.X << "," << c.Z;
}

// The columns PartAt marks are exactly those inside the windows CollectSlots lists, for every
// mask and bus-ring combination.
TEST(ParkingBaysTest, PartsCoverExactlyTheCollectedSlots)
{
    for (std::uint8_t mask = 0; mask < 16; ++mask)
        for (std::uint8_t ring : {0, 1, 2, 4, 8, 5, 10, 15}) {
            std::set<std::pair<std::int32_t, std::int32_t>> covered;
            for (const Slot& slot : Slots(mask, ring)) {
                // The first column of the bay's depth on each side, stated here independently of
                // PartAt.
                const std::int32_t crossMin = slot.Side == 0 ? 100 : 146;
                for (std::int32_t a = slot.Along; a < slot.Along + ParkingBays::WindowLength; ++a)
                    for (std::int32_t c = crossMin; c < crossMin + 10; ++c)
                        covered.insert(slot.AlongZ ? std::pair{c, a} : std::pair{a, c});
            }
            // Walking the whole cell catches both a marked column outside the windows and an
            // unmarked one inside them.
            for (std::int32_t z = 0; z < 256; ++z)
                for (std::int32_t x = 0; x < 256; ++x)
                    ASSERT_EQ(ParkingBays::PartAt(mask, ring, x, z) != BayPart::None, covered.count({x, z}) == 1)
                        << int{mask} << "/" << int{ring} << ": " << x << "," << z;
        }
}

TEST(ParkingBaysTest, SlotCentresYawsAndScenery)
{
    // Centres at 104.5 and 150.5 across and Along + 12.5 along, in half-voxels.
    EXPECT_EQ(ParkingBays::SlotCenterX2(1, -1, Slot{true, 0, 11}),
              (std::pair<std::int64_t, std::int64_t>{512 + 209, -512 + 47}));
    // A cell is 512 half-voxels wide. This street runs along x, so x takes the position along it,
    // 2 x (203 + 12.5) = 431, and z the position across, 2 x 150.5 = 301. Doubling keeps the half
    // voxels exact in integers.
    EXPECT_EQ(ParkingBays::SlotCenterX2(-2, 3, Slot{false, 1, 203}),
              (std::pair<std::int64_t, std::int64_t>{-1024 + 431, 1536 + 301}));
    // The angles are thousandths of a radian, rounded: 1571, 3142 and 4712 are a quarter, a half
    // and three quarters of a turn. The two sides of a street face opposite ways.
    EXPECT_EQ(ParkingBays::SlotWorldYawMr(Slot{true, 0, 11}), 0);
    EXPECT_EQ(ParkingBays::SlotWorldYawMr(Slot{true, 1, 11}), 3142);
    EXPECT_EQ(ParkingBays::SlotWorldYawMr(Slot{false, 0, 11}), 4712);
    EXPECT_EQ(ParkingBays::SlotWorldYawMr(Slot{false, 1, 11}), 1571);
    // The value counts modulo 1000 and is occupied below 480, so 1000 wraps to 0 and is occupied
    // again.
    EXPECT_TRUE(ParkingBays::IsSceneryOccupied(479));
    EXPECT_FALSE(ParkingBays::IsSceneryOccupied(480));
    EXPECT_TRUE(ParkingBays::IsSceneryOccupied(1000));
    // The largest unsigned value also guards the type: read as signed it would be -1, which is
    // below 480.
    EXPECT_FALSE(ParkingBays::IsSceneryOccupied(~std::uint64_t{0})); // 18446744073709551615 mod 1000 = 615
}

TEST(PlazaJunctionsTest, JunctionsBecomePlazasBySeed)
{
    using Core::Determinism::SeedDerivation;
    int plazas = 0;
    for (std::uint64_t seed = 0; seed < 2000; ++seed) {
        // Repeats the expected draw from the cell's seed, about 15 in 100, so a changed salt or
        // threshold makes the comparison below fail for some seeds.
        const bool chance = SeedDerivation::Mix(seed, 0xC40002) % 1000 < 150;
        const ZoneCellInfo junction{ZoneKind::Commercial, seed, N | E, 0, 0};
        const ZoneCellInfo straight{ZoneKind::Commercial, seed, N | S, 0, 0};
        EXPECT_EQ(PlazaJunctions::IsPlaza(junction, 3, -4), chance);
        EXPECT_FALSE(PlazaJunctions::IsPlaza(straight, 3, -4));
        EXPECT_FALSE(PlazaJunctions::IsPlaza(junction, 0, 0)); // the spawn cell never
        plazas += chance ? 1 : 0;
    }
    // About 300 of 2000 are expected. The wide bounds make sure both outcomes really occurred,
    // without which the loop would prove little.
    EXPECT_GT(plazas, 200);
    EXPECT_LT(plazas, 400);
}

TEST(SquareStreetPlanTest, NoOverlayAndNoLots)
{
    const auto& plan = SquareStreetPlan::Shared();
    // Comparing addresses shows that repeated calls hand out one plan and do not build another.
    EXPECT_EQ(plan.get(), SquareStreetPlan::Shared().get());
    // The questions go through the interface, the way code that does not know the concrete plan
    // would ask them.
    const Seams::IStreetPlanProvider& provider = *plan;
    EXPECT_EQ(provider.GetOverlay(-25, 40, 56).get(), Seams::OrganicOverlay::Empty().get());
    EXPECT_EQ(provider.GetOverlay(0, 0, 256)->At(10, 10), 0);
    EXPECT_TRUE(provider.GetLots(3, -7)->empty());
    // Two different cells get the very same empty list, so a caller must not treat the pointer as
    // belonging to one cell.
    EXPECT_EQ(provider.GetLots(3, -7).get(), provider.GetLots(0, 0).get());
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Tiers
