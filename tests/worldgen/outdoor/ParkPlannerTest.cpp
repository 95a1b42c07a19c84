/*
 * Checks the plans that a ParkPlanner makes for the park cells of one seeded world. The first
 * tests fill a ParkPlan by hand and ask it about pond rings, paths, planting and rails, so they
 * need no world. The later ones use the shared world, where ParkCells finds the parks, and compare
 * the answers with rules worked out again from its zones, ground and overlays. Positions inside a
 * plan are local to its 256 x 256 cell; a world column is cell * 256 plus the local value.
 */
#include "worldgen/outdoor/ParkPlanner.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Tiers::ZoneKind;

constexpr std::uint64_t ParkSeed = 77;

struct ParkCell {
    std::int64_t X;
    std::int64_t Z;
};

// The park cells of the 96 x 96 zone cells around the spawn.
const std::vector<ParkCell>& ParkCells()
{
    // Filled once, on the first call, and only read afterwards, so the tests can share the list
    // and its row by row order.
    static const std::vector<ParkCell> cells = [] {
        const auto world = SharedOutdoorWorld(ParkSeed);
        std::vector<ParkCell> c;
        for (std::int64_t zz = -48; zz < 48; ++zz)
            for (std::int64_t zx = -48; zx < 48; ++zx)
                if (world->GetZone(zx, zz).Kind == ZoneKind::Park)
                    c.push_back({zx, zz});
        return c;
    }();
    return cells;
}

ParkPlan PondPlan(std::int32_t radius)
{
    ParkPlan plan;
    plan.HasPond = true;
    plan.PondX = 60;
    plan.PondZ = 70;
    plan.PondRadius = radius;
    return plan;
}

TEST(ParkPlanTest, PondRings)
{
    const ParkPlan plan = PondPlan(16);
    // Rings count inward: with R = 16, ring 3 reaches distance 10, ring 2 distance 14 and ring 1
    // distance 16.
    EXPECT_EQ(plan.PondRing(60, 70), 3);
    EXPECT_EQ(plan.PondRing(60 + 10, 70), 3); // R - 6
    EXPECT_EQ(plan.PondRing(60 + 11, 70), 2);
    EXPECT_EQ(plan.PondRing(60, 70 + 14), 2); // R - 2
    EXPECT_EQ(plan.PondRing(60 + 15, 70), 1);
    EXPECT_EQ(plan.PondRing(60 - 16, 70), 1); // R: the rim
    EXPECT_EQ(plan.PondRing(60 + 17, 70), 0);
    // A small pond keeps a deep bed of radius 2.
    EXPECT_EQ(PondPlan(5).PondRing(62, 70), 3);
    // HasPond decides, not the radius: with the flag off even the centre is ring 0, though
    // PondRadius is still 16.
    ParkPlan dropped = PondPlan(16);
    dropped.HasPond = false;
    EXPECT_EQ(dropped.PondRing(60, 70), 0);
}

TEST(ParkPlanTest, PathsFeaturesAndPlanting)
{
    ParkPlan plan;
    // Path, fence and road edges share one bit order: 1 north, 2 east, 4 south, 8 west.
    plan.PathEdges = 1 | 2; // north and east
    plan.Features.push_back({40, 50, ParkFeatureKind::Statue});
    EXPECT_TRUE(plan.OnPath(127, 10));   // north path
    EXPECT_FALSE(plan.OnPath(127, 200)); // no south path
    EXPECT_TRUE(plan.OnPath(250, 127));  // east path
    EXPECT_FALSE(plan.OnPath(10, 127));  // no west path
    EXPECT_TRUE(plan.OnPath(45, 50));    // round the feature (25 < 50)
    EXPECT_FALSE(plan.OnPath(48, 50));   // 64 is not
    // The spur bends: from the feature at (40, 50) it follows x to the middle line, then follows z
    // to the centre. With no west path set, (80, 127) can only be on the spur.
    EXPECT_TRUE(plan.OnPath(39, 100));   // spur towards z = 128
    EXPECT_TRUE(plan.OnPath(80, 127));   // spur along z 126 ... 129 towards x = 128
    EXPECT_FALSE(plan.OnPath(80, 125));
    // The limit is inclusive: 66 - 50 = 16 still blocks, while (60, 80) is 20 and 30 away and
    // free.
    EXPECT_TRUE(plan.BlocksPlanting(40, 66)); // within 16 of the feature
    EXPECT_FALSE(plan.BlocksPlanting(60, 80));
    // The strip is the same on opposite sides: x = 3 is as far from column 0 as z = 252 is from
    // 255.
    EXPECT_TRUE(plan.BlocksPlanting(3, 80)); // border strip
    EXPECT_TRUE(plan.BlocksPlanting(200, 252));
}

TEST(ParkPlanTest, FencesHaveGatesWhereRoadsOrPathsMeetThem)
{
    ParkPlan plan;
    plan.FencedEdges = 1 | 4 | 8;
    plan.RoadEdges = 1;
    // North: fenced with a road, gate 98 ... 157.
    EXPECT_TRUE(plan.RailAt(97, 2));
    EXPECT_FALSE(plan.RailAt(98, 2));
    EXPECT_FALSE(plan.RailAt(157, 2));
    EXPECT_TRUE(plan.RailAt(158, 2));
    // South: fenced, neither road nor path: closed end to end.
    for (std::int32_t x = 3; x <= 252; ++x)
        EXPECT_TRUE(plan.RailAt(x, 253)) << x;
    // East is not fenced.
    EXPECT_FALSE(plan.RailAt(253, 50));
    // A main path crossing the west fence leaves a gap there.
    plan.PathEdges = 8;
    EXPECT_FALSE(plan.RailAt(2, 127));
    EXPECT_FALSE(plan.RailAt(2, 100)); // the gate of a side with a path
    EXPECT_FALSE(plan.RailAt(100, 100));
}

TEST(ParkPlannerTest, PlansFollowTheirRules)
{
    const auto world = SharedOutdoorWorld(ParkSeed);
    const ParkPlanner planner(world);
    ASSERT_GT(ParkCells().size(), 5u);
    int ponds = 0, bandstands = 0;
    for (const ParkCell& c : ParkCells()) {
        const ParkPlan& plan = planner.PlanFor(c.X, c.Z);
        // Asking twice must give the same object, not just an equal one, so callers can hold the
        // reference as this loop does.
        EXPECT_EQ(&plan, &planner.PlanFor(c.X, c.Z));
        // The order of mixing is part of the rule: world seed, park constant, X, then Z. The casts
        // wrap negative cells modulo 2^64, so -1 becomes 2^64 - 1.
        const std::uint64_t seed = Core::Determinism::SeedDerivation::Mix(
            Core::Determinism::SeedDerivation::Mix(Core::Determinism::SeedDerivation::Mix(ParkSeed, 0xCA0001),
                                                   static_cast<std::uint64_t>(c.X)),
            static_cast<std::uint64_t>(c.Z));
        EXPECT_EQ(plan.Seed, seed);
        const std::uint8_t roads = world->GetZone(c.X, c.Z).RoadEdges;
        // On organic cells the plan's road edges may differ from the zone's, so they are compared
        // on the other cells only.
        if (!world->IsOrganicCell(c.X, c.Z)) {
            EXPECT_EQ(plan.RoadEdges, roads);
        }
        if (plan.RoadEdges == 0 && (plan.PathEdges & 15) != 15) {
            EXPECT_NE(plan.PathEdges, 0) << "a park with no roads leads its paths somewhere";
        }
        EXPECT_LE(plan.Features.size(), 4u);
        int b = 0;
        for (const ParkFeature& f : plan.Features) {
            b += f.Kind == ParkFeatureKind::Bandstand;
            const bool highX = f.X >= 128, highZ = f.Z >= 128;
            // Features keep to a band near each corner: 24 ... 68 in the low half, and the same
            // band moved by 162 in the high half. 186 % 162 = 24 just passes, 185 % 162 = 23 does
            // not, and 230 - 162 = 68 is the upper end.
            EXPECT_GE(f.X % 162, 24);
            EXPECT_LE(f.X - (highX ? 162 : 0), 68);
            EXPECT_LE(f.Z - (highZ ? 162 : 0), 68);
        }
        EXPECT_LE(b, 1);
        bandstands += b;
        // Asks for the radius rather than HasPond, so the position rule also covers a pond that
        // was drawn but not kept.
        if (plan.Features.size() == 4 && plan.PondRadius != 0) {
            EXPECT_GE(plan.PondX, 206);
            EXPECT_GE(plan.PondZ, 206);
        }
        if (plan.HasPond) {
            ++ponds;
            EXPECT_GE(plan.PondRadius, 12);
            EXPECT_LE(plan.PondRadius, 20);
            // The water level is the ground at the pond's centre. For cell -1 and PondX 60 the
            // world column is -256 + 60 = -196.
            EXPECT_EQ(plan.PondLevel, world->GroundHeight(c.X * 256 + plan.PondX, c.Z * 256 + plan.PondZ));
        } else {
            EXPECT_EQ(plan.PondRing(plan.PondX, plan.PondZ), 0);
        }
        // Planting modules are constant over each 32 x 32 module.
        for (std::int32_t m = 0; m < 64; ++m) {
            // m numbers the 8 x 8 modules row by row: m = 10 starts at (64, 32), and its other
            // probe (95, 49) is in the last column of the same module.
            const std::int32_t mx = (m % 8) * 32, mz = (m / 8) * 32;
            EXPECT_EQ(plan.ModuleClass(mx, mz), plan.ModuleClass(mx + 31, mz + 17));
        }
    }
    EXPECT_GT(bandstands, 0);
    EXPECT_GT(ponds, 0);
}

TEST(ParkPlannerTest, APondOnUnevenGroundIsNotViable)
{
    const auto world = SharedOutdoorWorld(ParkSeed);
    const ParkPlanner planner(world);
    int viable = 0, refused = 0;
    for (std::int64_t z = -4096; z < 4096; z += 97)
        for (std::int64_t x = -4096; x < 4096; x += 89) {
            // Starts at a value that is neither answer, so a refusal has to write 0; leaving level
            // untouched would fail below.
            std::int32_t level = -1;
            const bool ok = planner.PondViable(x, z, 16, false, *Seams::OrganicOverlay::Empty(), level);
            // The centre column is sampled in every round, so these start values are replaced
            // before hi - lo, which would overflow with them.
            std::int32_t lo = INT32_MAX, hi = INT32_MIN;
            bool wet = false;
            for (std::int32_t dz = -16; dz <= 16; dz += 8)
                for (std::int32_t dx = -16; dx <= 16; dx += 8) {
                    // Leaves 13 of the 25 grid points: (16, 0) gives 256 and stays, (16, 8) gives
                    // 320 and goes.
                    if (dx * dx + dz * dz > 256)
                        continue;
                    const ColumnSample s = world->SampleColumn(x + dx, z + dz);
                    wet = wet || s.HasWater() || s.Part != RiverPart::None || s.Ground < 3;
                    lo = std::min(lo, s.Ground);
                    hi = std::max(hi, s.Ground);
                }
            // Dry ground may differ by 2 at most: heights 10 ... 12 hold a pond, 10 ... 13 do not.
            ASSERT_EQ(ok, !wet && hi - lo <= 2) << x << "," << z;
            EXPECT_EQ(level, ok ? world->GroundHeight(x, z) : 0);
            (ok ? viable : refused)++;
        }
    EXPECT_GT(viable, 0);
    EXPECT_GT(refused, 0);
}

TEST(ParkPlannerConcurrencyTest, TwoPlannersOnManyThreadsBuildTheSamePlans)
{
    const auto world = SharedOutdoorWorld(ParkSeed);
    const ParkPlanner one(world), other(world);
    const auto& cells = ParkCells();
    // Turns a plan into text, so answers from different planners and threads compare by value and
    // do not depend on the plan staying in place.
    const auto describe = [](const ParkPlan& p) {
        std::string s = std::to_string(p.Seed) + " " + std::to_string(p.PondX) + " " + std::to_string(p.PondZ) + " " +
                        std::to_string(p.PondRadius) + " " + std::to_string(p.PondLevel) + " " +
                        std::to_string(p.HasPond) + " " + std::to_string(p.PathEdges) + " " +
                        std::to_string(p.FencedEdges) + " " + std::to_string(p.TrunkA) + std::to_string(p.LeavesB);
        for (const ParkFeature& f : p.Features)
            s += " " + f.ToString();
        return s;
    };
    // One planner answers on this thread alone, cell by cell; its answers are the measure for the
    // second planner, whose first asks come from the racing threads.
    std::vector<std::string> expected;
    for (const ParkCell& c : cells)
        expected.push_back(describe(one.PlanFor(c.X, c.Z)));
    const auto racing = TestFixtures::AskFromRacingThreads<std::string>(
        cells.size(), 8, [&](std::size_t i) { return describe(other.PlanFor(cells[i].X, cells[i].Z)); });
    for (const auto& answers : racing)
        EXPECT_EQ(answers, expected);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

// A plan reads the street overlay of an organic park only around its knots and its pond, so it
// asks for those squares alone; the knot test must give the same answer on such a square as on
// the overlay of the whole cell, at every knot position a plan can draw (and the pond squares,
// which lie inside these).
TEST(ParkPlannerTest, KnotTestAgreesOnTheKnotSquareAndTheWholeCell)
{
    const auto world = SharedOutdoorWorld(ParkSeed);
    std::int32_t organicParks = 0, blocked = 0;
    for (const ParkCell& cell : ParkCells()) {
        // Six parks are enough: each one asks for 19 x 19 = 361 squares besides the whole cell.
        if (!world->IsOrganicCell(cell.X, cell.Z) || organicParks == 6)
            continue;
        ++organicParks;
        const auto whole = world->GetOverlay(cell.X * 256, cell.Z * 256, 256);
        for (std::int32_t z = 24; z <= 230; z += 11)
            for (std::int32_t x = 24; x <= 230; x += 11) {
                // The square reaches 9 voxels to each side of the knot, 9 + 1 + 9 = 19 wide. For x
                // = 24 it spans the local columns 15 ... 33, so the test may not read further from
                // the knot than that.
                const auto square = world->GetOverlay(cell.X * 256 + x - 9, cell.Z * 256 + z - 9, 19);
                const bool clear = ParkPlanner::KnotClearOfStreets(*whole, cell.X, cell.Z, x, z);
                EXPECT_EQ(ParkPlanner::KnotClearOfStreets(*square, cell.X, cell.Z, x, z), clear)
                    << cell.X << "," << cell.Z << " at " << x << "," << z;
                blocked += clear ? 0 : 1;
            }
    }
    EXPECT_GT(organicParks, 0) << "the spawn city has organic parks";
    EXPECT_GT(blocked, 0) << "some knots lie on organic streets";
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
