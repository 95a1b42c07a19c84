/*
 * Checks how stations, cities, towns and clusters are laid out on the block grid, mostly against
 * the terrain of the same seed. The scales nest by shifts: a block is 8192 units wide, a terrain
 * cell 4096, a town cell 1024 and a zone cell 256, so the tests move between them with >> and rely
 * on it rounding down for negative coordinates. The first tests pin pure arithmetic and text
 * forms. The later ones scan areas around the origin, recompute from clusters and terrain which
 * cities, towns and stations should exist, and compare. Counters at the end of the scans make sure
 * that the interesting cases really occurred.
 */
#include "worldgen/outdoor/CityGrid.hpp"

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/SharedOutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Core::Determinism::SeedDerivation;
using TestFixtures::ExpectError;

// Grid and terrain must come from the same seed, because the tests look up the very terrain on
// which the cities and towns were placed.
constexpr std::uint64_t CityGridSeed = 77;

// Only a reference is handed out, so the shared stack has to stay alive for as long as a test uses
// the grid.
const CityGrid& SharedGrid()
{
    return *SharedOutdoorStack(CityGridSeed).Cities;
}
const TerrainTier& Terrain()
{
    return *SharedOutdoorStack(CityGridSeed).Terrain;
}

// Peak is left out on purpose: it bars a city, but the town, village and station checks below ask
// only about water and lakes.
bool IsWet(TerrainKind kind)
{
    return kind == TerrainKind::Water || kind == TerrainKind::Lake;
}

TEST(CityGridTest, StationIdsRoundTripAtThe13BitEdges)
{
    // The inputs are 64-bit block coordinates and the expected ones 32-bit, because an id keeps
    // just 13 bits per axis and decodes to the wrapped value.
    struct Case {
        std::int64_t Bx, Bz;
        std::int32_t Slot;
        std::int32_t WantBx, WantBz;
    };
    // Coordinates from -4096 to 4095 come back unchanged and others wrap by 8192: 4096 becomes
    // -4096, -4097 becomes 4095 and 8191 becomes -1.
    const Case cases[] = {
        {-5, 7, 6, -5, 7},      {0, 0, 0, 0, 0},        {4095, -4096, 7, 4095, -4096}, {-4096, 4095, 1, -4096, 4095},
        {4096, 0, 0, -4096, 0}, {0, 4096, 2, 0, -4096}, {-4097, 8191, 3, 4095, -1},    {8192, -8192, 5, 0, 0},
        {-1, -1, 7, -1, -1},
    };
    for (const Case& c : cases) {
        const std::int32_t id = CityGrid::EncodeId(c.Bx, c.Bz, c.Slot);
        // Two 13-bit coordinates and a 3-bit slot fill 29 bits, so an id is never negative and
        // stays below 1 << 29, even for negative blocks.
        EXPECT_GE(id, 0) << c.Bx << "," << c.Bz;
        EXPECT_LT(id, 1 << 29);
        EXPECT_EQ(CityGrid::DecodeId(id), (CityGrid::StationId{c.WantBx, c.WantBz, c.Slot})) << c.Bx << "," << c.Bz;
    }
    // The bit layout: x in bits 16-28, z in bits 3-15, slot in 0-2.
    EXPECT_EQ(CityGrid::EncodeId(-1, -1, 7), 0x1FFFFFFF);
    EXPECT_EQ(CityGrid::EncodeId(1, 2, 3), (1 << 16) | (2 << 3) | 3);
    // The low 13 bits of the smallest int64 are all 0 and those of the largest are all 1, so x
    // adds nothing and z gives 0x1FFF << 3 = 0xFFF8.
    EXPECT_EQ(CityGrid::EncodeId(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0),
              0xFFF8);
}

// A slot above 7 would spill into the z bits and name another block's station, so EncodeId throws
// instead of masking. Both neighbours of the valid range are tried, along with a value that would
// land in the x bits.
TEST(CityGridTest, SlotsOutsideThreeBitsAreRefused)
{
    for (std::int32_t slot : {-1, 8, 1 << 20})
        ExpectError<Core::ArgumentOutOfRangeError>([&] { CityGrid::EncodeId(0, 0, slot); },
                                                   "Station slot must be in [0, 7].", "slot");
}

TEST(CityGridTest, SignExtendAndChebyshev)
{
    // Bit 12 is the sign: values from 4096 up have 8192 subtracted, so 6000 becomes 6000 - 8192 =
    // -2192.
    const std::pair<std::int32_t, std::int32_t> extend[] = {
        {0, 0}, {4095, 4095}, {4096, -4096}, {8191, -1}, {6000, -2192}};
    for (auto [v, want] : extend)
        EXPECT_EQ(CityGrid::SignExtend13(v), want) << v;
    EXPECT_EQ(CityGrid::Chebyshev(3, -7), 7);
    EXPECT_EQ(CityGrid::Chebyshev(-9, 2), 9);
    // The magnitude of the smallest int64 does not fit in an int64, so the distance has to
    // saturate at the largest value instead of overflowing.
    EXPECT_EQ(CityGrid::Chebyshev(std::numeric_limits<std::int64_t>::min(), 0),
              std::numeric_limits<std::int64_t>::max());
}

// The records print their fields in their documented order, booleans as True and False.
TEST(CityGridTest, RecordForms)
{
    // The extreme seed shows that it prints as unsigned. The station's id is just 5 << 16, while
    // encoding block (5, 3) with direction 6 would give 327710, so the text has to come from the
    // stored fields.
    const std::pair<std::string, std::string> cases[] = {
        {CityInfo{-3, 4, true, -20000, 35000, std::numeric_limits<std::uint64_t>::max()}.ToString(),
         "CityInfo { BlockX = -3, BlockZ = 4, Exists = True, CenterX = -20000, CenterZ = 35000, "
         "Seed = 18446744073709551615 }"},
        {TownInfo{false, -7, 12}.ToString(), "TownInfo { Exists = False, CellX = -7, CellZ = 12 }"},
        {StationSite{327680, 5, 3, 6, 170, -20}.ToString(),
         "StationSite { Id = 327680, BlockX = 5, BlockZ = 3, Dir = 6, ZoneX = 170, ZoneZ = -20 }"},
        {ClusterInfo{1, -1, 19, -13, 20, -13, 0, 0, 0, 0, 2}.ToString(),
         "ClusterInfo { Cx = 1, Cz = -1, AnchorBx = 19, AnchorBz = -13, M1Bx = 20, M1Bz = -13, M2Bx = 0, M2Bz = 0, "
         "M3Bx = 0, M3Bz = 0, MemberCount = 2 }"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(text, want);
}

// The cluster at the origin has the same layout for each seed tried: anchor (0, 0) with members
// (1, 0), (0, 1) and the diagonal (1, 1). Its origin city exists whatever the terrain is, while
// the other three still depend on the ground under their centres.
TEST(CityGridTest, SpawnClusterAndOriginCity)
{
    for (std::uint64_t seed : {0ull, 77ull, 0xDEADBEEFull}) {
        const OutdoorStack& s = SharedOutdoorStack(seed);
        const ClusterInfo& c = s.Cities->GetCluster(0, 0);
        EXPECT_EQ(c, (ClusterInfo{0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 4}));
        const CityInfo& origin = s.Cities->GetCity(0, 0);
        EXPECT_TRUE(origin.Exists);
        // The origin city sits exactly on the corner of its block, unlike its neighbours, whose
        // centres are checked below to lie near the block's middle.
        EXPECT_EQ(origin.CenterX, 0);
        EXPECT_EQ(origin.CenterZ, 0);
        EXPECT_TRUE(s.Cities->IsClusterAnchor(0, 0));
        for (auto [bx, bz] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
            const CityInfo& city = s.Cities->GetCity(bx, bz);
            // City centres are in world units, so a shift by 12 gives the terrain cell of 4096
            // units that holds the centre.
            const TerrainKind kind = s.Terrain->GetCell(city.CenterX >> 12, city.CenterZ >> 12).Kind;
            EXPECT_EQ(city.Exists,
                      kind != TerrainKind::Water && kind != TerrainKind::Peak && kind != TerrainKind::Lake);
            // The centre stays within 1024 units of the block's middle. For block (1, 0) the
            // middle is 12288, so CenterX lies in 11264 to 13311.
            EXPECT_GE(city.CenterX, 8192 * bx + 3072);
            EXPECT_LT(city.CenterX, 8192 * bx + 5120);
        }
    }
}

// Outside the origin, a cluster is an anchor block with one to three neighbours that share a side
// with it. The anchor keeps its distance from the edges of the 16 x 16 block square, so that a
// member's block shifted right by 4 still finds its own cluster, which the city test depends on.
TEST(CityGridTest, ClustersKeepTheirMembersNextToTheAnchor)
{
    std::set<std::int32_t> counts;
    for (std::int64_t cz = -6; cz <= 6; ++cz)
        for (std::int64_t cx = -6; cx <= 6; ++cx) {
            // The origin cluster has a fixed layout with a diagonal member and an anchor in its
            // corner, so the rules below do not apply to it.
            if (cx == 0 && cz == 0)
                continue;
            const ClusterInfo& c = SharedGrid().GetCluster(cx, cz);
            counts.insert(c.MemberCount);
            ASSERT_GE(c.MemberCount, 2);
            ASSERT_LE(c.MemberCount, 4);
            // Offsets of 3 to 13 in x and 3 to 12 in z leave room for a neighbour on either side:
            // members end up at offsets 2 to 14, inside the 0 to 15 of the cluster.
            EXPECT_GE(c.AnchorBx, 16 * cx + 3);
            EXPECT_LE(c.AnchorBx, 16 * cx + 13);
            EXPECT_GE(c.AnchorBz, 16 * cz + 3);
            EXPECT_LE(c.AnchorBz, 16 * cz + 12);
            // The anchor's parity follows that of the cluster, so clusters side by side have
            // anchors of opposite parity. The station direction is chosen from the same block
            // parity. Masking with 1 also works for negative sums.
            EXPECT_EQ((c.AnchorBx + c.AnchorBz) & 1, (cx + cz) & 1);
            const std::int64_t members[3][2] = {{c.M1Bx, c.M1Bz}, {c.M2Bx, c.M2Bz}, {c.M3Bx, c.M3Bz}};
            // The set starts with the anchor, so its final size equals MemberCount only if no
            // member repeats another or the anchor.
            std::set<std::pair<std::int64_t, std::int64_t>> distinct{{c.AnchorBx, c.AnchorBz}};
            for (std::int32_t i = 0; i < 3; ++i) {
                // MemberCount includes the anchor, so a count of 3 fills M1 and M2 and leaves M3
                // at zero. Those zeros are padding and do not name block (0, 0).
                if (i < c.MemberCount - 1) {
                    EXPECT_EQ(CityGrid::Chebyshev(members[i][0] - c.AnchorBx, members[i][1] - c.AnchorBz), 1);
                    EXPECT_TRUE(members[i][0] == c.AnchorBx || members[i][1] == c.AnchorBz) << "axis neighbour";
                    EXPECT_TRUE(c.IsMember(members[i][0], members[i][1]));
                    distinct.insert({members[i][0], members[i][1]});
                } else {
                    EXPECT_EQ(members[i][0], 0);
                    EXPECT_EQ(members[i][1], 0);
                }
            }
            EXPECT_EQ(distinct.size(), static_cast<std::size_t>(c.MemberCount));
            EXPECT_FALSE(c.IsMember(c.AnchorBx + 2, c.AnchorBz));
        }
    // The 168 clusters scanned must show each allowed size, otherwise a generator stuck on one
    // size would pass the range checks.
    EXPECT_EQ(counts, (std::set<std::int32_t>{2, 3, 4}));
}

// A city stands exactly where its block is a cluster member and its centre is not on water, a lake
// or a peak. The info is filled in for blocks without a city too, so coordinates and seed are
// checked before existence.
TEST(CityGridTest, CitiesStandOnlyOnClusterMembersOnLand)
{
    int cities = 0;
    for (std::int64_t bz = -40; bz < 40; ++bz)
        for (std::int64_t bx = -40; bx < 40; ++bx) {
            const CityInfo& city = SharedGrid().GetCity(bx, bz);
            EXPECT_EQ(city.BlockX, bx);
            EXPECT_EQ(city.BlockZ, bz);
            // The mask on bz matters for negative values: without it the sign bits would overwrite
            // the half that holds bx. Block (1, -1) gives 0x1FFFFFFFF, whereas the unmasked form
            // would be all ones for any bx.
            const std::uint64_t key =
                (static_cast<std::uint64_t>(bx) << 32) | (static_cast<std::uint64_t>(bz) & 0xFFFFFFFF);
            EXPECT_EQ(city.Seed, SeedDerivation::Derive(CityGridSeed, "city", key));
            // The origin city exists regardless of terrain, so it would break the rule checked
            // next.
            if (bx == 0 && bz == 0)
                continue;
            // The shift rounds down, so block -1 belongs to cluster -1 and not to cluster 0.
            const bool member = SharedGrid().GetCluster(bx >> 4, bz >> 4).IsMember(bx, bz);
            const TerrainKind kind = Terrain().GetCell(city.CenterX >> 12, city.CenterZ >> 12).Kind;
            EXPECT_EQ(city.Exists,
                      member && kind != TerrainKind::Water && kind != TerrainKind::Peak && kind != TerrainKind::Lake);
            if (!member) {
                EXPECT_FALSE(city.Exists) << bx << "," << bz;
            }
            cities += city.Exists;
        }
    // A grid without any city would satisfy most of the checks above, so a minimum number is
    // required.
    EXPECT_GT(cities, 20);
}

// Each terrain cell holds at most one town, and its position is given in cells of 1024 units, four
// to a terrain cell. Wet terrain cells hold none, and the town's own cell has to pass IsDryCentre
// as well.
TEST(CityGridTest, TownsStayOnDryLandAwayFromCities)
{
    int towns = 0;
    for (std::int64_t tz = -48; tz < 48; ++tz)
        for (std::int64_t tx = -48; tx < 48; ++tx) {
            const TownInfo& town = SharedGrid().GetTown(tx, tz);
            if (IsWet(Terrain().GetCell(tx, tz).Kind)) {
                EXPECT_FALSE(town.Exists);
            }
            if (!town.Exists)
                continue;
            ++towns;
            // A town must lie inside the terrain cell that was asked, otherwise a lookup by
            // position would miss it.
            EXPECT_EQ(town.CellX >> 2, tx);
            EXPECT_EQ(town.CellZ >> 2, tz);
            EXPECT_TRUE(SharedGrid().IsDryCentre(town.CellX, town.CellZ));
            // A block is 8 town cells wide, so the 3 x 3 blocks around the town are enough: a city
            // centre two blocks away, lying in its own block, is at least 9 cells off, beyond the
            // limit of 5.
            for (std::int64_t bz = (town.CellZ >> 3) - 1; bz <= (town.CellZ >> 3) + 1; ++bz)
                for (std::int64_t bx = (town.CellX >> 3) - 1; bx <= (town.CellX >> 3) + 1; ++bx) {
                    const CityInfo& city = SharedGrid().GetCity(bx, bz);
                    if (city.Exists) {
                        EXPECT_GE(
                            CityGrid::Chebyshev(town.CellX - (city.CenterX >> 10), town.CellZ - (city.CenterZ >> 10)),
                            5);
                    }
                }
            // The nearest town owns ring 0 of its own cell.
            EXPECT_EQ(SharedGrid().TownOwningRing(town.CellX, town.CellZ, 0, 0), town);
        }
    EXPECT_GT(towns, 100);
}

// TownOwningRing looks for a town whose distance from the cell lies between two limits. The probe
// sits at offset (2, -3) from a known town, a Chebyshev distance of 3, so at least one candidate
// exists.
TEST(CityGridTest, TownOwningRingHonoursTheRingLimits)
{
    int checked = 0;
    for (std::int64_t tz = -20; tz < 20 && checked < 20; ++tz)
        for (std::int64_t tx = -20; tx < 20 && checked < 20; ++tx) {
            const TownInfo& town = SharedGrid().GetTown(tx, tz);
            if (!town.Exists)
                continue;
            const std::int64_t rx = town.CellX + 2, rz = town.CellZ - 3;
            // The owner may be another town that also fits, so only its distance is checked and
            // not its identity.
            const TownInfo owner = SharedGrid().TownOwningRing(rx, rz, 2, 3);
            ASSERT_TRUE(owner.Exists);
            const std::int64_t d = CityGrid::Chebyshev(rx - owner.CellX, rz - owner.CellZ);
            EXPECT_GE(d, 2);
            EXPECT_LE(d, 3);
            // With the lower limit above the upper one no distance can qualify, and the answer is
            // a town that does not exist.
            const TownInfo none = SharedGrid().TownOwningRing(rx, rz, 4, 3);
            EXPECT_FALSE(none.Exists);
            ++checked;
        }
    EXPECT_EQ(checked, 20);
}

// Big-town and village-anchor answers depend on the cell alone and are counted for 10000 cells,
// whether or not a town stands there.
TEST(CityGridTest, BigTownsAndVillageAnchors)
{
    int big = 0, anchors = 0, total = 0;
    for (std::int64_t z = -50; z < 50; ++z)
        for (std::int64_t x = -50; x < 50; ++x) {
            EXPECT_EQ(SharedGrid().TownSeed(x, z),
                      SeedDerivation::Derive(CityGridSeed, "town",
                                             (static_cast<std::uint64_t>(x) << 32) |
                                                 (static_cast<std::uint64_t>(z) & 0xFFFFFFFF)));
            big += SharedGrid().IsBigTown(x, z);
            const bool anchor = SharedGrid().IsVillageAnchor(x, z);
            anchors += anchor;
            if (anchor) {
                EXPECT_FALSE(IsWet(Terrain().GetCell(x >> 2, z >> 2).Kind));
            }
            ++total;
        }
    // About 35 in 100 cells are big. For 10000 independent draws the standard deviation is near
    // 0.005, so a tolerance of 0.03 catches a changed chance without being tight.
    EXPECT_NEAR(big / double(total), 0.35, 0.03);
    // For 10000 cells the bounds are 500 and 1500 anchors.
    EXPECT_GT(anchors, total / 20);
    EXPECT_LT(anchors, total * 15 / 100);
}

// Recomputes from the neighbouring cities whether a city is connected, then checks the one station
// it should have: its direction, its id, its distance from the centre and the edge through which
// it is entered.
TEST(CityGridTest, ConnectedCitiesGetOneStationFacingTheHub)
{
    int stations = 0;
    for (std::int64_t bz = -40; bz < 40; ++bz)
        for (std::int64_t bx = -40; bx < 40; ++bx) {
            const auto& sites = SharedGrid().GetStations(bx, bz);
            const CityInfo& city = SharedGrid().GetCity(bx, bz);
            if (!city.Exists) {
                EXPECT_TRUE(sites.empty());
                continue;
            }
            const bool neighbour = SharedGrid().GetCity(bx, bz - 1).Exists || SharedGrid().GetCity(bx + 1, bz).Exists ||
                                   SharedGrid().GetCity(bx, bz + 1).Exists || SharedGrid().GetCity(bx - 1, bz).Exists;
            // A city without a neighbour on its four sides needs the longer link between cluster
            // anchors. If it has one, control falls through to the same station checks as for the
            // others.
            if (!neighbour) {
                const std::int64_t cx = bx >> 4, cz = bz >> 4;
                const bool linked =
                    SharedGrid().IsClusterAnchor(bx, bz) &&
                    (SharedGrid().ClusterAnchorCity(cx, cz - 1) || SharedGrid().ClusterAnchorCity(cx + 1, cz) ||
                     SharedGrid().ClusterAnchorCity(cx, cz + 1) || SharedGrid().ClusterAnchorCity(cx - 1, cz));
                EXPECT_EQ(sites.size(), linked ? 1u : 0u) << bx << "," << bz;
                if (!linked)
                    continue;
            }
            ASSERT_EQ(sites.size(), 1u) << bx << "," << bz;
            const StationSite& site = sites[0];
            ++stations;
            // Parity picks the direction so that the four blocks of a 2 x 2 square get different
            // ones: (0, 0) gives 0, (1, 0) gives 2, (1, 1) gives 4 and (0, 1) gives 6.
            const std::int32_t wantDir =
                ((bx + bz) & 1) == 0 ? 4 * static_cast<std::int32_t>(bx & 1) : ((bx & 1) != 0 ? 2 : 6);
            EXPECT_EQ(site.Dir, wantDir);
            // The direction doubles as the slot in the id. The blocks scanned fit in 13 bits, so
            // they decode without wrapping.
            EXPECT_EQ(CityGrid::DecodeId(site.Id),
                      (CityGrid::StationId{static_cast<std::int32_t>(bx), static_cast<std::int32_t>(bz), wantDir}));
            const auto& d = CityGrid::HubDirections[static_cast<std::size_t>(wantDir)];
            const std::int64_t stepX = site.ZoneX - (city.CenterX >> 8), stepZ = site.ZoneZ - (city.CenterZ >> 8);
            // The step count comes from whichever axis the direction moves along. The division
            // truncates, so multiplying back on both axes proves that the offset is a whole
            // multiple and has no sideways part.
            const std::int64_t k = d[0] != 0 ? stepX / d[0] : stepZ / d[1];
            EXPECT_EQ(stepX, d[0] * k);
            EXPECT_EQ(stepZ, d[1] * k);
            EXPECT_GE(k, 5);
            EXPECT_LE(k, 12);
            // Every step tried before the chosen one falls on water (the fallback is step 8).
            const bool dry = !IsWet(Terrain().GetCell(site.ZoneX >> 4, site.ZoneZ >> 4).Kind);
            for (std::int64_t tried : {8, 7, 6, 5, 9, 10, 11, 12}) {
                // The search order is 8 down to 5, then 9 up to 12. A dry station at step 9
                // therefore requires 8, 7, 6 and 5 to be wet. If the station itself is wet, the
                // loop does not stop early and all eight steps must be wet.
                if (dry && tried == k)
                    break;
                const std::int64_t zx = (city.CenterX >> 8) + d[0] * tried, zz = (city.CenterZ >> 8) + d[1] * tried;
                EXPECT_TRUE(IsWet(Terrain().GetCell(zx >> 4, zz >> 4).Kind)) << bx << "," << bz << " step " << tried;
            }
            EXPECT_EQ(SharedGrid().StationAtZoneCell(site.ZoneX, site.ZoneZ), site);
            EXPECT_FALSE(SharedGrid().StationAtZoneCell(site.ZoneX + 1, site.ZoneZ).has_value());

            // The access edge is the station cell's side that faces its city.
            const bool north = d[0] == 0 && d[1] > 0, south = d[0] == 0 && d[1] < 0;
            const bool west = d[0] > 0, east = d[0] < 0;
            // An edge is stored with the cell on its south or east side. The north and west edges
            // are thus asked at the station's own cell, the south edge at z + 1 and the east edge
            // at x + 1.
            EXPECT_EQ(SharedGrid().IsStationAccessEdge(site.ZoneX, site.ZoneZ, true), north);
            EXPECT_EQ(SharedGrid().IsStationAccessEdge(site.ZoneX, site.ZoneZ + 1, true), south);
            EXPECT_EQ(SharedGrid().IsStationAccessEdge(site.ZoneX, site.ZoneZ, false), west);
            EXPECT_EQ(SharedGrid().IsStationAccessEdge(site.ZoneX + 1, site.ZoneZ, false), east);
        }
    EXPECT_GT(stations, 10);
}

// A city without neighbouring cities is still linked when it anchors its cluster and a neighbouring
// cluster's anchor city exists; otherwise it gets no station.
TEST(CityGridTest, LoneCitiesLinkOnlyThroughClusterAnchors)
{
    int linked = 0, unlinked = 0;
    // Lone anchor cities are uncommon, so three seeds are scanned to meet both outcomes, which the
    // counts at the end require.
    for (std::uint64_t seed : {77ull, 78ull, 79ull}) {
        const CityGrid& grid = *SharedOutdoorStack(seed).Cities;
        for (std::int64_t cz = -10; cz <= 10; ++cz)
            for (std::int64_t cx = -10; cx <= 10; ++cx) {
                const ClusterInfo& c = grid.GetCluster(cx, cz);
                const std::int64_t bx = c.AnchorBx, bz = c.AnchorBz;
                // Keeps only clusters whose anchor block holds a city with no city on its four
                // sides, because an adjacent city would already connect it.
                if (!grid.GetCity(bx, bz).Exists || grid.GetCity(bx, bz - 1).Exists ||
                    grid.GetCity(bx + 1, bz).Exists || grid.GetCity(bx, bz + 1).Exists ||
                    grid.GetCity(bx - 1, bz).Exists)
                    continue;
                const bool neighbourAnchor = grid.ClusterAnchorCity(cx, cz - 1) || grid.ClusterAnchorCity(cx + 1, cz) ||
                                             grid.ClusterAnchorCity(cx, cz + 1) || grid.ClusterAnchorCity(cx - 1, cz);
                EXPECT_EQ(grid.GetStations(bx, bz).size(), neighbourAnchor ? 1u : 0u);
                (neighbourAnchor ? linked : unlinked) += 1;
                // A lone member that is not the anchor never links.
                for (const auto& m : {std::pair{c.M1Bx, c.M1Bz}, {c.M2Bx, c.M2Bz}, {c.M3Bx, c.M3Bz}})
                    if (c.IsMember(m.first, m.second) && grid.GetCity(m.first, m.second).Exists &&
                        !grid.GetCity(m.first, m.second - 1).Exists && !grid.GetCity(m.first + 1, m.second).Exists &&
                        !grid.GetCity(m.first, m.second + 1).Exists && !grid.GetCity(m.first - 1, m.second).Exists) {
                        EXPECT_TRUE(grid.GetStations(m.first, m.second).empty());
                    }
            }
    }
    EXPECT_GT(linked, 0);
    EXPECT_GT(unlinked, 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
