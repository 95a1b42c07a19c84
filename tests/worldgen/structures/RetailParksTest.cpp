// Retail parks of real worlds: the town that owns a zone cell, the town's park roll and the park
// cell its seeded scan settles on. The expected values are worked out by hand from the rules (the
// town's region cell, the town seed derived from that cell, the roll against 340 and the scan
// order round the town), not read back from the generator.
#include <cstdint>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/MegaSites.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Core::Determinism::SeedDerivation;

// The town seed as the town's name has it: keyed by the region cell of the town's centre.
std::uint64_t TownSeedOfRegionCell(std::uint64_t seed, std::int64_t rx, std::int64_t rz)
{
    const std::uint64_t key = (static_cast<std::uint64_t>(rx) << 32) | (static_cast<std::uint64_t>(rz) & 0xFFFFFFFFu);
    return SeedDerivation::Derive(seed, "town", key);
}

struct TownCase {
    std::uint64_t Seed;
    std::int64_t Zx, Zz;           // the zone cell asked
    std::int64_t TownX, TownZ;     // the region cell of the owning town's centre
    std::uint64_t Roll;            // Derive(town seed, "retailpark", 0) mod 1000
    MegaSites::CellAnswer ParkCell; // the town's park cell (none when the roll fails)
};

// Seed 77: zone cell (-18, -2) lies in region cell (-5, -1), 3 region cells from the town on
// (-6, 2); that town rolls 977, at or above 340, so it has no retail park at all.
// Seed 424242: zone cell (20, -4) lies in region cell (5, -1), 2 from the town on (6, -3), which
// rolls 57. Its scan starts at e = Derive(town seed, "retailscan", 0) mod 1089 = 690, the cell
// (40, -6); of the cells it passes before (20, -4) at e = 736, those 2 or 3 region cells from the
// town are (12 ... 19, -5), (32 ... 39, -5) and (12 ... 19, -4). Each fails: (12 ... 15, -5) have
// organic streets; (17 ... 19, -5), (32, -5), (35 ... 37, -5), (39, -5) and (12, 13, 15, 16, 17,
// -4) are farmland or nature; (16, -5) and (33, -5) have no roads; (34, -5), (38, -5), (18, -4)
// and (19, -4) hold a civic amenity; (14, -4) has a road through its middle two tile columns.
// In (20, -4) the roads take tile columns 0 and 1 of rows 1 and 2, so of the blocks tried (4 x 4,
// 4 x 3 / 3 x 4, 3 x 3, 4 x 2 / 2 x 4, ...) the first that fits is 2 x 4 at tile (2, 0).
constexpr TownCase TownCases[] = {
    {77, -18, -2, -6, 2, 977, {}},
    {424242, 20, -4, 6, -3, 57, {true, 20, -4}},
};

TEST(RetailParksTest, OwningTownItsRollAndItsParkCell)
{
    for (const TownCase& c : TownCases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.Seed << " cell " << c.Zx << "," << c.Zz);
        const auto world = Outdoor::SharedOutdoorWorld(c.Seed);
        const Outdoor::OutdoorWorld::RetailParkTown town = world->RetailParkTownAt(c.Zx, c.Zz);
        ASSERT_TRUE(town.Found);
        EXPECT_EQ(town.CellX, c.TownX);
        EXPECT_EQ(town.CellZ, c.TownZ);
        EXPECT_EQ(town.Seed, TownSeedOfRegionCell(c.Seed, c.TownX, c.TownZ));
        EXPECT_EQ(world->Cities().TownSeed(town.CellX, town.CellZ), town.Seed);
        EXPECT_EQ(SeedDerivation::Derive(town.Seed, "retailpark", 0) % 1000, c.Roll);
        if (c.ParkCell.Found) {
            EXPECT_EQ(MegaSites::RetailParkCellOf(*world, town.CellX, town.CellZ, town.Seed), c.ParkCell);
            // Every cell of the town's ring answers with the same town.
            const Outdoor::OutdoorWorld::RetailParkTown own = world->RetailParkTownAt(c.ParkCell.X, c.ParkCell.Z);
            EXPECT_TRUE(own.Found && own.CellX == c.TownX && own.CellZ == c.TownZ && own.Seed == town.Seed);
        }
    }
}

// Zone cells far from any town's ring own no town.
TEST(RetailParksTest, CellsOutsideEveryRingHaveNoTown)
{
    const auto world = Outdoor::SharedOutdoorWorld(424242);
    // Region cell (6, -3) is the town's own cell: distance 0, inside no ring of it; the spawn
    // square lies in the city of block (0, 0), which keeps towns 5 region cells away.
    const Outdoor::OutdoorWorld::RetailParkTown own = world->RetailParkTownAt(24, -12);
    EXPECT_FALSE(own.Found && own.CellX == 6 && own.CellZ == -3);
    EXPECT_FALSE(world->RetailParkTownAt(0, 0).Found);
}

// The park stands where the scan put it, and nowhere else around the two towns: the cell of the
// first example keeps small parcels, and (16, -10), where the terrain-cell reading put the park of
// seed 424242, carries none.
TEST(RetailParksTest, TheMallStandsOnTheParkCellOnly)
{
    struct SiteCase {
        std::uint64_t Seed;
        std::int64_t Zx, Zz;
        bool Mall;
    };
    constexpr SiteCase cases[] = {
        {77, -18, -2, false},
        {424242, 20, -4, true},
        {424242, 16, -10, false},
    };
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.Seed << " cell " << c.Zx << "," << c.Zz);
        const auto world = Outdoor::SharedOutdoorWorld(c.Seed);
        const Tiers::ZoneCellInfo zone = world->GetZone(c.Zx, c.Zz);
        const MegaSites::BlockAnswer park = MegaSites::TryGetRetailPark(*world, c.Zx, c.Zz, zone);
        EXPECT_EQ(park.Found, c.Mall);
        if (c.Mall) {
            EXPECT_EQ(park, (MegaSites::BlockAnswer{true, 2, 0, 2, 4}));
        }
        const MegaSites::Site site = MegaSites::TryGetMegaSite(*world, c.Zx, c.Zz, zone);
        EXPECT_EQ(site.Found && site.Archetype == BuildingArchetype::Mall, c.Mall);
        if (c.Mall) {
            EXPECT_EQ(site.X, park.X);
            EXPECT_EQ(site.Z, park.Z);
            EXPECT_EQ(site.W, park.W);
            EXPECT_EQ(site.D, park.D);
        }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
