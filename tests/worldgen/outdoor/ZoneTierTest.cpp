/*
 * Tests the zone tier on top of the region, city and river tiers, mostly over five seeds taken
 * from shared stacks. Fixed tables come first: tile ids, draw weights, allowed kinds and road
 * rates. The later tests scan areas of cells and check the rules that override or limit the random
 * draw, which are matching roads on shared edges, the spawn core, water, stations, bus rings,
 * parks and sparse cells. Scans that could pass without meeting their subject count it and require
 * a minimum. Digests of whole areas at the end catch changes that break no single rule.
 */
#include "worldgen/outdoor/ZoneTier.hpp"

#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/SharedOutdoorStack.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/seams/WorldScale.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Core::Determinism::SeedDerivation;
using Tiers::ZoneCellInfo;
using Tiers::ZoneKind;

// The seed used when a test needs just one stack; it is also in the list below.
constexpr std::uint64_t ZoneTierSeed = 77;
constexpr std::uint64_t Seeds[] = {0, 1, 77, 0xC0FFEE, 0xDEADBEEF};

// Tests keep the returned reference while asking for other seeds, so SharedOutdoorStack has to
// keep earlier stacks alive.
const ZoneTier& Zones(std::uint64_t seed = ZoneTierSeed)
{
    return *SharedOutdoorStack(seed).Zones;
}

// The bits of RoadEdges. North is toward smaller z and west toward smaller x, and opposite sides
// are two bits apart.
constexpr std::uint8_t North = 1, East = 2, South = 4, West = 8;

TEST(ZoneTierTest, TileSetAndDrawWeights)
{
    const auto tiles = ZoneTier::BuildTileSet();
    // A tile id is kind * 16 + road nibble. Water has the single id 0 and the other ten kinds have
    // sixteen tiles each: 1 + 10 * 16 = 161. The fallback 16 is kind 1 without roads.
    EXPECT_EQ(tiles->Count(), 161);
    EXPECT_EQ(tiles->FallbackId(), 16);
    EXPECT_EQ(tiles->IndexOf(0), 0);
    // Nature: base 12 times profile 60, 10, 6, 1, 1; Park's 3 * 4 = 12; nothing below 1.
    EXPECT_EQ(ZoneTier::TileWeight(ZoneKind::Nature, 0), 720);
    // The profile goes by the number of roads, and two roads take the factor 6: 12 * 6 = 72.
    EXPECT_EQ(ZoneTier::TileWeight(ZoneKind::Nature, North | East), 72);
    EXPECT_EQ(ZoneTier::TileWeight(ZoneKind::Park, 15), 12);
    EXPECT_EQ(ZoneTier::TileWeight(ZoneKind::TransportHub, 0), 2);
    // A side's label is 2 where the road bit is set.
    const auto& commercialNE = tiles->Tiles()[static_cast<std::size_t>(tiles->IndexOf(6 * 16 + 3))];
    // Id 6 * 16 + 3 has nibble 3, which is north and east, so those two sides get label 2 and the
    // others 1.
    EXPECT_EQ(commercialNE.North, 2);
    EXPECT_EQ(commercialNE.East, 2);
    EXPECT_EQ(commercialNE.South, 1);
    EXPECT_EQ(commercialNE.West, 1);

    struct Weight {
        ZoneKind Kind;
        std::int32_t Value;
    };
    // A kind's weight is the sum over its tiles. Nature has one tile without roads, four with one,
    // six with two, four with three and one with four: 12 * (60 + 40 + 36 + 4 + 1) = 1692.
    const Weight weights[] = {
        {ZoneKind::Water, 1},
        {ZoneKind::Nature, 1692},
        {ZoneKind::Park, 594},
        {ZoneKind::Farmland, 2028},
        {ZoneKind::SuburbanResidential, 2796},
        {ZoneKind::HighDensityResidential, 4356},
        {ZoneKind::Commercial, 4356},
        {ZoneKind::Industrial, 2660},
        {ZoneKind::Civic, 726},
        {ZoneKind::TransportHub, 363},
        {ZoneKind::Ruins, 1820},
    };
    for (const Weight& w : weights)
        EXPECT_EQ(ZoneTier::KindWeight(w.Kind), w.Value) << Tiers::ToString(w.Kind);

    const ZoneTier& zones = Zones();
    // The weights stand in the order of the allowed kinds: the two of 4356, then civic, park and
    // transport hub. Begin and end come from two calls, so both must view the same storage.
    EXPECT_EQ(std::vector<std::int32_t>(zones.KindWeights(RegionKind::CityCore).begin(),
                                        zones.KindWeights(RegionKind::CityCore).end()),
              (std::vector<std::int32_t>{4356, 4356, 726, 594, 363}));
    EXPECT_EQ(ZoneTier::AllowedKinds(RegionKind::Wasteland)[0], ZoneKind::Ruins);
    // A water region never draws a road, while a city core draws one for 750 edges in 1000.
    EXPECT_EQ(ZoneTier::RoadPermille(RegionKind::Water), 0);
    EXPECT_EQ(ZoneTier::RoadPermille(RegionKind::CityCore), 750);
}

TEST(ZoneTierTest, RecordTextAndKinds)
{
    EXPECT_EQ(static_cast<int>(ZoneKind::TransportHub), 9);
    EXPECT_EQ(Tiers::ToString(ZoneKind::HighDensityResidential), "HighDensityResidential");
    // This seed is above the largest signed 64-bit value, so printing it as signed would give a
    // negative number.
    const ZoneCellInfo info{ZoneKind::Commercial, 12345678901234567890ull, 9, 20, 40};
    EXPECT_EQ(info.ToString(), "ZoneCellInfo { Kind = Commercial, Seed = 12345678901234567890, RoadEdges = 9, "
                               "DangerPermille = 20, Density = 40 }");
    ZoneCellInfo other = info;
    EXPECT_EQ(other, info);
    // Changing the last field alone shows that equality looks at the whole record.
    other.Density = 41;
    EXPECT_NE(other, info);
}

TEST(ZoneTierTest, BusLoopCount)
{
    // Indexed directly by the loop count, so entries 0 and 1 stay unused. The two asserts keep n
    // inside the vector.
    std::vector<int> seen(5, 0);
    for (std::uint64_t s = 0; s < 300; ++s) {
        const std::int32_t n = Seams::BusLoops::LoopCount(s);
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 4);
        // The remainder 0, 1 or 2 becomes 2, 3 or 4 loops.
        EXPECT_EQ(n, static_cast<std::int32_t>(SeedDerivation::Mix(s, 0xC60001) % 3) + 2);
        ++seen[static_cast<std::size_t>(n)];
    }
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
    EXPECT_GT(seen[4], 0);
}

// Every pair of neighbouring cells over 64 x 64 cells agrees on the road of their shared edge;
// the squares cross window borders and negative coordinates, and one lies far from the origin.
TEST(ZoneTierTest, NeighboursAgreeOnTheirSharedEdge)
{
    struct Square {
        std::int64_t X, Z;
    };
    // The second corner is not a multiple of 16, so window borders fall inside the square and not
    // along its edge.
    const Square squares[] = {{-40, -24}, {-1000000007, 2000000011}};
    for (const Square& sq : squares) {
        // Summed over all five seeds, because a single seed may have open sea here. A road inside
        // the square is counted from both of its cells.
        std::int64_t roads = 0; // the square is not all open sea for every seed
        for (std::uint64_t seed : Seeds) {
            const ZoneTier& zones = Zones(seed);
            for (std::int64_t z = sq.Z; z < sq.Z + 64; ++z)
                for (std::int64_t x = sq.X; x < sq.X + 64; ++x) {
                    const std::uint8_t here = zones.GetZone(x, z).RoadEdges;
                    // At the last column this reads one cell beyond the square, so the outer edges
                    // are checked too.
                    const std::uint8_t east = zones.GetZone(x + 1, z).RoadEdges;
                    const std::uint8_t south = zones.GetZone(x, z + 1).RoadEdges;
                    // Both sides are reduced to true or false first, since the same road is bit 2
                    // in one cell and bit 8 in the other.
                    ASSERT_EQ((here & East) != 0, (east & West) != 0) << seed << ": " << x << "," << z << " east";
                    ASSERT_EQ((here & South) != 0, (south & North) != 0) << seed << ": " << x << "," << z << " south";
                    roads += std::popcount(here);
                }
        }
        EXPECT_GT(roads, 1000) << sq.X << "," << sq.Z;
    }
}

// The edge function is the same from both sides of a window border: a cell on the outer ring of
// its window carries exactly the roads of its edges.
TEST(ZoneTierTest, OuterRingCellsFollowTheirEdges)
{
    const ZoneTier& zones = Zones();
    for (std::int64_t z = -32; z < 32; ++z)
        for (std::int64_t x = -32; x < 32; ++x) {
            // The mask gives the local position for negative cells as well: -1 & 15 is 15 and -16
            // & 15 is 0.
            const bool ring = (x & 15) == 0 || (x & 15) == 15 || (z & 15) == 0 || (z & 15) == 15;
            if (ring) {
                // EdgeNibble depends on the edges alone, so two windows solved apart still fit
                // together at their border. Inner cells are left out because the test claims
                // nothing about them.
                EXPECT_EQ(zones.GetZone(x, z).RoadEdges, zones.EdgeNibble(x, z)) << x << "," << z;
            }
        }
}

TEST(ZoneTierTest, SpawnCells)
{
    for (std::uint64_t seed : Seeds) {
        const ZoneTier& zones = Zones(seed);
        const ZoneCellInfo origin = zones.GetZone(0, 0);
        // These two edges lead from the origin to (0, -1) and (-1, 0), inside the spawn core. The
        // mask ignores the other two sides, which may or may not have roads.
        EXPECT_EQ(origin.RoadEdges & (North | West), North | West) << seed;
        for (auto [zx, zz] : {std::pair{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
            EXPECT_TRUE(ZoneTier::IsSpawnCore(zx, zz));
            const ZoneKind kind = zones.GetZone(zx, zz).Kind;
            EXPECT_TRUE(kind == ZoneKind::HighDensityResidential || kind == ZoneKind::Commercial ||
                        kind == ZoneKind::Civic)
                << seed << ": " << zx << "," << zz << " is " << Tiers::ToString(kind);
        }
    }
    // The core is the 2 x 2 block from -1 to 0 on both axes, so 1 and -2 are the first coordinates
    // outside it.
    EXPECT_FALSE(ZoneTier::IsSpawnCore(1, 0));
    EXPECT_FALSE(ZoneTier::IsSpawnCore(0, -2));
}

TEST(ZoneTierTest, WaterRegionCellsAreWaterWithoutRoads)
{
    std::int64_t water = 0;
    for (std::uint64_t seed : Seeds) {
        const OutdoorStack& s = SharedOutdoorStack(seed);
        // A step of 3 shares no factor with 4 or 16, so the samples fall on all positions within a
        // region cell and a window while visiting about a ninth of the cells.
        for (std::int64_t z = -256; z < 256; z += 3)
            for (std::int64_t x = -256; x < 256; x += 3) {
                // A region cell spans 4 x 4 zone cells, and the shift rounds down, so zone -1
                // belongs to region -1. Station cells are skipped because they are transport hubs
                // whatever the region.
                if (s.Regions->GetCell(x >> 2, z >> 2).Kind != RegionKind::Water || s.Zones->IsStationCell(x, z))
                    continue;
                ++water;
                const ZoneCellInfo info = s.Zones->GetZone(x, z);
                ASSERT_EQ(info.Kind, ZoneKind::Water) << seed << ": " << x << "," << z;
                ASSERT_EQ(info.RoadEdges, 0) << seed << ": " << x << "," << z;
                EXPECT_EQ(info.Density, 0);
            }
    }
    // Without this the test would pass even if the scan met no water at all.
    EXPECT_GT(water, 100);
}

// A station covers three cells in a row (along z in blocks with an even x + z, along x in the
// others), all transport hubs; only the site's own cell has density 40.
TEST(ZoneTierTest, StationCells)
{
    int stations = 0;
    for (std::uint64_t seed : Seeds) {
        const OutdoorStack& s = SharedOutdoorStack(seed);
        for (std::int64_t bz = -3; bz <= 3; ++bz)
            for (std::int64_t bx = -3; bx <= 3; ++bx)
                for (const StationSite& site : s.Cities->GetStations(bx, bz)) {
                    ++stations;
                    // Testing the low bit works for negative sums, where % 2 would give -1 for odd
                    // ones.
                    const bool even = ((bx + bz) & 1) == 0;
                    const ZoneCellInfo centre = s.Zones->GetZone(site.ZoneX, site.ZoneZ);
                    EXPECT_EQ(centre.Kind, ZoneKind::TransportHub);
                    EXPECT_EQ(centre.Density, 40);
                    for (std::int64_t k : {-1, 1}) {
                        // For a site at (10, 20) the side cells are (10, 19) and (10, 21) in an
                        // even block, and (9, 20) and (11, 20) in an odd one.
                        const std::int64_t zx = even ? site.ZoneX : site.ZoneX + k;
                        const std::int64_t zz = even ? site.ZoneZ + k : site.ZoneZ;
                        EXPECT_TRUE(s.Zones->IsStationCell(zx, zz));
                        const ZoneCellInfo side = s.Zones->GetZone(zx, zz);
                        EXPECT_EQ(side.Kind, ZoneKind::TransportHub) << seed << ": " << zx << "," << zz;
                        // The row can cross into another region, so each side cell takes its
                        // density from its own region and not from that of the site.
                        const RegionKind rk = s.Regions->GetCell(zx >> 2, zz >> 2).Kind;
                        EXPECT_EQ(side.Density, s.Zones->Density(rk, zx, zz)) << seed << ": " << zx << "," << zz;
                    }
                    // The edge facing the city carries the access road.
                    const auto& d = CityGrid::HubDirections[static_cast<std::size_t>(site.Dir)];
                    // The direction points from the city to the station, so the city lies the
                    // opposite way: with d = (0, 1) the station is south of it and the road leaves
                    // north. The z part is tested first and decides when it is not zero.
                    const std::uint8_t facing = d[1] > 0 ? North : d[1] < 0 ? South : d[0] > 0 ? West : East;
                    EXPECT_NE(centre.RoadEdges & facing, 0) << seed << ": site " << site.ToString();
                }
    }
    // Some blocks have no station, so the total over 245 blocks is checked to keep the loops from
    // passing empty.
    EXPECT_GE(stations, 5);
}

// Every city lays its rings at Chebyshev radius 2, 4, ... twice its loop count around its centre
// cell; the cells of a ring are forced, and the edges between two cells of one ring carry a road.
TEST(ZoneTierTest, BusRings)
{
    for (std::uint64_t seed : Seeds) {
        const OutdoorStack& s = SharedOutdoorStack(seed);
        const CityInfo& city = s.Cities->GetCity(0, 0);
        // At most four loops means an outer radius of 8, so the scan to 10 also covers cells
        // beyond the last ring.
        const std::int32_t loops = Seams::BusLoops::LoopCount(city.Seed);
        for (std::int64_t z = -10; z <= 10; ++z)
            for (std::int64_t x = -10; x <= 10; ++x) {
                // The larger of the two distances, which makes a ring square: (3, -4) and (4, 4)
                // both lie at radius 4.
                const std::int64_t d = std::max(std::abs(x), std::abs(z));
                // With two loops the radii are 2 and 4; radius 6 gives 6 / 2 = 3, which is more
                // than 2, and so is no ring.
                const bool ring = d >= 2 && d % 2 == 0 && d / 2 <= loops;
                // Nothing is asserted about rings where they would run over a water region.
                if (s.Regions->GetCell(x >> 2, z >> 2).Kind == RegionKind::Water)
                    continue;
                if (ring) {
                    EXPECT_EQ(s.Zones->BusRingRadiusAt(x, z), d) << seed << ": " << x << "," << z;
                    EXPECT_TRUE(s.Zones->IsBusRingCell(x, z));
                }
                // The cell to the north must lie on the same ring. From (2, 1) to (2, 0) the
                // radius stays 2, but from (0, 2) to (0, 1) it falls to 1, and that edge cuts
                // across the ring.
                const std::int64_t dn = std::max(std::abs(x), std::abs(z - 1));
                if (ring && dn == d && s.Regions->GetCell(x >> 2, (z - 1) >> 2).Kind != RegionKind::Water) {
                    // The argument true selects the north edge of the cell, matching the z - 1
                    // neighbour and the North bit below.
                    EXPECT_TRUE(s.Zones->IsBusRingEdge(x, z, true));
                    EXPECT_NE(s.Zones->GetZone(x, z).RoadEdges & North, 0) << seed << ": " << x << "," << z;
                }
            }
        // Odd radii lie between the rings, and -1 reports that a cell is on none.
        EXPECT_EQ(s.Zones->BusRingRadiusAt(1, 0), -1);
        EXPECT_EQ(s.Zones->BusRingRadiusAt(3, -3), -1);
    }
}

TEST(ZoneTierTest, CellSeedsDensityAndSurface)
{
    const ZoneTier& zones = Zones();
    const ZoneTier& other = Zones(ZoneTierSeed + 1);
    for (std::int64_t z = -20; z < 20; ++z)
        for (std::int64_t x = -20; x < 20; ++x) {
            const ZoneCellInfo info = zones.GetZone(x, z);
            // The cell seed depends on the world seed and the position alone, not on the kind or
            // roads that were solved for the cell.
            EXPECT_EQ(info.Seed, SeedDerivation::Derive(ZoneTierSeed, 3, x, z, 0xC30004));
            EXPECT_NE(info.Seed, other.GetZone(x, z).Seed);
            // Roads go in the high byte and the kind in the low one. Commercial is 6, so with
            // edges 9 it gives 9 * 256 + 6 = 2310.
            EXPECT_EQ(zones.GetZoneSurface(x, z),
                      static_cast<std::uint16_t>(info.RoadEdges << 8 | static_cast<int>(info.Kind)));
            // The same pair as a tile id, here 6 * 16 + 9 = 105.
            EXPECT_EQ(zones.GetTile(x, z), static_cast<int>(info.Kind) * 16 + info.RoadEdges);
            const RegionCellInfo region = zones.Regions().GetCell(x >> 2, z >> 2);
            // Danger is copied from the region, so the 16 zone cells of one region cell share it.
            EXPECT_EQ(info.DangerPermille, static_cast<std::int16_t>(region.Danger));
            // The centre cell of a station has the fixed density 40 and would not match its
            // region, so hubs are left to the station test.
            if (info.Kind != ZoneKind::TransportHub) {
                EXPECT_EQ(info.Density, zones.Density(region.Kind, x, z));
            }
        }

    // Densities by region kind, with their hash ranges.
    const std::uint64_t h = OutdoorHash::Hash(ZoneTierSeed, 0xC30005, 5, -7);
    struct Case {
        RegionKind Kind;
        std::uint64_t Value;
    };
    const Case cases[] = {
        {RegionKind::Water, 0},
        {RegionKind::Wilderness, 4},
        {RegionKind::Farmland, 12},
        {RegionKind::Suburb, 40 + h % 30},
        {RegionKind::IndustrialBelt, 90 + h % 40},
        {RegionKind::City, 120 + h % 71},
        {RegionKind::CityCore, 200 + h % 56},
        {RegionKind::Wasteland, 60 + h % 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zones.Density(c.Kind, 5, -7), c.Value) << ToString(c.Kind);
}

TEST(ZoneTierTest, ParkClustersAndSparseCells)
{
    const ZoneTier& zones = Zones();
    int anchors = 0, sparse = 0;
    for (std::int64_t z = -200; z < 200; ++z)
        for (std::int64_t x = -200; x < 200; ++x) {
            if (zones.IsParkAnchor(x, z)) {
                ++anchors;
                EXPECT_TRUE(zones.IsParkCluster(x, z));
                // The shape is a set of two bits and is never empty. Bit 1 spreads the park to the
                // cell in the east, so shapes 1 and 3 do that and shape 2 does not.
                const std::int32_t shape = zones.ParkShape(x, z);
                ASSERT_GE(shape, 1);
                ASSERT_LE(shape, 3);
                // The neighbour can lie in another region: x = 3 is in region 0 and x + 1 = 4 in
                // region 1. The park is expected there only in a city or city core, and not on a
                // spawn cell.
                const RegionKind eastKind = zones.Regions().GetCell((x + 1) >> 2, z >> 2).Kind;
                if ((shape & 1) != 0 && (eastKind == RegionKind::City || eastKind == RegionKind::CityCore) &&
                    !ZoneTier::IsSpawnCore(x + 1, z)) {
                    EXPECT_TRUE(zones.IsParkCluster(x + 1, z)) << x << "," << z;
                }
            }
            if (zones.IsSparseCell(x, z)) {
                ++sparse;
                const RegionKind rk = zones.Regions().GetCell(x >> 2, z >> 2).Kind;
                EXPECT_TRUE(rk == RegionKind::Suburb || rk == RegionKind::City);
                // The cell to the east of a sparse cell must not be on a bus ring.
                EXPECT_FALSE(zones.IsBusRingCell(x + 1, z));
            }
        }
    EXPECT_GT(anchors, 0);
    EXPECT_GT(sparse, 0);
}

TEST(ZoneTierTest, DifferentSeedsDifferAndGoldenDigests)
{
    const auto digest = [](const ZoneTier& zones, std::int64_t x0, std::int64_t z0) {
        // Each cell adds its kind byte and then its road byte, row by row. Splitting by shifts
        // fixes the byte order, so the digest does not depend on the machine.
        std::vector<std::uint8_t> bytes;
        for (std::int64_t z = z0; z < z0 + 32; ++z)
            for (std::int64_t x = x0; x < x0 + 32; ++x) {
                const std::uint16_t s = zones.GetZoneSurface(x, z);
                bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(s >> 8));
            }
        return Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0);
    };
    EXPECT_NE(digest(Zones(1), -16, -16), digest(Zones(2), -16, -16));
    struct Golden {
        std::uint64_t Seed;
        std::int64_t X, Z;
        std::uint64_t Digest;
    };
    // The first two areas cover four whole windows around the origin. The third starts in the
    // middle of a window, as -9000 is local 8 of window -563, and so touches three rows of
    // windows.
    const Golden golden[] = {
        {77, -16, -16, 0x09ce2606185bee94ull},
        {0xC0FFEE, -16, -16, 0xd3fe2cb2d937e535ull},
        {0xC0FFEE, 4000, -9000, 0x0f7d529568408e36ull},
    };
    for (const Golden& g : golden) {
        const std::uint64_t got = digest(Zones(g.Seed), g.X, g.Z);
        // The computed digest goes into the message in hex, ready to compare with the table.
        EXPECT_EQ(got, g.Digest) << g.Seed << " at " << g.X << "," << g.Z << ": 0x" << std::hex << got;
    }
}

TEST(ZoneTierTest, NullParentsAreRefused)
{
    const OutdoorStack& s = SharedOutdoorStack(ZoneTierSeed);
    // One parent is null at a time while the others are valid, so each of the three checks has to
    // work without help from the others.
    EXPECT_THROW(ZoneTier(ZoneTierSeed, nullptr, s.Cities, s.Rivers).Seed(), Core::ArgumentNullError);
    EXPECT_THROW(ZoneTier(ZoneTierSeed, s.Regions, nullptr, s.Rivers).Seed(), Core::ArgumentNullError);
    EXPECT_THROW(ZoneTier(ZoneTierSeed, s.Regions, s.Cities, nullptr).Seed(), Core::ArgumentNullError);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
