/*
 * Places cities, clusters, towns, village anchors and stations as pure results of the seed, the
 * terrain and the cell asked for. Each getter looks in its own table and runs the matching Compute
 * method when the entry is new. Stations are built from cities, towns from cities and terrain, and
 * cities from clusters and terrain, while clusters need nothing but hashes. That order must stay
 * one-way, since a call back up the chain would recurse on first demand. Coordinate sums mostly
 * use wrapping arithmetic, so cells at the edge of the 64-bit range don't cause signed overflow.
 */
#include "worldgen/outdoor/CityGrid.hpp"

#include <algorithm>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/seams/WorldScale.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;
using Core::Determinism::SeedDerivation;

// Each draw has its own salt, so two draws for the same cell stay independent. Changing a salt
// moves what it places in every seed.
constexpr std::uint64_t CenterXSalt = 0xC50001;
constexpr std::uint64_t CenterZSalt = 0xC50002;
constexpr std::uint64_t TownChanceSalt = 0xC50003;
constexpr std::uint64_t TownStartXSalt = 0xC50004;
constexpr std::uint64_t TownStartZSalt = 0xC50005;
constexpr std::uint64_t VillageSalt = 0xC50006;
constexpr std::uint64_t AnchorXSalt = 0xC50007;
constexpr std::uint64_t AnchorZSalt = 0xC50008;
constexpr std::uint64_t MemberCountSalt = 0xC50009;
constexpr std::uint64_t MemberLayoutSalt = 0xC5000A;

// A town needs the blended height at its centre above this (just under 2 voxels, in 2^24 units).
constexpr std::int64_t DryThreshold = 0x1FC0000;

// The key of the derivations by a pair of 32-bit coordinates: x in the high word, z in the low one.
constexpr std::uint64_t PairKey(std::int64_t x, std::int64_t z)
{
    // The mask stops a negative z from sign-extending over x: (1, -1) gives 0x00000001FFFFFFFF.
    // Coordinates 2^32 apart share a key.
    return (static_cast<std::uint64_t>(x) << 32) | (static_cast<std::uint64_t>(z) & 0xFFFFFFFFull);
}

// One step of at most i from `from` towards `to`.
constexpr std::int64_t StepTowards(std::int64_t from, std::int64_t to, std::int64_t i)
{
    // Capping the step at the distance prevents overshoot: from 3 towards 1, i = 1 gives 2, and i
    // = 2 or 3 gives 1. i must not be negative.
    const std::int64_t distance = Core::SaturatingAbs(WrappingSub(to, from));
    const std::int64_t step = std::min(i, distance);
    return to >= from ? WrappingAdd(from, step) : WrappingSub(from, step);
}

// Distances from the city centre in zone cells, in order of preference: 8 first, then nearer down
// to 5, then farther up to 12.
constexpr std::array<std::int32_t, 8> StationSteps{8, 7, 6, 5, 9, 10, 11, 12};

} // namespace

CityGrid::CityGrid(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain)
    : m_seed(seed),
      m_terrain(std::move(terrain))
{
    // The member is tested, not the parameter, which has already been moved from.
    if (!m_terrain)
        throw Core::ArgumentNullError("terrain");
}

std::uint64_t CityGrid::H(std::uint64_t salt, std::int64_t a, std::int64_t b) const
{
    return OutdoorHash::Hash(m_seed, salt, a, b);
}

// Takes terrain cell coordinates, so callers holding region or zone cells convert them first.
bool CityGrid::IsWet(std::int64_t tx, std::int64_t tz) const
{
    return IsWater(m_terrain->GetCell(tx, tz).Kind);
}

std::int64_t CityGrid::Chebyshev(std::int64_t dx, std::int64_t dz)
{
    return std::max(Core::SaturatingAbs(dx), Core::SaturatingAbs(dz));
}

std::int32_t CityGrid::EncodeId(std::int64_t bx, std::int64_t bz, std::int32_t slot)
{
    if (slot < 0 || slot > 7)
        throw Core::ArgumentOutOfRangeError("Station slot must be in [0, 7].", "slot");
    // The unsigned casts make shifting negative blocks well defined, and the masks keep 13 bits of
    // each. Block (-1, 2) with slot 4 packs to 0x1FFF0014, which DecodeId turns back into -1, 2
    // and 4. Blocks 8192 apart on an axis share an id.
    const std::uint64_t xBits = (static_cast<std::uint64_t>(bx) << 16) & std::uint64_t{0x1FFFFFFF};
    const std::uint64_t zBits = (static_cast<std::uint64_t>(bz) * 8) & std::uint64_t{0xFFFF};
    const std::uint64_t id = xBits | zBits | static_cast<std::uint64_t>(slot);
    return static_cast<std::int32_t>(id);
}

CityGrid::StationId CityGrid::DecodeId(std::int32_t id)
{
    return StationId{SignExtend13((id >> 16) & 0x1FFF), SignExtend13((id >> 3) & 0x1FFF), id & 7};
}

const ClusterInfo& CityGrid::GetCluster(std::int64_t cx, std::int64_t cz) const
{
    return m_clusters.GetOrAdd(cx, cz, [&] { return ComputeCluster(cx, cz); });
}

ClusterInfo CityGrid::ComputeCluster(std::int64_t cx, std::int64_t cz) const
{
    ClusterInfo c;
    c.Cx = cx;
    c.Cz = cz;
    // The origin cluster is fixed: anchor (0, 0) with members (1, 0), (0, 1) and (1, 1). Fields
    // not set here keep their default of 0.
    if (cx == 0 && cz == 0) {
        c.M1Bx = 1;
        c.M2Bz = 1;
        c.M3Bx = 1;
        c.M3Bz = 1;
        c.MemberCount = 4;
        return c;
    }
    // The offset is 3 to 12, or up to 13 in x after the parity shift below. Members one block away
    // therefore stay inside the 16-block cluster, which matters because ComputeCity asks only the
    // cluster that contains the block.
    c.AnchorBx = WrappingAdd(Seams::WorldScale::FirstCityBlockOfCluster(cx),
                             3 + static_cast<std::int64_t>(H(AnchorXSalt, cx, cz) % 10));
    c.AnchorBz = WrappingAdd(Seams::WorldScale::FirstCityBlockOfCluster(cz),
                             3 + static_cast<std::int64_t>(H(AnchorZSalt, cx, cz) % 10));
    // Gives the anchor's coordinate sum the same parity as the cluster's, so anchors of clusters
    // adjacent along an axis differ in parity. ComputeStations picks its axis by that parity, so
    // one such anchor gets a north or south station and the other an east or west one.
    const std::uint64_t anchorParity = static_cast<std::uint64_t>(c.AnchorBx) + static_cast<std::uint64_t>(c.AnchorBz);
    const std::uint64_t clusterParity = static_cast<std::uint64_t>(cx) + static_cast<std::uint64_t>(cz);
    if (((anchorParity ^ clusterParity) & 1) != 0)
        c.AnchorBx = WrappingAdd(c.AnchorBx, 1);

    // The count of 2 to 4 includes the anchor, hence the loop to MemberCount - 1.
    c.MemberCount = static_cast<std::int32_t>(H(MemberCountSalt, cx, cz) % 3) + 2;
    const std::uint64_t g = H(MemberLayoutSalt, cx, cz);
    // A step of 3 is -1 modulo 4, so members go round counterclockwise instead of clockwise.
    // Either step visits distinct axes: start 1, step 3 and three members give east, north, west.
    const std::uint64_t step = (g & 4) != 0 ? 3 : 1;
    std::array<std::int64_t*, 6> members{&c.M1Bx, &c.M1Bz, &c.M2Bx, &c.M2Bz, &c.M3Bx, &c.M3Bz};
    for (std::int32_t i = 0; i < c.MemberCount - 1; ++i) {
        const auto& d = HubDirections[2 * (((g & 3) + step * static_cast<std::uint64_t>(i)) % 4)];
        *members[static_cast<std::size_t>(2 * i)] = WrappingAdd(c.AnchorBx, d[0]);
        *members[static_cast<std::size_t>(2 * i + 1)] = WrappingAdd(c.AnchorBz, d[1]);
    }
    return c;
}

const CityInfo& CityGrid::GetCity(std::int64_t bx, std::int64_t bz) const
{
    return m_cities.GetOrAdd(bx, bz, [&] { return ComputeCity(bx, bz); });
}

CityInfo CityGrid::ComputeCity(std::int64_t bx, std::int64_t bz) const
{
    CityInfo city;
    city.BlockX = bx;
    city.BlockZ = bz;
    city.Seed = SeedDerivation::Derive(m_seed, "city", PairKey(bx, bz));
    // The origin city exists whatever its terrain, with its centre left at voxel (0, 0).
    if (bx == 0 && bz == 0) {
        city.Exists = true;
        return city;
    }
    // The offset of 3072 to 5119 keeps the centre in the middle quarter of the 8192-voxel block on
    // each axis. Blocks without a city still get a centre and a seed, so callers must check
    // Exists.
    city.CenterX = WrappingAdd(Seams::WorldScale::CityBlockOrigin(bx),
                               3072 + static_cast<std::int64_t>(H(CenterXSalt, bx, bz) % 2048));
    city.CenterZ = WrappingAdd(Seams::WorldScale::CityBlockOrigin(bz),
                               3072 + static_cast<std::int64_t>(H(CenterZSalt, bx, bz) % 2048));
    if (!GetCluster(Seams::WorldScale::ClusterOfCityBlock(bx), Seams::WorldScale::ClusterOfCityBlock(bz))
             .IsMember(bx, bz))
        return city;
    const TerrainKind kind =
        m_terrain
            ->GetCell(Seams::WorldScale::TerrainOfVoxel(city.CenterX), Seams::WorldScale::TerrainOfVoxel(city.CenterZ))
            .Kind;
    city.Exists = kind != TerrainKind::Water && kind != TerrainKind::Peak && kind != TerrainKind::Lake;
    return city;
}

bool CityGrid::IsClusterAnchor(std::int64_t bx, std::int64_t bz) const
{
    const ClusterInfo& cluster =
        GetCluster(Seams::WorldScale::ClusterOfCityBlock(bx), Seams::WorldScale::ClusterOfCityBlock(bz));
    return cluster.AnchorBx == bx && cluster.AnchorBz == bz && GetCity(bx, bz).Exists;
}

std::optional<CityInfo> CityGrid::ClusterAnchorCity(std::int64_t cx, std::int64_t cz) const
{
    // The anchor passes the membership test in ComputeCity, so the result is empty only when the
    // terrain at its centre rules the city out.
    const ClusterInfo& cluster = GetCluster(cx, cz);
    const CityInfo& city = GetCity(cluster.AnchorBx, cluster.AnchorBz);
    return city.Exists ? std::optional<CityInfo>(city) : std::nullopt;
}

bool CityGrid::IsDryCentre(std::int64_t rx, std::int64_t rz) const
{
    // The region's centre is 512 past its origin, and subtracting half a terrain cell (2048)
    // measures it from terrain cell centres. Region 2 gives 2048 - 1536 = 512, so cell 1 weighs
    // 512 and cell 0 weighs 3584 of 4096.
    const std::int64_t px = WrappingSub(Seams::WorldScale::RegionOrigin(rx), 1536);
    const std::int64_t pz = WrappingSub(Seams::WorldScale::RegionOrigin(rz), 1536);
    const std::int64_t t0x = Seams::WorldScale::TerrainOfVoxel(px), t0z = Seams::WorldScale::TerrainOfVoxel(pz);
    const std::int64_t fx = Seams::WorldScale::TerrainOffset(px), fz = Seams::WorldScale::TerrainOffset(pz);
    constexpr std::int64_t T = Seams::WorldScale::TerrainSize;
    const auto height = [&](std::int64_t dx, std::int64_t dz) {
        return std::int64_t{m_terrain->GetCell(WrappingAdd(t0x, dx), WrappingAdd(t0z, dz)).Height};
    };
    const std::int64_t h00 = height(0, 0), h10 = height(1, 0), h01 = height(0, 1), h11 = height(1, 1);
    // The weights sum to 4096 * 4096 = 2^24, and leaving out the division keeps the test exact.
    // Four heights of 2 give 33554432 and pass; four of 1 fail.
    return (h11 * fx + h01 * (T - fx)) * fz + (h10 * fx + h00 * (T - fx)) * (T - fz) > DryThreshold;
}

const TownInfo& CityGrid::GetTown(std::int64_t tx, std::int64_t tz) const
{
    return m_towns.GetOrAdd(tx, tz, [&] { return ComputeTown(tx, tz); });
}

TownInfo CityGrid::ComputeTown(std::int64_t tx, std::int64_t tz) const
{
    if (IsWet(tx, tz))
        return {};
    const bool wetN = IsWet(tx, WrappingSub(tz, 1));
    const bool wetE = IsWet(WrappingAdd(tx, 1), tz);
    const bool wetS = IsWet(tx, WrappingAdd(tz, 1));
    const bool wetW = IsWet(WrappingSub(tx, 1), tz);
    // Per mille: water beside any of the four edges raises the chance from 25% to 70%.
    const std::int32_t chance = (wetN || wetE || wetS || wetW) ? 700 : 250;
    if (OutdoorHash::Permille(m_seed, TownChanceSalt, tx, tz) >= chance)
        return {};

    // A town by the water starts on the water's side of its cell.
    const std::int64_t baseX = Seams::WorldScale::FirstRegionOfTerrain(tx),
                       baseZ = Seams::WorldScale::FirstRegionOfTerrain(tz);
    // West wins over east, and north over south, when both sides are wet. With neither, the hash
    // picks offset 1 or 2.
    const std::int64_t x0 = wetW   ? baseX
                            : wetE ? WrappingAdd(baseX, 3)
                                   : WrappingAdd(baseX, 1 + static_cast<std::int64_t>(H(TownStartXSalt, tx, tz) & 1));
    const std::int64_t z0 = wetN   ? baseZ
                            : wetS ? WrappingAdd(baseZ, 3)
                                   : WrappingAdd(baseZ, 1 + static_cast<std::int64_t>(H(TownStartZSalt, tx, tz) & 1));
    const std::int64_t targetX = WrappingAdd(baseX, 1), targetZ = WrappingAdd(baseZ, 1);

    // Walks both axes at once towards the target: a start at offsets (3, 0) tries (3, 0), (2, 1),
    // then (1, 1). The target is at most 2 steps away, so it is reached by i = 2.
    for (std::int64_t i = 0; i < 4; ++i) {
        const std::int64_t cx = StepTowards(x0, targetX, i);
        const std::int64_t cz = StepTowards(z0, targetZ, i);
        if (!IsDryCentre(cx, cz))
            continue;
        // Too close to a city centre: no town at all, not the next candidate.
        for (std::int64_t dz = -1; dz <= 1; ++dz)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                // A block is 8 region cells wide, so the 3 x 3 blocks hold every city centre less
                // than 5 cells away.
                const CityInfo& city = GetCity(WrappingAdd(Seams::WorldScale::CityBlockOfRegion(cx), dx),
                                               WrappingAdd(Seams::WorldScale::CityBlockOfRegion(cz), dz));
                if (city.Exists && Chebyshev(WrappingSub(cx, Seams::WorldScale::RegionOfVoxel(city.CenterX)),
                                             WrappingSub(cz, Seams::WorldScale::RegionOfVoxel(city.CenterZ))) < 5)
                    return {};
            }
        return TownInfo{true, cx, cz};
    }
    return {};
}

TownInfo CityGrid::TownOwningRing(std::int64_t rx, std::int64_t rz, std::int64_t minRing, std::int64_t maxRing) const
{
    TownInfo best;
    std::int64_t bestDistance = 0;
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const TownInfo& town = GetTown(WrappingAdd(Seams::WorldScale::TerrainOfRegion(rx), dx),
                                           WrappingAdd(Seams::WorldScale::TerrainOfRegion(rz), dz));
            if (!town.Exists)
                continue;
            const std::int64_t d = Chebyshev(WrappingSub(rx, town.CellX), WrappingSub(rz, town.CellZ));
            // On equal distance the town scanned first stays, with z as the outer loop. Changing
            // the scan order would change which town owns a ring.
            if (d < minRing || d > maxRing || (best.Exists && d >= bestDistance))
                continue;
            best = town;
            bestDistance = d;
        }
    return best;
}

std::uint64_t CityGrid::TownSeed(std::int64_t tx, std::int64_t tz) const
{
    // The label keeps a town's seed apart from that of a city with the same coordinates.
    return SeedDerivation::Derive(m_seed, "town", PairKey(tx, tz));
}

bool CityGrid::IsBigTown(std::int64_t tx, std::int64_t tz) const
{
    // Drawn from the town's own seed, without checking that the town exists.
    return SeedDerivation::Derive(TownSeed(tx, tz), "size", 0) % 1000 < 350;
}

bool CityGrid::IsVillageAnchor(std::int64_t rx, std::int64_t rz) const
{
    // The hash test comes first, so terrain is read just for the 15% of cells that pass it.
    return OutdoorHash::Permille(m_seed, VillageSalt, rx, rz) < 150 &&
           !IsWet(Seams::WorldScale::TerrainOfRegion(rx), Seams::WorldScale::TerrainOfRegion(rz));
}

const std::vector<StationSite>& CityGrid::GetStations(std::int64_t bx, std::int64_t bz) const
{
    return m_stations.GetOrAdd(bx, bz, [&] { return ComputeStations(bx, bz); });
}

std::vector<StationSite> CityGrid::ComputeStations(std::int64_t bx, std::int64_t bz) const
{
    const CityInfo& city = GetCity(bx, bz);
    if (!city.Exists)
        return {};
    constexpr std::array<std::size_t, 4> Axes{0, 2, 4, 6}; // north, east, south, west
    bool connected = false;
    for (std::size_t axis : Axes)
        connected = connected ||
                    GetCity(WrappingAdd(bx, HubDirections[axis][0]), WrappingAdd(bz, HubDirections[axis][1])).Exists;
    // Only an anchor can connect through a neighbouring cluster, and only to that cluster's
    // existing anchor city.
    if (!connected && IsClusterAnchor(bx, bz))
        for (std::size_t axis : Axes)
            connected = connected || ClusterAnchorCity(
                                         WrappingAdd(Seams::WorldScale::ClusterOfCityBlock(bx), HubDirections[axis][0]),
                                         WrappingAdd(Seams::WorldScale::ClusterOfCityBlock(bz), HubDirections[axis][1]))
                                         .has_value();
    if (!connected)
        return {};

    const bool oddX = (bx & 1) != 0;
    const bool evenSum = ((static_cast<std::uint64_t>(bx) + static_cast<std::uint64_t>(bz)) & 1) == 0;
    // Blocks (0, 0), (1, 0), (1, 1) and (0, 1) get north, east, south and west, and the pattern
    // repeats every two blocks.
    const std::int32_t dir = evenSum ? (oddX ? 4 : 0) : (oddX ? 2 : 6);
    const auto& d = HubDirections[static_cast<std::size_t>(dir)];
    const std::int64_t zx0 = Seams::WorldScale::ZoneOfVoxel(city.CenterX),
                       zz0 = Seams::WorldScale::ZoneOfVoxel(city.CenterZ);
    const auto zoneAt = [&](std::int64_t k) {
        return std::pair{WrappingAdd(zx0, d[0] * k), WrappingAdd(zz0, d[1] * k)};
    };
    // Remains the site when every step tried below is wet, so a connected city always has a
    // station.
    auto zone = zoneAt(8);
    for (std::int32_t k : StationSteps) {
        const auto candidate = zoneAt(k);
        if (!IsWet(Seams::WorldScale::TerrainOfZone(candidate.first),
                   Seams::WorldScale::TerrainOfZone(candidate.second))) {
            zone = candidate;
            break;
        }
    }
    // The direction doubles as the id's slot, so DecodeId also recovers the side of the city.
    return {StationSite{EncodeId(bx, bz, dir), bx, bz, dir, zone.first, zone.second}};
}

} // namespace Kestrelmoor::WorldGen::Outdoor
