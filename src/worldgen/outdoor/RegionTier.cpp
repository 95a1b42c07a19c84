/*
 * Assigns region cells a kind and a danger, one window at a time. GetCell goes through the window
 * cache, which is given SolveWindow to produce windows. SolveWindow pins the spawn cells to
 * CityCore and water cells to Water, and restricts the rest to a list that ListOf chooses from the
 * city field, villages, a wasteland draw and the terrain; the tile solver then picks within the
 * list and Danger rates the result. These steps read the terrain tier and the city grid but not
 * GetCell, so solving one window does not ask for another.
 */
#include "worldgen/outdoor/RegionTier.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/WfcWindow.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingSub;
using RK = RegionKind;

// Tile weights by kind.
constexpr std::array<std::int32_t, RegionKindCount> Weights{1, 10, 14, 18, 5, 10, 10, 4};
// Danger base by kind, in per mille.
constexpr std::array<std::int32_t, RegionKindCount> DangerBase{0, 200, 30, 20, 150, 50, 0, 700};

// The kinds a cell may take under each condition. A single entry fixes the result; of two, the
// tile weights favour one, as City with 10 against 5 for IndustrialBelt.
constexpr std::array<RK, 1> CoreList{RK::CityCore};
constexpr std::array<RK, 2> CityList{RK::City, RK::IndustrialBelt};
constexpr std::array<RK, 2> SuburbList{RK::Suburb, RK::Farmland};
constexpr std::array<RK, 1> VillageList{RK::Suburb};
constexpr std::array<RK, 1> WastelandList{RK::Wasteland};
constexpr std::array<RK, 1> FloodPlainList{RK::Farmland};
constexpr std::array<RK, 2> RollingList{RK::Farmland, RK::Wilderness};
constexpr std::array<RK, 1> WildList{RK::Wilderness};

// The restriction lists of KindsFor, in the order of its conditions.
constexpr std::array<std::span<const RK>, 8> KindLists{
    CoreList, CityList, SuburbList, VillageList, WastelandList, FloodPlainList, RollingList, WildList,
};
// These positions index both KindLists and m_masks, which the constructor fills in the same order;
// a list added or moved there must change place here as well.
enum ListIndex : std::size_t { InCore, InCity, InSuburb, InVillage, InWasteland, InFloodPlain, InRolling, InWild };

// 1024 - 128 * distance without overflow for any distance (the cone of a far cell is very negative).
constexpr std::int64_t Cone(std::int64_t top, std::int64_t distance)
{
    // With a distance of 0 or more the result cannot exceed top, so only the low end is clamped.
    // From 1024, distances 1, 2 and 3 give 896, 768 and 640, the thresholds of ListOf.
    const __int128 v = static_cast<__int128>(top) - static_cast<__int128>(distance) * 128;
    return v < std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::min()
                                                        : static_cast<std::int64_t>(v);
}

// Cells -1 and 0 are both at distance 0, so the two sides mirror: 2 and -3 are each 2 away. Adding
// 1 before negating keeps the lowest int64 from overflowing.
constexpr std::int64_t SpawnAxisDistance(std::int64_t r)
{
    if (r > 0)
        return r;
    if (r >= -1)
        return 0;
    return -(r + 1);
}

// Calls visit(bx, bz, cone) for every existing city of the 3 x 3 city blocks around the region
// cell, z offset outer and x offset inner; block (0, 0) is left out, the spawn cone stands in for it.
template <typename TCities, typename TVisit>
void ForEachCityCone(const TCities& cities, std::int64_t rx, std::int64_t rz, TVisit&& visit)
{
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            // Wrapping sums keep coordinates at the ends of the int64 range free of signed
            // overflow, which would be undefined behaviour.
            const std::int64_t bx = WrappingAdd(Seams::WorldScale::CityBlockOfRegion(rx), dx);
            const std::int64_t bz = WrappingAdd(Seams::WorldScale::CityBlockOfRegion(rz), dz);
            if (bx == 0 && bz == 0)
                continue;
            const CityInfo& city = cities.GetCity(bx, bz);
            if (city.Exists)
                visit(bx, bz,
                      Cone(1024, CityGrid::Chebyshev(WrappingSub(rx, Seams::WorldScale::RegionOfVoxel(city.CenterX)),
                                                     WrappingSub(rz, Seams::WorldScale::RegionOfVoxel(city.CenterZ)))));
        }
}

// The city field of a cell: the strongest of the spawn's, the nearby cities' and the nearby towns'
// cones. The towns and cities come from `cities`, the grid itself or a cache in front of it.
template <typename TCities>
std::int64_t FieldOver(const TCities& cities, std::int64_t rx, std::int64_t rz)
{
    std::int64_t best = std::max<std::int64_t>(0, Cone(1024, RegionTier::SpawnDistance(rx, rz)));
    ForEachCityCone(cities, rx, rz,
                    [&](std::int64_t, std::int64_t, std::int64_t cone) { best = std::max(best, cone); });
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            // A town's cone starts lower: 832 at its own cell reaches the city list, 704 next to
            // it the suburb list, and 576 two cells off neither.
            const TownInfo& town = cities.GetTown(WrappingAdd(Seams::WorldScale::TerrainOfRegion(rx), dx),
                                                  WrappingAdd(Seams::WorldScale::TerrainOfRegion(rz), dz));
            if (town.Exists)
                best = std::max(
                    best, Cone(832, CityGrid::Chebyshev(WrappingSub(rx, town.CellX), WrappingSub(rz, town.CellZ))));
        }
    return best;
}

// The towns and cities that the cells of one window look at. The window's cells share nearly all
// of them (256 cells ask nine towns and nine cities each, a few dozen in all), so each is looked up
// in the grid once and then found here by its coordinates. The grid's references stay valid as
// long as the grid.
class WindowNeighbours {
public:
    // Lookups write to mutable slots in const methods without a lock, so an instance must stay
    // with one solve on one thread.
    explicit WindowNeighbours(const CityGrid& grid) : m_grid(grid) {}

    const TownInfo& GetTown(std::int64_t tx, std::int64_t tz) const
    {
        return Find(m_towns, tx, tz, [&]() -> const TownInfo& { return m_grid.GetTown(tx, tz); });
    }
    const CityInfo& GetCity(std::int64_t bx, std::int64_t bz) const
    {
        return Find(m_cities, bx, bz, [&]() -> const CityInfo& { return m_grid.GetCity(bx, bz); });
    }

private:
    // Value tells an empty slot from a filled one, since (0, 0) is a real key.
    template <typename T>
    struct Slot {
        std::int64_t X = 0;
        std::int64_t Z = 0;
        const T* Value = nullptr;
    };
    static constexpr std::size_t SlotBits = 7;

    // Direct-mapped by the key's hash: a slot another key took is taken back from the grid.
    template <typename T, typename TFetch>
    static const T& Find(std::array<Slot<T>, std::size_t{1} << SlotBits>& slots, std::int64_t x, std::int64_t z,
                         TFetch&& fetch)
    {
        Slot<T>& slot = slots[static_cast<std::size_t>(Seams::CellKeyHash::Mixed(x, z) >> (64 - SlotBits))];
        if (slot.Value == nullptr || slot.X != x || slot.Z != z)
            slot = {x, z, &fetch()};
        // Refers to the grid's own object, so a reference handed out earlier survives when another
        // key takes the slot.
        return *slot.Value;
    }

    const CityGrid& m_grid;
    mutable std::array<Slot<TownInfo>, std::size_t{1} << SlotBits> m_towns{};
    mutable std::array<Slot<CityInfo>, std::size_t{1} << SlotBits> m_cities{};
};

} // namespace

std::shared_ptr<const Wfc::TileSet> RegionTier::BuildTileSet()
{
    Wfc::TileSetBuilder builder(4);
    for (std::int32_t k = 0; k < RegionKindCount; ++k) {
        Wfc::TileDefinition tile;
        // Tile ids equal the enum values, which lets SolveWindow cast between kind and tile.
        tile.Id = k;
        tile.Weight = Weights[static_cast<std::size_t>(k)];
        builder.Add(tile);
    }
    builder.SetFallback(FallbackTileId);
    return builder.Build();
}

RegionTier::RegionTier(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain,
                       std::shared_ptr<const CityGrid> cities)
    : m_seed(seed),
      m_terrain(std::move(terrain)),
      m_cities(std::move(cities)),
      m_tiles(BuildTileSet()),
      m_cache([this](std::int64_t wx, std::int64_t wz) { return SolveWindow(wx, wz); })
{
    if (!m_terrain)
        throw Core::ArgumentNullError("terrain");
    if (!m_cities)
        throw Core::ArgumentNullError("cities");
    for (std::span<const RK> list : KindLists) {
        std::vector<std::int32_t> ids;
        for (RK kind : list)
            ids.push_back(static_cast<std::int32_t>(kind));
        m_masks.push_back(m_tiles->MaskOf(ids));
    }
}

RegionCellInfo RegionTier::GetCell(std::int64_t rx, std::int64_t rz) const
{
    // IndexOf must match the row order, z * Size + x, in which SolveWindow stores its cells.
    return m_cache.Get(TierWindow::Of(rx), TierWindow::Of(rz))[static_cast<std::size_t>(TierWindow::IndexOf(rx, rz))];
}

bool RegionTier::IsSpawnPinned(std::int64_t rx, std::int64_t rz)
{
    return (rx == -1 || rx == 0) && (rz == -1 || rz == 0);
}

std::int64_t RegionTier::SpawnDistance(std::int64_t rx, std::int64_t rz)
{
    return std::max(SpawnAxisDistance(rx), SpawnAxisDistance(rz));
}

std::int32_t RegionTier::FlattenWeight(RegionKind kind)
{
    return IsSettled(kind) ? 1024 : 0;
}

std::int64_t RegionTier::Field(std::int64_t rx, std::int64_t rz) const
{
    // Asks the grid directly where SolveWindow goes through WindowNeighbours; both run FieldOver
    // and so agree.
    return FieldOver(*m_cities, rx, rz);
}

RegionTier::CityCone RegionTier::CityConeAt(std::int64_t rx, std::int64_t rz) const
{
    // The spawn stands for block (0, 0) and goes first; the strict comparison lets a tie keep it,
    // or else the city visited earlier. Unlike Field, this ignores towns and can return a negative
    // strength.
    CityCone best{0, 0, Cone(1024, SpawnDistance(rx, rz))};
    ForEachCityCone(*m_cities, rx, rz, [&](std::int64_t bx, std::int64_t bz, std::int64_t cone) {
        if (cone > best.Strength)
            best = CityCone{bx, bz, cone};
    });
    return best;
}

bool RegionTier::IsWaterParent(std::int64_t rx, std::int64_t rz) const
{
    // Reads terrain alone, so it can be used while a window is being solved.
    return IsWater(
        m_terrain->GetCell(Seams::WorldScale::TerrainOfRegion(rx), Seams::WorldScale::TerrainOfRegion(rz)).Kind);
}

bool RegionTier::AnyNeighborWater(std::int64_t rx, std::int64_t rz) const
{
    return IsWaterParent(rx, WrappingSub(rz, 1)) || IsWaterParent(WrappingAdd(rx, 1), rz) ||
           IsWaterParent(rx, WrappingAdd(rz, 1)) || IsWaterParent(WrappingSub(rx, 1), rz);
}

bool RegionTier::IsLakeWater(std::int64_t rx, std::int64_t rz) const
{
    // The solved kind is checked as well, because cells within 2 of the spawn stay land even over
    // a lake. This goes through GetCell, so SolveWindow must not use it.
    return GetCell(rx, rz).Kind == RegionKind::Water &&
           m_terrain->GetCell(Seams::WorldScale::TerrainOfRegion(rx), Seams::WorldScale::TerrainOfRegion(rz)).Kind ==
               TerrainKind::Lake;
}

std::size_t RegionTier::ListOf(std::int64_t rx, std::int64_t rz) const
{
    return ListOf(rx, rz, Field(rx, rz));
}

std::size_t RegionTier::ListOf(std::int64_t rx, std::int64_t rz, std::int64_t field) const
{
    // The first match wins, so a strong city field overrules villages, wasteland and terrain.
    if (field >= 896)
        return InCore;
    if (field >= 768)
        return InCity;
    if (field >= 640)
        return InSuburb;
    if (m_cities->IsVillageAnchor(rx, rz))
        return InVillage;
    // Picks about 12 cells in 1000, and none beside water.
    if (!AnyNeighborWater(rx, rz) && OutdoorHash::Permille(m_seed, WastelandSalt, rx, rz) < 12)
        return InWasteland;
    switch (m_terrain->GetCell(Seams::WorldScale::TerrainOfRegion(rx), Seams::WorldScale::TerrainOfRegion(rz)).Kind) {
    case TerrainKind::FloodPlain: return InFloodPlain;
    case TerrainKind::Rolling: return InRolling;
    // SolveWindow brings no water cell this far: beyond distance 2 it forces Water, and nearer in
    // the spawn cone of at least 768 has already decided the list.
    default: return InWild;
    }
}

std::span<const RegionKind> RegionTier::KindsFor(std::int64_t rx, std::int64_t rz) const
{
    // Covers the list rules only. The water rule belongs to SolveWindow, so a water cell still
    // gets a list of land kinds here.
    return KindLists[ListOf(rx, rz)];
}

std::uint16_t RegionTier::Danger(RegionKind kind, std::int64_t rx, std::int64_t rz) const
{
    const std::int32_t base = DangerBase.at(static_cast<std::size_t>(kind));
    if (base == 0)
        return 0;
    // Adds up to an eighth of the base: Wasteland ranges over 700 to 787, Farmland over 30 to 33.
    const std::uint64_t jitter =
        OutdoorHash::Hash(m_seed, DangerSalt, rx, rz) % static_cast<std::uint64_t>(base / 8 + 1);
    return static_cast<std::uint16_t>(base + static_cast<std::int32_t>(jitter));
}

RegionTier::Cells RegionTier::SolveWindow(std::int64_t wx, std::int64_t wz) const
{
    // The halo stays free: without adjacency constraints it cannot influence the inner cells.
    Wfc::WfcWindow window(m_tiles, TierWindow::Size, TierWindow::Size);
    const WindowNeighbours neighbours(*m_cities);
    for (std::int32_t z = 0; z < TierWindow::Size; ++z)
        for (std::int32_t x = 0; x < TierWindow::Size; ++x) {
            const std::int64_t rx = TierWindow::CellOf(wx, x), rz = TierWindow::CellOf(wz, z);
            // The order matters: pinned cells are CityCore whatever the terrain, and cells up to
            // distance 2 skip the water test so that the surroundings of the spawn are land.
            if (IsSpawnPinned(rx, rz))
                window.ForceTile(x, z, static_cast<std::int32_t>(RegionKind::CityCore));
            else if (SpawnDistance(rx, rz) > 2 && IsWaterParent(rx, rz))
                window.ForceTile(x, z, static_cast<std::int32_t>(RegionKind::Water));
            else
                window.RestrictToMask(x, z, m_masks[ListOf(rx, rz, FieldOver(neighbours, rx, rz))]);
        }
    // The seed comes from the world seed, the tier and the window's coordinates, so the result
    // does not depend on which windows were solved before.
    window.Solve(TierWindow::Seed(m_seed, TierIndex, wx, wz));

    Cells cells{};
    for (std::int32_t z = 0; z < TierWindow::Size; ++z)
        for (std::int32_t x = 0; x < TierWindow::Size; ++x) {
            const auto kind = static_cast<RegionKind>(window.GetTile(x, z));
            // Danger needs the solved kind and the cell's world coordinates, hence this second
            // pass.
            cells[static_cast<std::size_t>(z * TierWindow::Size + x)] =
                RegionCellData{kind, Danger(kind, TierWindow::CellOf(wx, x), TierWindow::CellOf(wz, z))};
        }
    return cells;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
