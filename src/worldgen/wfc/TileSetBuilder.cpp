/*
 * Gathers tiles in insertion order and turns them into a shared, read-only set. Add checks only
 * the weight; the checks that depend on the whole collection wait until Build, which sorts the
 * tile positions by id, rejects duplicates and resolves the fallback. Build copies the tiles and
 * changes nothing in the builder, so it can be called again after more additions.
 */
#include "worldgen/wfc/TileSetBuilder.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

TileSetBuilder& TileSetBuilder::Add(const TileDefinition& tile)
{
    if (tile.Weight < 1)
        throw Core::ArgumentOutOfRangeError(
            fmt::format("Tile {}: weight must be >= 1 (fixed-point share of the roll).", tile.Id), "tile", tile.Weight);
    m_tiles.push_back(tile);
    return *this;
}

TileSetBuilder& TileSetBuilder::SetFallback(std::int32_t tileId)
{
    // The id is not looked up here, so the fallback may be named before its tile is added.
    m_fallbackId = tileId;
    m_hasFallback = true;
    return *this;
}

std::shared_ptr<const TileSet> TileSetBuilder::Build() const
{
    if (m_tiles.empty())
        throw Core::InvalidOperationError("A TileSet requires at least one tile.");
    for (const auto& t : m_tiles)
        if (t.PortCount() != m_sideCount)
            throw Core::InvalidOperationError(fmt::format("Tile {} carries {} ports but the set has {} side labels.",
                                                          t.Id, t.PortCount(), m_sideCount));

    std::vector<std::int32_t> order(m_tiles.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting positions instead of tiles keeps insertion indices intact. Ids 9, 4, 6 give the
    // order 1, 2, 0. Equal ids end up adjacent, so the duplicate check needs to compare neighbours
    // only.
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const auto ia = m_tiles[static_cast<std::size_t>(a)].Id;
        const auto ib = m_tiles[static_cast<std::size_t>(b)].Id;
        return ia != ib ? ia < ib : a < b;
    });
    std::vector<std::int32_t> sortedIds;
    sortedIds.reserve(order.size());
    for (std::int32_t i : order)
        sortedIds.push_back(m_tiles[static_cast<std::size_t>(i)].Id);
    for (std::size_t i = 1; i < sortedIds.size(); ++i)
        if (sortedIds[i] == sortedIds[i - 1])
            throw Core::InvalidOperationError(fmt::format("Duplicate tile id {}.", sortedIds[i]));

    const std::int32_t fallbackId = m_hasFallback ? m_fallbackId : m_tiles.front().Id;
    const auto it = std::lower_bound(sortedIds.begin(), sortedIds.end(), fallbackId);
    if (it == sortedIds.end() || *it != fallbackId)
        throw Core::InvalidOperationError(fmt::format("Fallback tile id {} is not in the set.", fallbackId));
    // Must be read before order is moved into the set.
    const std::int32_t fallbackIndex = order[static_cast<std::size_t>(it - sortedIds.begin())];

    // The TileSet constructor is private and open to this friend class, which std::make_shared
    // could not use.
    return std::shared_ptr<const TileSet>(
        new TileSet(m_tiles, m_sideCount, std::move(sortedIds), std::move(order), fallbackId, fallbackIndex));
}

} // namespace Kestrelmoor::WorldGen::Wfc
