/*
 * Turns a seed into a continent kind per cell by solving windows of 16 x 16 cells. The constructor
 * builds the tile set, the lattice prior and, for each prior kind, the tiles an inner cell may
 * take. SolveWindow samples the prior, pins the border, restricts the interior and solves. GetCell
 * reads the result through the cache, whose callback is SolveWindow, and adds a climate that
 * depends on cz alone.
 */
#include "worldgen/outdoor/ContinentTier.hpp"

#include <algorithm>

#include "core/IntMath.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/WfcWindow.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

// The label is symmetric, so both sides of an edge get the same number: kinds 2 and 3 give 8 * 2 +
// 3 + 1 = 20 either way. Kinds stay below 8, so different pairs never share a label. Equal labels
// put both cells' kinds in one pair, hence within one kind.
constexpr std::uint16_t EdgeLabel(std::int32_t k, std::int32_t n)
{
    return static_cast<std::uint16_t>(8 * std::min(k, n) + std::max(k, n) + 1);
}

constexpr bool IsKind(std::int32_t k)
{
    return k >= 0 && k < ContinentTier::KindCount;
}

} // namespace

std::shared_ptr<const Wfc::TileSet> ContinentTier::BuildTileSet()
{
    Wfc::TileSetBuilder builder(4);
    for (std::int32_t k = 0; k < KindCount; ++k)
        for (std::int32_t dN = 0; dN < 3; ++dN)
            for (std::int32_t dE = 0; dE < 3; ++dE)
                for (std::int32_t dS = 0; dS < 3; ++dS)
                    for (std::int32_t dW = 0; dW < 3; ++dW) {
                        const std::int32_t n = k + dN - 1, e = k + dE - 1, s = k + dS - 1, w = k + dW - 1;
                        // At the ends of the range some deltas have no kind: kind 0 with dN = 0
                        // would need a neighbour of kind -1. Those ids are skipped, so the set has
                        // gaps.
                        if (!IsKind(n) || !IsKind(e) || !IsKind(s) || !IsKind(w))
                            continue;
                        const std::int32_t same = (n == k) + (e == k) + (s == k) + (w == k);
                        Wfc::TileDefinition tile;
                        tile.Id = TileId(k, dN, dE, dS, dW);
                        // Ranges from 2 with no equal neighbour to 14 with four, which favours
                        // broad areas of one kind.
                        tile.Weight = 3 * same + 2;
                        tile.North = EdgeLabel(k, n);
                        tile.East = EdgeLabel(k, e);
                        tile.South = EdgeLabel(k, s);
                        tile.West = EdgeLabel(k, w);
                        builder.Add(tile);
                    }
    // 341 is kind 3 with every delta 1: 300 + 27 + 9 + 3 + 1 + 1.
    builder.SetFallback(FallbackTileId);
    return builder.Build();
}

ContinentTier::ContinentTier(std::uint64_t seed)
    : m_seed(seed),
      m_tiles(BuildTileSet()),
      m_field(
          [seed](std::int64_t x, std::int64_t z) {
              // Values span 0 to 1535, six kinds of 256 each. Lattice points lie 8 cells apart, so
              // one cell's step changes the blend by at most 192 and the prior by at most one
              // kind.
              return static_cast<std::int64_t>(OutdoorHash::Hash(seed, LatticeSalt, x, z) % 1536);
          },
          3),
      m_cache([this](std::int64_t wx, std::int64_t wz) { return SolveWindow(wx, wz); })
{
    // Tiles are in ascending id order, which is the order kind, dN, dE, dS, dW.
    for (std::int32_t prior = 0; prior < KindCount; ++prior)
        for (const auto& tile : m_tiles->Tiles()) {
            const std::int32_t k = KindOfTile(tile.Id);
            if (k >= prior - 1 && k <= prior + 1)
                m_restrictions[static_cast<std::size_t>(prior)].push_back(tile.Id);
        }
    for (std::size_t prior = 0; prior < m_restrictions.size(); ++prior)
        m_restrictionMasks[prior] = m_tiles->MaskOf(m_restrictions[prior]);
}

ContinentCellInfo ContinentTier::GetCell(std::int64_t cx, std::int64_t cz) const
{
    const Cells& cells = m_cache.Get(TierWindow::Of(cx), TierWindow::Of(cz));
    return ContinentCellInfo{cells[static_cast<std::size_t>(TierWindow::IndexOf(cx, cz))], Climate(cz)};
}

ContinentKind ContinentTier::PriorKind(std::int64_t cx, std::int64_t cz) const
{
    return static_cast<ContinentKind>((m_field.Sample(cx, cz) / 256) & 0xFF);
}

std::int32_t ContinentTier::VariantOf(std::int32_t k, std::int32_t n, std::int32_t e, std::int32_t s, std::int32_t w)
{
    // Neighbouring priors differ by at most one kind, so the deltas are 0-2 and this is
    // 60k + 41 + 27n + 9e + 3s + w. Only across the 64-bit wrap of cell coordinates, where the
    // lattice is not continuous, can they differ more; clamping keeps the id a tile of the set.
    const auto delta = [k](std::int32_t m) { return std::clamp(m - k + 1, 0, 2); };
    // Kind 2 with neighbours 3, 2, 2, 1 gives deltas 2, 1, 1, 0 and id 267.
    return TileId(k, delta(n), delta(e), delta(s), delta(w));
}

std::int32_t ContinentTier::PriorVariant(std::int64_t cx, std::int64_t cz) const
{
    const auto prior = [this](std::int64_t x, std::int64_t z) { return std::int32_t{PriorKind(x, z)}; };
    const auto up = [](std::int64_t v, std::int64_t d) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(d));
    };
    return VariantOf(prior(cx, cz), prior(cx, up(cz, -1)), prior(up(cx, 1), cz), prior(cx, up(cz, 1)),
                     prior(up(cx, -1), cz));
}

ClimateBand ContinentTier::Climate(std::int64_t cz)
{
    const std::int64_t a = Core::FloorMod(cz, 40);
    // Folds the 40-row cycle into a climb and descent: row 27 becomes 13, band 2. Band 4 is
    // reached at row 20 only.
    const std::int64_t t = a <= 20 ? a : 40 - a;
    return static_cast<ClimateBand>(std::min<std::int64_t>(4, t / 5));
}

ContinentTier::Cells ContinentTier::SolveWindow(std::int64_t wx, std::int64_t wz) const
{
    // Priors of the window, its halo and one more ring (local -2 ... 17), each sampled once.
    constexpr std::int32_t Span = TierWindow::Size + 4;
    std::array<std::int32_t, Span * Span> priors{};
    for (std::int32_t z = -2; z < TierWindow::Size + 2; ++z)
        for (std::int32_t x = -2; x < TierWindow::Size + 2; ++x)
            priors[static_cast<std::size_t>((z + 2) * Span + (x + 2))] =
                PriorKind(TierWindow::CellOf(wx, x), TierWindow::CellOf(wz, z));
    const auto at = [&](std::int32_t x, std::int32_t z) {
        return priors[static_cast<std::size_t>((z + 2) * Span + (x + 2))];
    };

    Wfc::WfcWindow window(m_tiles, TierWindow::Size, TierWindow::Size);
    for (std::int32_t z = -1; z <= TierWindow::Size; ++z)
        for (std::int32_t x = -1; x <= TierWindow::Size; ++x) {
            // Local -1, 0, 15 and 16 are forced. Halo column 16 is the next window's column 0,
            // pinned there from the same priors, so the windows agree without reading each other.
            if (x < 1 || x > 14 || z < 1 || z > 14)
                window.ForceTile(x, z, VariantOf(at(x, z), at(x, z - 1), at(x + 1, z), at(x, z + 1), at(x - 1, z)));
            else
                window.RestrictToMask(x, z, m_restrictionMasks[static_cast<std::size_t>(at(x, z))]);
        }
    window.Solve(TierWindow::Seed(m_seed, TierIndex, wx, wz));

    Cells cells{};
    for (std::int32_t z = 0; z < TierWindow::Size; ++z)
        for (std::int32_t x = 0; x < TierWindow::Size; ++x)
            cells[static_cast<std::size_t>(z * TierWindow::Size + x)] = KindOfTile(window.GetTile(x, z));
    return cells;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
