/*
 * Solves terrain cells in 16 x 16 windows by wave function collapse and turns each solved tile
 * into a kind, a river mask and a height. The constructor builds one tile set and, for each
 * continent kind, the bit masks of the tiles it permits. SolveWindow narrows the cells with those
 * masks, runs the solver from a seed tied to the window, and decodes the result. GetCell reaches
 * it through m_cache, so the masks must be in place before the first lookup.
 */
#include "worldgen/outdoor/TerrainTier.hpp"

#include "core/Errors.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/wfc/Direction.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/WfcWindow.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Wfc::Direction;

struct KindRow {
    std::int32_t PlainWeight;
    std::span<const std::uint8_t> Nibbles; // 0 first, then the river masks
    // Applies to each nonzero mask separately, so a kind's river share grows with the number of
    // its masks: FloodPlain has six river tiles of 3, together 18 against a plain 30.
    std::int32_t RiverWeight;
    std::int16_t BaseHeight;
};

constexpr std::array<std::uint8_t, 1> PlainOnly{0};
constexpr std::array<std::uint8_t, 5> OneSide{0, 1, 2, 4, 8};
// The six ways to set two of four bits: a river that enters by one edge leaves by another, whereas
// a OneSide mask lets it end in the cell.
constexpr std::array<std::uint8_t, 7> TwoSides{0, 3, 5, 6, 9, 10, 12};

// Indexed by TerrainKind.
constexpr std::array<KindRow, TerrainKindCount> Kinds{{
    {10, PlainOnly, 0, -10}, // Water
    {10, OneSide, 1, 1},     // Beach
    {30, TwoSides, 3, 3},    // FloodPlain
    {30, TwoSides, 2, 16},   // Rolling
    {20, PlainOnly, 0, 40},  // Foothill
    {20, PlainOnly, 0, 128}, // Peak
    {2, OneSide, 1, -8},     // Lake
}};

using K = TerrainKind;
constexpr std::array<K, 1> UnderWater{K::Water};
constexpr std::array<K, 3> UnderCoast{K::Water, K::Beach, K::FloodPlain};
constexpr std::array<K, 3> UnderLowland{K::FloodPlain, K::Rolling, K::Lake};
constexpr std::array<K, 3> UnderUpland{K::Rolling, K::Foothill, K::Lake};
constexpr std::array<K, 2> UnderHigh{K::Foothill, K::Peak};

// Indexed by continent kind.
constexpr std::array<std::span<const K>, ContinentTier::KindCount> Allowed{
    UnderWater, UnderWater, UnderCoast, UnderLowland, UnderUpland, UnderHigh,
};

constexpr std::uint16_t RiverLabel(std::uint8_t rivers, Direction d)
{
    return (rivers & Wfc::EdgeBit(d)) != 0 ? 2 : 1;
}

constexpr std::int32_t TileIdOf(TerrainKind kind, std::uint8_t rivers)
{
    // Masks stay below 16, so dividing by 100 gives the kind back and the remainder the mask:
    // FloodPlain with mask 5 is 205, and 205 / 100 = 2, 205 % 100 = 5.
    return static_cast<std::int32_t>(kind) * 100 + rivers;
}

const KindRow& RowOf(TerrainKind kind)
{
    return Kinds[static_cast<std::size_t>(kind)];
}

} // namespace

std::span<const std::uint8_t> TerrainTier::NibblesFor(TerrainKind kind)
{
    return RowOf(kind).Nibbles;
}

std::int16_t TerrainTier::BaseHeight(TerrainKind kind)
{
    return RowOf(kind).BaseHeight;
}

std::span<const TerrainKind> TerrainTier::AllowedUnder(ContinentKind parent)
{
    return Allowed[parent];
}

std::shared_ptr<const Wfc::TileSet> TerrainTier::BuildTileSet()
{
    Wfc::TileSetBuilder builder(4);
    for (std::int32_t k = 0; k < TerrainKindCount; ++k) {
        const auto kind = static_cast<TerrainKind>(k);
        const KindRow& row = RowOf(kind);
        for (std::uint8_t rivers : row.Nibbles) {
            Wfc::TileDefinition tile;
            tile.Id = TileIdOf(kind, rivers);
            tile.Weight = rivers == 0 ? row.PlainWeight : row.RiverWeight;
            tile.North = RiverLabel(rivers, Direction::North);
            tile.East = RiverLabel(rivers, Direction::East);
            tile.South = RiverLabel(rivers, Direction::South);
            tile.West = RiverLabel(rivers, Direction::West);
            builder.Add(tile);
        }
    }
    builder.SetFallback(FallbackTileId);
    return builder.Build();
}

TerrainTier::TerrainTier(std::uint64_t seed, std::shared_ptr<const ContinentTier> continent)
    : m_seed(seed),
      m_continent(std::move(continent)),
      m_tiles(BuildTileSet()),
      m_cache([this](std::int64_t wx, std::int64_t wz) { return SolveWindow(wx, wz); })
{
    if (!m_continent)
        throw Core::ArgumentNullError("continent");
    // Needs m_tiles, which the initialiser list has already built. The cache's lambda merely
    // stores this, so no window is solved before these sets exist.
    BuildParentSets();
}

void TerrainTier::BuildParentSets()
{
    for (std::size_t parent = 0; parent < Allowed.size(); ++parent)
        for (TerrainKind kind : Allowed[parent]) {
            m_parentPlainIds[parent].push_back(TileIdOf(kind, 0));
            for (std::uint8_t rivers : NibblesFor(kind))
                m_parentIds[parent].push_back(TileIdOf(kind, rivers));
        }
    for (std::size_t parent = 0; parent < Allowed.size(); ++parent) {
        m_parentMasks[parent] = m_tiles->MaskOf(m_parentIds[parent]);
        m_parentPlainMasks[parent] = m_tiles->MaskOf(m_parentPlainIds[parent]);
    }
}

TerrainCellInfo TerrainTier::GetCell(std::int64_t tx, std::int64_t tz) const
{
    return m_cache.Get(TierWindow::Of(tx), TierWindow::Of(tz))[static_cast<std::size_t>(TierWindow::IndexOf(tx, tz))];
}

TerrainTier::Cells TerrainTier::SolveWindow(std::int64_t wx, std::int64_t wz) const
{
    Wfc::WfcWindow window(m_tiles, TierWindow::Size, TierWindow::Size);
    // From -1 to 16 the loops also narrow the halo, whose cells may lie under a neighbouring
    // continent cell; hence the parent is looked up per cell.
    for (std::int32_t z = -1; z <= TierWindow::Size; ++z) {
        const std::int64_t cz = Seams::WorldScale::ContinentOfTerrain(TierWindow::CellOf(wz, z));
        for (std::int32_t x = -1; x <= TierWindow::Size; ++x) {
            const std::int64_t cx = Seams::WorldScale::ContinentOfTerrain(TierWindow::CellOf(wx, x));
            const ContinentKind parent = m_continent->GetCell(cx, cz).Kind;
            // Border covers the halo and the window's own outer ring, so river tiles are open to
            // cells 1 to 14 only. Cell 15 of one window and cell 0 of the next both stay plain,
            // and no river has to match across the seam.
            const bool border = x < 1 || x > 14 || z < 1 || z > 14;
            window.RestrictToMask(x, z, border ? m_parentPlainMasks[parent] : m_parentMasks[parent]);
        }
    }
    window.Solve(TierWindow::Seed(m_seed, TierIndex, wx, wz));

    Cells cells{};
    for (std::int32_t z = 0; z < TierWindow::Size; ++z)
        for (std::int32_t x = 0; x < TierWindow::Size; ++x) {
            const std::int32_t id = window.GetTile(x, z);
            const auto kind = static_cast<TerrainKind>(id / 100);
            std::int32_t height = BaseHeight(kind);
            if (!IsWater(kind)) {
                const std::int64_t tx = TierWindow::CellOf(wx, x);
                const std::int64_t tz = TierWindow::CellOf(wz, z);
                // Remainders 0 to 4 become -2 to 2, so a Peak cell ends between 126 and 130. Kinds
                // that count as water skip this and stay level at their base height.
                height += static_cast<std::int32_t>(OutdoorHash::Hash(m_seed, JitterSalt, tx, tz) % 5) - 2;
            }
            cells[static_cast<std::size_t>(z * TierWindow::Size + x)] =
                TerrainCellData{kind, static_cast<std::uint8_t>(id % 100), static_cast<std::int16_t>(height)};
        }
    return cells;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
