/*
 * Decides what each zone cell is used for and which of its four edges carry a road, both packed
 * into one tile id. Lookups go through m_cache to SolveWindow, which forces stations, bus rings
 * and border cells to tiles computed from the seed and surroundings, narrows the other cells to
 * fitting kinds, and lets the solver fill them in. The predicates behind those choices share a
 * Near, which describes the cities and stations around a window, and during a solve a WindowMemo,
 * which keeps their answers. Region kinds, cities and rivers come from the three objects handed to
 * the constructor.
 */
#include "worldgen/outdoor/ZoneTier.hpp"

#include <algorithm>
#include <bit>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/wfc/Direction.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/WfcWindow.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingSub;
using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;
using Tiers::ZoneKind;
using Z = ZoneKind;
using R = RegionKind;
using Wfc::Direction;

struct KindRow {
    std::int32_t Base;
    std::array<std::int32_t, 5> Profile; // by the number of road edges 0-4
};

// Indexed by ZoneKind; Water has the single tile 0 of weight 1 instead.
constexpr std::array<KindRow, Tiers::ZoneKindCount> Kinds{{
    {1, {1, 0, 0, 0, 0}},     // Water
    {12, {60, 10, 6, 1, 1}},  // Nature
    {3, {10, 10, 20, 6, 4}},  // Park
    {12, {40, 15, 10, 2, 1}}, // Farmland
    {12, {8, 12, 25, 6, 3}},  // SuburbanResidential
    {12, {2, 4, 40, 20, 25}}, // HighDensityResidential
    {12, {2, 4, 40, 20, 25}}, // Commercial
    {10, {6, 8, 30, 10, 8}},  // Industrial
    {2, {2, 4, 40, 20, 25}},  // Civic
    {1, {2, 4, 40, 20, 25}},  // TransportHub
    {10, {30, 12, 15, 3, 2}}, // Ruins
}};

constexpr std::array<Z, 1> UnderWater{Z::Water};
constexpr std::array<Z, 2> UnderWilderness{Z::Nature, Z::Park};
constexpr std::array<Z, 3> UnderFarmland{Z::Farmland, Z::Nature, Z::SuburbanResidential};
constexpr std::array<Z, 3> UnderSuburb{Z::SuburbanResidential, Z::Park, Z::Commercial};
constexpr std::array<Z, 3> UnderIndustrialBelt{Z::Industrial, Z::TransportHub, Z::Nature};
constexpr std::array<Z, 5> UnderCity{Z::HighDensityResidential, Z::Commercial, Z::Civic, Z::Park, Z::Industrial};
constexpr std::array<Z, 5> UnderCityCore{Z::HighDensityResidential, Z::Commercial, Z::Civic, Z::Park, Z::TransportHub};
constexpr std::array<Z, 3> UnderWasteland{Z::Ruins, Z::Nature, Z::Industrial};

// Indexed by RegionKind; the order is the order of the weighted draw.
constexpr std::array<std::span<const Z>, RegionKindCount> Allowed{
    UnderWater,          UnderWilderness, UnderFarmland, UnderSuburb,
    UnderIndustrialBelt, UnderCity,       UnderCityCore, UnderWasteland,
};

// Indexed by RegionKind.
constexpr std::array<std::int32_t, RegionKindCount> RoadPermilles{0, 60, 120, 350, 450, 700, 750, 200};

constexpr std::array<Z, 3> SpawnCoreKinds{Z::HighDensityResidential, Z::Commercial, Z::Civic};

constexpr std::int32_t TileOf(Z kind, std::uint8_t mask)
{
    // Water has one tile whatever the mask; the other kinds keep the mask in the low four bits, so
    // t >> 4 gives the kind back and t & 15 the roads. Kind 3 with mask 5 is 53.
    return kind == Z::Water ? 0 : static_cast<std::int32_t>(kind) * 16 + mask;
}

constexpr std::uint16_t RoadLabel(std::uint8_t mask, Direction d)
{
    return (mask & Wfc::EdgeBit(d)) != 0 ? 2 : 1;
}

// The ids of every road mask of the kinds, in kind order.
std::vector<std::int32_t> AllMasksOf(std::span<const Z> kinds)
{
    std::vector<std::int32_t> ids;
    for (Z kind : kinds) {
        if (kind == Z::Water) {
            ids.push_back(0);
            continue;
        }
        for (std::uint8_t mask = 0; mask < 16; ++mask)
            ids.push_back(TileOf(kind, mask));
    }
    return ids;
}

bool IsCityRegion(R kind)
{
    return kind == R::City || kind == R::CityCore;
}

} // namespace

std::int32_t ZoneTier::TileWeight(ZoneKind kind, std::uint8_t mask)
{
    const KindRow& row = Kinds.at(static_cast<std::size_t>(kind));
    // The profile is read by the number of road edges, not by which they are: mask 5 on
    // SuburbanResidential has two, so 12 * 25 = 300. The floor of 1 keeps a zero profile entry
    // from giving a zero weight; in the table just the Water row holds zeros.
    return std::max(1, row.Base * row.Profile[static_cast<std::size_t>(std::popcount(mask))]);
}

// Adds up the weights of a kind's sixteen tiles, so that a draw by kind matches the share its
// tiles would have together. The masks split 1, 4, 6, 4, 1 by road count: Nature gets 12 * (60 +
// 40 + 36 + 4 + 1) = 1692 and Park 3 * 198 = 594.
std::int32_t ZoneTier::KindWeight(ZoneKind kind)
{
    if (kind == Z::Water)
        return 1;
    const KindRow& row = Kinds.at(static_cast<std::size_t>(kind));
    std::int32_t sum = 0;
    for (std::uint8_t mask = 0; mask < 16; ++mask)
        sum += row.Profile[static_cast<std::size_t>(std::popcount(mask))];
    return row.Base * sum;
}

std::int32_t ZoneTier::RoadPermille(RegionKind kind)
{
    return RoadPermilles.at(static_cast<std::size_t>(kind));
}

std::span<const ZoneKind> ZoneTier::AllowedKinds(RegionKind kind)
{
    return Allowed.at(static_cast<std::size_t>(kind));
}

std::span<const std::int32_t> ZoneTier::KindWeights(RegionKind kind) const
{
    return m_tables.at(static_cast<std::size_t>(kind)).Weights;
}

std::shared_ptr<const Wfc::TileSet> ZoneTier::BuildTileSet()
{
    Wfc::TileSetBuilder builder(4);
    Wfc::TileDefinition water;
    water.Id = 0;
    water.Weight = 1;
    water.North = water.East = water.South = water.West = 1;
    builder.Add(water);
    for (std::int32_t k = 1; k < Tiers::ZoneKindCount; ++k)
        for (std::uint8_t mask = 0; mask < 16; ++mask) {
            const auto kind = static_cast<ZoneKind>(k);
            Wfc::TileDefinition tile;
            tile.Id = TileOf(kind, mask);
            tile.Weight = TileWeight(kind, mask);
            tile.North = RoadLabel(mask, Direction::North);
            tile.East = RoadLabel(mask, Direction::East);
            tile.South = RoadLabel(mask, Direction::South);
            tile.West = RoadLabel(mask, Direction::West);
            builder.Add(tile);
        }
    builder.SetFallback(FallbackTileId);
    return builder.Build();
}

ZoneTier::ZoneTier(std::uint64_t seed, std::shared_ptr<const RegionTier> regions,
                   std::shared_ptr<const CityGrid> cities, std::shared_ptr<const RiverField> rivers)
    : m_seed(seed),
      m_regions(std::move(regions)),
      m_cities(std::move(cities)),
      m_rivers(std::move(rivers)),
      m_tiles(BuildTileSet()),
      m_cache([this](std::int64_t wx, std::int64_t wz) { return SolveWindow(wx, wz); })
{
    if (!m_regions)
        throw Core::ArgumentNullError("regions");
    if (!m_cities)
        throw Core::ArgumentNullError("cities");
    if (!m_rivers)
        throw Core::ArgumentNullError("rivers");
    for (std::size_t rk = 0; rk < Allowed.size(); ++rk) {
        RegionTables& t = m_tables[rk];
        t.AllIds = AllMasksOf(Allowed[rk]);
        // Keeps masks with at most two road edges, 11 of the 16 for a land kind; Water's single id
        // 0 has no bits set and stays in.
        for (std::int32_t id : t.AllIds)
            if (std::popcount(static_cast<std::uint32_t>(id & 15)) <= 2)
                t.SparseIds.push_back(id);
        // Same order as Allowed[rk], because PriorTile uses the drawn position as an index into
        // that list.
        for (ZoneKind kind : Allowed[rk])
            t.Weights.push_back(KindWeight(kind));
        t.AllMask = m_tiles->MaskOf(t.AllIds);
        t.SparseMask = m_tiles->MaskOf(t.SparseIds);
    }
    m_spawnCoreMask = m_tiles->MaskOf(AllMasksOf(SpawnCoreKinds));
    constexpr std::array<Z, 1> park{Z::Park};
    constexpr std::array<Z, 1> commercial{Z::Commercial};
    m_parkMask = m_tiles->MaskOf(AllMasksOf(park));
    m_commercialMask = m_tiles->MaskOf(AllMasksOf(commercial));
}

// X0 and Z0 are the window's first halo cell, the origin of the road table. The region tables
// start at the region of cell -8, further out than the halo, because predicates on halo cells ask
// about neighbours beyond it. In all three tables -1 stands for not asked yet, since 0 is a valid
// answer.
ZoneTier::WindowMemo::WindowMemo(std::int64_t wx, std::int64_t wz)
    : X0(TierWindow::CellOf(wx, -1)),
      Z0(TierWindow::CellOf(wz, -1)),
      RegionX0(Seams::WorldScale::RegionOfZone(TierWindow::CellOf(wx, -8))),
      RegionZ0(Seams::WorldScale::RegionOfZone(TierWindow::CellOf(wz, -8)))
{
    Roads.fill(-1);
    RegionKinds.fill(-1);
    LakeWater.fill(-1);
}

std::int32_t ZoneTier::WindowMemo::RegionEntry(std::int64_t rx, std::int64_t rz) const
{
    // Unsigned subtraction folds two tests into one: a region before the origin wraps to a huge
    // number and fails the same comparison as one past the end. With RegionX0 = 10, rx = 9 gives
    // 2^64 - 1.
    const std::uint64_t ix = static_cast<std::uint64_t>(rx) - static_cast<std::uint64_t>(RegionX0);
    const std::uint64_t iz = static_cast<std::uint64_t>(rz) - static_cast<std::uint64_t>(RegionZ0);
    if (ix >= static_cast<std::uint64_t>(RegionSpan) || iz >= static_cast<std::uint64_t>(RegionSpan))
        return -1;
    return static_cast<std::int32_t>(iz * RegionSpan + ix);
}

// The memo belongs to one SolveWindow call, so the entry is written without a lock. Callers
// without a memo, and regions outside its square, take the direct lookup and get the same kind.
RegionKind ZoneTier::RegionKindOf(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    const std::int64_t rx = Seams::WorldScale::RegionOfZone(zx), rz = Seams::WorldScale::RegionOfZone(zz);
    const std::int32_t entry = near.Memo != nullptr ? near.Memo->RegionEntry(rx, rz) : -1;
    if (entry < 0)
        return m_regions->GetCell(rx, rz).Kind;
    std::int8_t& kind = near.Memo->RegionKinds[static_cast<std::size_t>(entry)];
    if (kind < 0)
        kind = static_cast<std::int8_t>(m_regions->GetCell(rx, rz).Kind);
    return static_cast<RegionKind>(kind);
}

bool ZoneTier::IsLakeWater(std::int64_t rx, std::int64_t rz, const Near& near) const
{
    const std::int32_t entry = near.Memo != nullptr ? near.Memo->RegionEntry(rx, rz) : -1;
    if (entry < 0)
        return m_regions->IsLakeWater(rx, rz);
    std::int8_t& lake = near.Memo->LakeWater[static_cast<std::size_t>(entry)];
    if (lake < 0)
        lake = m_regions->IsLakeWater(rx, rz) ? 1 : 0;
    return lake != 0;
}

std::int32_t ZoneTier::GetTile(std::int64_t zx, std::int64_t zz) const
{
    return m_cache.Get(TierWindow::Of(zx), TierWindow::Of(zz))[static_cast<std::size_t>(TierWindow::IndexOf(zx, zz))];
}

std::uint16_t ZoneTier::GetZoneSurface(std::int64_t zx, std::int64_t zz) const
{
    const auto t = static_cast<std::uint32_t>(GetTile(zx, zz));
    // Kind goes to the low byte and the road mask to bits 8 to 11: tile 53 (kind 3, mask 5)
    // becomes 0x0503.
    return static_cast<std::uint16_t>(((t & 15) << 8) | (t >> 4));
}

Tiers::ZoneCellInfo ZoneTier::GetZone(std::int64_t zx, std::int64_t zz) const
{
    const std::int32_t t = GetTile(zx, zz);
    const RegionCellInfo region =
        m_regions->GetCell(Seams::WorldScale::RegionOfZone(zx), Seams::WorldScale::RegionOfZone(zz));
    Tiers::ZoneCellInfo info;
    info.Kind = static_cast<ZoneKind>(t >> 4);
    info.Seed = SeedDerivation::Derive(m_seed, static_cast<std::int32_t>(TierIndex), zx, zz, CellSeedSalt);
    info.RoadEdges = static_cast<std::uint8_t>(t & 15);
    info.DangerPermille = static_cast<std::int16_t>(region.Danger);
    // Only the cell that holds the station site itself gets the fixed 40; the hub cells beside it,
    // and hubs placed by the solver, take their region's density.
    info.Density = info.Kind == ZoneKind::TransportHub && m_cities->StationAtZoneCell(zx, zz).has_value()
                       ? std::uint8_t{40}
                       : Density(region.Kind, zx, zz);
    return info;
}

std::uint8_t ZoneTier::Density(RegionKind kind, std::int64_t zx, std::int64_t zz) const
{
    // One hash feeds each range below. The bounds fit a byte: City runs from 120 to 190, and
    // CityCore from 200 to 200 + 55 = 255. Water falls to the default 0.
    const std::uint64_t h = OutdoorHash::Hash(m_seed, DensitySalt, zx, zz);
    switch (kind) {
    case R::Wilderness: return 4;
    case R::Farmland: return 12;
    case R::Suburb: return static_cast<std::uint8_t>(40 + h % 30);
    case R::IndustrialBelt: return static_cast<std::uint8_t>(90 + h % 40);
    case R::City: return static_cast<std::uint8_t>(120 + h % 71);
    case R::CityCore: return static_cast<std::uint8_t>(200 + h % 56);
    case R::Wasteland: return static_cast<std::uint8_t>(60 + h % 40);
    default: return 0;
    }
}

bool ZoneTier::IsSpawnCore(std::int64_t zx, std::int64_t zz)
{
    return (zx == -1 || zx == 0) && (zz == -1 || zz == 0);
}

const CityInfo& ZoneTier::CityOf(std::int64_t bx, std::int64_t bz, const Near& near) const
{
    const std::int32_t entry = near.BlockEntry(bx, bz);
    return entry >= 0 ? *near.BlockCities[static_cast<std::size_t>(entry)] : m_cities->GetCity(bx, bz);
}

const std::vector<StationSite>& ZoneTier::StationsOf(std::int64_t bx, std::int64_t bz, const Near& near) const
{
    const std::int32_t entry = near.BlockEntry(bx, bz);
    return entry >= 0 ? *near.BlockStations[static_cast<std::size_t>(entry)] : m_cities->GetStations(bx, bz);
}

// A station takes three cells in a row, and the parity of its block picks the direction:
// IsStationCell asks for even blocks to the north and south and for odd ones to the west and east.
// Block (2, 3) sums to 5, so its station covers x - 1 to x + 1 on one z.
bool ZoneTier::HasStationSite(std::int64_t zx, std::int64_t zz, bool evenBlock, const Near& near) const
{
    const auto site =
        m_cities->StationAtZoneCell(zx, zz, [&](std::int64_t bx, std::int64_t bz) -> const std::vector<StationSite>& {
            return StationsOf(bx, bz, near);
        });
    if (!site)
        return false;
    const bool even = ((static_cast<std::uint64_t>(site->BlockX) + static_cast<std::uint64_t>(site->BlockZ)) & 1) == 0;
    return even == evenBlock;
}

bool ZoneTier::IsStationCell(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    if (!near.Stations)
        return false;
    const auto stationsOf = [&](std::int64_t bx, std::int64_t bz) -> const std::vector<StationSite>& {
        return StationsOf(bx, bz, near);
    };
    return m_cities->StationAtZoneCell(zx, zz, stationsOf).has_value() ||
           HasStationSite(zx, WrappingSub(zz, 1), true, near) || HasStationSite(zx, WrappingAdd(zz, 1), true, near) ||
           HasStationSite(WrappingSub(zx, 1), zz, false, near) || HasStationSite(WrappingAdd(zx, 1), zz, false, near);
}

// Visits the 3 x 3 blocks around the cell's own block, row by row, and stops at the first city the
// visitor accepts. Where rings of two cities overlap, the earlier block thus decides the radius,
// the same way for each caller.
template <typename TVisit>
bool ZoneTier::AnyNearbyCity(std::int64_t zx, std::int64_t zz, const Near& near, TVisit&& visit) const
{
    const std::int64_t bx = Seams::WorldScale::CityBlockOfZone(zx), bz = Seams::WorldScale::CityBlockOfZone(zz);
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const CityInfo& city = CityOf(WrappingAdd(bx, dx), WrappingAdd(bz, dz), near);
            if (city.Exists && visit(city))
                return true;
        }
    return false;
}

namespace {

// Chebyshev distance in zone cells from a cell to a city's centre cell.
std::int64_t RingDistance(const CityInfo& city, std::int64_t zx, std::int64_t zz)
{
    return CityGrid::Chebyshev(WrappingSub(zx, Seams::WorldScale::ZoneOfVoxel(city.CenterX)),
                               WrappingSub(zz, Seams::WorldScale::ZoneOfVoxel(city.CenterZ)));
}

// Whether a city lays a bus ring at this Chebyshev distance: 2, 4, ... up to twice its loop count.
bool IsRingRadius(const CityInfo& city, std::int64_t d)
{
    return d >= 2 && d % 2 == 0 && d / 2 <= Seams::BusLoops::LoopCount(city.Seed);
}

} // namespace

// Gives the distance to the centre of the first city whose ring passes here, or -1. With three
// loops, cells at distance 2, 4 and 6 qualify, while 5 lies between rings.
std::int64_t ZoneTier::BusRingRadiusAt(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    std::int64_t radius = -1;
    if (!near.Cities)
        return radius;
    AnyNearbyCity(zx, zz, near, [&](const CityInfo& city) {
        const std::int64_t d = RingDistance(city, zx, zz);
        if (!IsRingRadius(city, d))
            return false;
        radius = d;
        return true;
    });
    return radius;
}

bool ZoneTier::IsBusRingCell(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    return RegionKindOf(zx, zz, near) != R::Water && BusRingRadiusAt(zx, zz, near) >= 0;
}

bool ZoneTier::RiverAtCentre(std::int64_t zx, std::int64_t zz, RiverSample& sample) const
{
    return m_rivers->TrySample(Seams::WorldScale::ZoneCentre(zx), Seams::WorldScale::ZoneCentre(zz), RiverReach,
                               sample);
}

// A river turns its banks into parks, and within city regions adds a commercial strip behind them.
// At Distance 300 a City cell is Waterfront, as 241 to 496 is the strip; a Farmland cell with
// HalfWidth 40 has a park limit of 232 and gets None.
ZoneTier::RiverRole ZoneTier::RiverRoleOf(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    const RegionKind rk = RegionKindOf(zx, zz, near);
    RiverSample river;
    if (rk == R::Water || !RiverAtCentre(zx, zz, river))
        return RiverRole::None;
    const bool city = IsCityRegion(rk);
    if (river.Distance <= (city ? 240 : river.HalfWidth + 192))
        return RiverRole::Park;
    return city && river.Distance >= 241 && river.Distance <= 496 ? RiverRole::Waterfront : RiverRole::None;
}

bool ZoneTier::IsRiverParkCell(std::int64_t zx, std::int64_t zz) const
{
    return RiverRoleOf(zx, zz, Anything) == RiverRole::Park;
}

bool ZoneTier::IsWaterfrontCell(std::int64_t zx, std::int64_t zz) const
{
    return RiverRoleOf(zx, zz, Anything) == RiverRole::Waterfront;
}

bool ZoneTier::IsLakeShoreCell(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    if (RegionKindOf(zx, zz, near) == R::Water)
        return false;
    const auto lake = [&](std::int64_t x, std::int64_t z) {
        return IsLakeWater(Seams::WorldScale::RegionOfZone(x), Seams::WorldScale::RegionOfZone(z), near);
    };
    return lake(zx, WrappingSub(zz, 1)) || lake(WrappingAdd(zx, 1), zz) || lake(zx, WrappingAdd(zz, 1)) ||
           lake(WrappingSub(zx, 1), zz);
}

// About one city cell in forty passes the hash. The station test comes last, since it can cost
// five lookups and the hash has by then turned most cells down.
bool ZoneTier::IsParkAnchor(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    return !IsSpawnCore(zx, zz) && IsCityRegion(RegionKindOf(zx, zz, near)) &&
           OutdoorHash::Permille(m_seed, ParkAnchorSalt, zx, zz) < 25 && !IsStationCell(zx, zz, near);
}

// Yields 1 to 3, read as two bits by IsParkCluster: bit 1 adds the cell to the east, bit 2 the
// cell to the south. An anchor at (10, 20) with shape 3 covers (10, 20), (11, 20) and (10, 21), as
// far as those are city cells outside the spawn core.
std::int32_t ZoneTier::ParkShape(std::int64_t zx, std::int64_t zz) const
{
    return static_cast<std::int32_t>(OutdoorHash::Hash(m_seed, ParkShapeSalt, zx, zz) % 3) + 1;
}

bool ZoneTier::IsParkCluster(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    if (!IsCityRegion(RegionKindOf(zx, zz, near)) || IsSpawnCore(zx, zz))
        return false;
    if (IsParkAnchor(zx, zz, near))
        return true;
    const std::int64_t west = WrappingSub(zx, 1), north = WrappingSub(zz, 1);
    return (IsParkAnchor(west, zz, near) && (ParkShape(west, zz) & 1) != 0) ||
           (IsParkAnchor(zx, north, near) && (ParkShape(zx, north) & 2) != 0);
}

bool ZoneTier::IsSparseCell(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    const RegionKind rk = RegionKindOf(zx, zz, near);
    const std::int32_t threshold = rk == R::Suburb ? 300 : rk == R::City ? 200 : 0;
    if (OutdoorHash::Permille(m_seed, SparseSalt, zx, zz) >= threshold)
        return false;
    // Ring cells are forced by SolveWindow; holding a cell beside them to two road edges could
    // leave it without a tile that fits its neighbours' roads.
    return !IsBusRingCell(zx, WrappingSub(zz, 1), near) && !IsBusRingCell(WrappingAdd(zx, 1), zz, near) &&
           !IsBusRingCell(zx, WrappingAdd(zz, 1), near) && !IsBusRingCell(WrappingSub(zx, 1), zz, near);
}

// Both cells must sit at the same ring distance, so the road follows the ring and does not cut
// across it. Around a centre at (0, 0) with at least one loop, the north edge of (2, 0) joins
// distance 2 to distance 2 and is a road; the west edge joins 2 to 1 and is not.
bool ZoneTier::IsBusRingEdge(std::int64_t zx, std::int64_t zz, bool north, const Near& near) const
{
    const std::int64_t ox = north ? zx : WrappingSub(zx, 1);
    const std::int64_t oz = north ? WrappingSub(zz, 1) : zz;
    if (!near.Cities || RegionKindOf(zx, zz, near) == R::Water || RegionKindOf(ox, oz, near) == R::Water)
        return false;
    return AnyNearbyCity(zx, zz, near, [&](const CityInfo& city) {
        const std::int64_t d = RingDistance(city, zx, zz);
        return d == RingDistance(city, ox, oz) && IsRingRadius(city, d);
    });
}

bool ZoneTier::EdgeRoad(std::int64_t zx, std::int64_t zz, bool north, const Near& near) const
{
    if (near.Memo == nullptr)
        return ComputeEdgeRoad(zx, zz, north, near);
    const std::uint64_t ix = static_cast<std::uint64_t>(zx) - static_cast<std::uint64_t>(near.Memo->X0);
    const std::uint64_t iz = static_cast<std::uint64_t>(zz) - static_cast<std::uint64_t>(near.Memo->Z0);
    constexpr auto Span = static_cast<std::uint64_t>(WindowMemo::Span);
    if (ix >= Span || iz >= Span)
        return ComputeEdgeRoad(zx, zz, north, near);
    // Two slots per cell, west then north. Edges are named by the cell to their south or east, so
    // neighbours sharing an edge share its slot.
    std::int8_t& road = near.Memo->Roads[2 * (iz * Span + ix) + (north ? 1 : 0)];
    if (road < 0)
        road = ComputeEdgeRoad(zx, zz, north, near) ? 1 : 0;
    return road != 0;
}

bool ZoneTier::ComputeEdgeRoad(std::int64_t zx, std::int64_t zz, bool north, const Near& near) const
{
    // The north and west edges of cell (0, 0) are roads whatever the seed, before stations, rings
    // and chance are asked.
    if (zx == 0 && zz == 0)
        return true;
    const auto stationsOf = [&](std::int64_t bx, std::int64_t bz) -> const std::vector<StationSite>& {
        return StationsOf(bx, bz, near);
    };
    if ((near.Stations && m_cities->IsStationAccessEdge(zx, zz, north, stationsOf)) ||
        IsBusRingEdge(zx, zz, north, near))
        return true;
    const std::int64_t ox = north ? zx : WrappingSub(zx, 1);
    const std::int64_t oz = north ? WrappingSub(zz, 1) : zz;
    // The stricter side decides: City beside Wilderness gives min(700, 60) = 60 in 1000, and a
    // Water side gives 0. Separate salts keep the two edges of one cell independent.
    const std::int32_t p = std::min(RoadPermille(RegionKindOf(zx, zz, near)), RoadPermille(RegionKindOf(ox, oz, near)));
    return p > 0 && OutdoorHash::Permille(m_seed, north ? NorthRoadSalt : WestRoadSalt, zx, zz) < p;
}

// East and south are asked as the west edge of the cell to the east and the north edge of the cell
// to the south. That way both owners of an edge read one decision and their tiles match. Roads to
// north and south give 1 | 4 = 5.
std::uint8_t ZoneTier::EdgeNibble(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    const bool n = EdgeRoad(zx, zz, true, near);
    const bool e = EdgeRoad(WrappingAdd(zx, 1), zz, false, near);
    const bool s = EdgeRoad(zx, WrappingAdd(zz, 1), true, near);
    const bool w = EdgeRoad(zx, zz, false, near);
    return static_cast<std::uint8_t>((n ? 1 : 0) | (e ? 2 : 0) | (s ? 4 : 0) | (w ? 8 : 0));
}

// Settles a cell from the seed and its surroundings alone, without the solver, so two windows that
// share the cell get the same tile. The order is precedence: spawn core, park by river or lake,
// waterfront, park cluster, then a weighted draw from the region's kinds. Stations are not
// considered here; SolveWindow handles them first.
std::int32_t ZoneTier::PriorTile(std::int64_t zx, std::int64_t zz, const Near& near) const
{
    DeterministicRng rng(SeedDerivation::Derive(m_seed, static_cast<std::int32_t>(TierIndex), zx, zz, SpawnCoreSalt));
    ZoneKind kind;
    const bool core = IsSpawnCore(zx, zz);
    const RiverRole river = core ? RiverRole::None : RiverRoleOf(zx, zz, near);
    if (core)
        kind = SpawnCoreKinds[static_cast<std::size_t>(rng.NextInt(3))];
    else if (river == RiverRole::Park || IsLakeShoreCell(zx, zz, near))
        kind = Z::Park;
    else if (river == RiverRole::Waterfront)
        kind = Z::Commercial;
    else if (IsParkCluster(zx, zz, near))
        kind = Z::Park;
    else {
        const auto rk = static_cast<std::size_t>(RegionKindOf(zx, zz, near));
        kind = Allowed[rk][static_cast<std::size_t>(rng.WeightedPick(m_tables[rk].Weights))];
    }
    return kind == Z::Water ? 0 : TileOf(kind, EdgeNibble(zx, zz, near));
}

// The overloads from here on answer single questions without a window at hand: each takes the
// surroundings from NearOf and passes them to the version above.
bool ZoneTier::IsStationCell(std::int64_t zx, std::int64_t zz) const
{
    return IsStationCell(zx, zz, NearOf(zx, zz));
}
bool ZoneTier::IsLakeShoreCell(std::int64_t zx, std::int64_t zz) const
{
    return IsLakeShoreCell(zx, zz, NearOf(zx, zz));
}
std::int64_t ZoneTier::BusRingRadiusAt(std::int64_t zx, std::int64_t zz) const
{
    return BusRingRadiusAt(zx, zz, NearOf(zx, zz));
}
bool ZoneTier::IsBusRingCell(std::int64_t zx, std::int64_t zz) const
{
    return IsBusRingCell(zx, zz, NearOf(zx, zz));
}
bool ZoneTier::IsParkAnchor(std::int64_t zx, std::int64_t zz) const
{
    return IsParkAnchor(zx, zz, NearOf(zx, zz));
}
bool ZoneTier::IsParkCluster(std::int64_t zx, std::int64_t zz) const
{
    return IsParkCluster(zx, zz, NearOf(zx, zz));
}
bool ZoneTier::IsSparseCell(std::int64_t zx, std::int64_t zz) const
{
    return IsSparseCell(zx, zz, NearOf(zx, zz));
}
bool ZoneTier::IsBusRingEdge(std::int64_t zx, std::int64_t zz, bool north) const
{
    return IsBusRingEdge(zx, zz, north, NearOf(zx, zz));
}
bool ZoneTier::EdgeRoad(std::int64_t zx, std::int64_t zz, bool north) const
{
    return EdgeRoad(zx, zz, north, NearOf(zx, zz));
}
std::uint8_t ZoneTier::EdgeNibble(std::int64_t zx, std::int64_t zz) const
{
    return EdgeNibble(zx, zz, NearOf(zx, zz));
}
std::int32_t ZoneTier::PriorTile(std::int64_t zx, std::int64_t zz) const
{
    return PriorTile(zx, zz, NearOf(zx, zz));
}

const ZoneTier::Near& ZoneTier::WindowNear(std::int64_t wx, std::int64_t wz) const
{
    return m_near.GetOrAdd(wx, wz, [&] { return NearWindow(wx, wz); });
}

ZoneTier::Near ZoneTier::NearWindow(std::int64_t wx, std::int64_t wz) const
{
    // The predicates of a window's cells reach at most three cells beyond its halo.
    constexpr std::int64_t Reach = 4;
    const std::int64_t x0 = WrappingSub(TierWindow::CellOf(wx, 0), Reach),
                       x1 = WrappingAdd(TierWindow::CellOf(wx, 15), Reach);
    const std::int64_t z0 = WrappingSub(TierWindow::CellOf(wz, 0), Reach),
                       z1 = WrappingAdd(TierWindow::CellOf(wz, 15), Reach);
    // For window 0 the range is -4 to 19. In the last window, cell 15 is the largest signed 64-bit
    // number and adding 4 wraps to a negative one, which would leave the loops below nothing to
    // visit.
    if (x0 > x1 || z0 > z1)
        return Anything; // the cells wrap around the edge of the 64-bit grid
    // Every city and station site a predicate asks for lies in the blocks around these cells.
    Near near{false, false};
    // One block more on each side, because AnyNearbyCity looks at the 3 x 3 blocks around a cell's
    // own.
    const std::int64_t bx0 = Seams::WorldScale::CityBlockOfZone(x0) - 1,
                       bx1 = Seams::WorldScale::CityBlockOfZone(x1) + 1;
    const std::int64_t bz0 = Seams::WorldScale::CityBlockOfZone(z0) - 1,
                       bz1 = Seams::WorldScale::CityBlockOfZone(z1) + 1;
    // The tables are filled only if the range fits their fixed width; the two flags are worked out
    // either way.
    const bool tabled = bx1 - bx0 < MaxNearBlocks && bz1 - bz0 < MaxNearBlocks;
    if (tabled) {
        near.BlockX0 = bx0;
        near.BlockZ0 = bz0;
        near.BlocksX = static_cast<std::int32_t>(bx1 - bx0 + 1);
        near.BlocksZ = static_cast<std::int32_t>(bz1 - bz0 + 1);
    }
    for (std::int64_t bz = bz0; bz <= bz1; ++bz)
        for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
            const CityInfo& city = m_cities->GetCity(bx, bz);
            const std::vector<StationSite>& stations = m_cities->GetStations(bx, bz);
            if (tabled) {
                const auto i = static_cast<std::size_t>((bz - bz0) * MaxNearBlocks + (bx - bx0));
                // Pointers, not copies, which end up in a cached record: the city and station data
                // must stay where they are for as long as m_near keeps it.
                near.BlockCities[i] = &city;
                near.BlockStations[i] = &stations;
            }
            near.Cities = near.Cities || city.Exists;
            for (const StationSite& site : stations)
                near.Stations =
                    near.Stations || (site.ZoneX >= x0 && site.ZoneX <= x1 && site.ZoneZ >= z0 && site.ZoneZ <= z1);
        }
    return near;
}

// Cells fall into three groups. Stations get a hub tile, ring and border cells get their prior
// tile, and both fix their roads through EdgeNibble. The rest keep a choice of tiles and leave
// their roads to the solver, which then has to join the fixed ones.
ZoneTier::Cells ZoneTier::SolveWindow(std::int64_t wx, std::int64_t wz) const
{
    WindowMemo memo(wx, wz);
    // A copy, because the cached record is shared: the pointer to this call's memo must not end up
    // in it, nor outlive this call.
    Near near = WindowNear(wx, wz);
    near.Memo = &memo;
    Wfc::WfcWindow window(m_tiles, TierWindow::Size, TierWindow::Size);
    for (std::int32_t z = -1; z <= TierWindow::Size; ++z)
        for (std::int32_t x = -1; x <= TierWindow::Size; ++x) {
            const std::int64_t zx = TierWindow::CellOf(wx, x), zz = TierWindow::CellOf(wz, z);
            if (IsStationCell(zx, zz, near)) {
                window.ForceTile(x, z, TransportHubTile + EdgeNibble(zx, zz, near));
                continue;
            }
            // Cell 15 of window 0 and halo cell -1 of window 1 are the same global cell, and both
            // windows force the same tile there. So each window can be solved alone and still meet
            // its neighbours.
            const bool border = x < 1 || x > 14 || z < 1 || z > 14;
            if (border || IsBusRingCell(zx, zz, near)) {
                window.ForceTile(x, z, PriorTile(zx, zz, near));
                continue;
            }
            const RegionTables& tables = m_tables[static_cast<std::size_t>(RegionKindOf(zx, zz, near))];
            // Follows the precedence of PriorTile but names a set of tiles instead of choosing
            // one, with the sparse limit as a last case. The pointer avoids copying a mask vector
            // for each cell.
            const std::vector<std::uint64_t>* mask = &tables.AllMask;
            const bool core = IsSpawnCore(zx, zz);
            const RiverRole river = core ? RiverRole::None : RiverRoleOf(zx, zz, near);
            if (core)
                mask = &m_spawnCoreMask;
            else if (river == RiverRole::Park || IsLakeShoreCell(zx, zz, near))
                mask = &m_parkMask;
            else if (river == RiverRole::Waterfront)
                mask = &m_commercialMask;
            else if (IsParkCluster(zx, zz, near))
                mask = &m_parkMask;
            else if (IsSparseCell(zx, zz, near))
                mask = &tables.SparseMask;
            window.RestrictToMask(x, z, *mask);
        }
    window.Solve(TierWindow::Seed(m_seed, TierIndex, wx, wz));

    Cells cells{};
    // The highest id is 10 * 16 + 15 = 175, so 16 bits hold it.
    for (std::int32_t z = 0; z < TierWindow::Size; ++z)
        for (std::int32_t x = 0; x < TierWindow::Size; ++x)
            cells[static_cast<std::size_t>(z * TierWindow::Size + x)] = static_cast<std::int16_t>(window.GetTile(x, z));
    return cells;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
