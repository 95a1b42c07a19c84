/*
 * Narrows the set of tiles each cell may still hold, kept as one bitset per cell beside a count of
 * its set bits. Forcing and restricting rewrite the bits and the count together, because GetTileId
 * goes by the count when it decides whether a cell is settled. Tile ids are turned into bit
 * positions through the tile set, and a cell number is checked before its slice of the shared
 * vector is taken.
 */
#include "worldgen/wfc/WfcState.hpp"

#include <bit>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

WfcState::WfcState(std::shared_ptr<const TileSet> tileSet, std::int32_t cellCount)
{
    if (!tileSet)
        throw Core::ArgumentNullError("tileSet");
    if (cellCount < 1)
        throw Core::ArgumentOutOfRangeError("Cell count must be >= 1.", "cellCount");
    // The move empties the parameter, so the lines below read the tile set through the member.
    m_tileSet = std::move(tileSet);
    m_words = static_cast<std::size_t>(m_tileSet->Words());
    const auto all = m_tileSet->AllMask();
    Domains.resize(static_cast<std::size_t>(cellCount) * m_words);
    for (std::size_t c = 0; c < static_cast<std::size_t>(cellCount); ++c)
        std::copy(all.begin(), all.end(), Domains.begin() + static_cast<std::ptrdiff_t>(c * m_words));
    Counts.assign(static_cast<std::size_t>(cellCount), m_tileSet->Count());
}

void WfcState::ForceTile(std::int32_t cell, std::int32_t tileId)
{
    // The id and the cell are both checked before the fill, so a call that throws leaves the
    // domain as it was.
    const std::int32_t index = RequireIndex(tileId);
    CheckCell(cell);
    auto d = Domain(cell);
    std::fill(d.begin(), d.end(), 0);
    // Tile index 70 becomes bit 6 of word 1.
    d[static_cast<std::size_t>(index) / 64] = 1ull << (index % 64);
    Counts[static_cast<std::size_t>(cell)] = 1;
}

void WfcState::RestrictTo(std::int32_t cell, std::span<const std::int32_t> tileIds)
{
    CheckCell(cell);
    // Every id is checked before the domain changes, so an unknown id leaves the cell as it was.
    for (std::int32_t id : tileIds)
        RequireIndex(id);
    RestrictToMask(cell, m_tileSet->MaskOf(tileIds));
}

void WfcState::RestrictToMask(std::int32_t cell, std::span<const std::uint64_t> mask)
{
    CheckCell(cell);
    // The loop below reads m_words words of the mask, so a shorter one would be read past its end.
    if (mask.size() != m_words)
        throw Core::ArgumentError(fmt::format("A domain mask of this TileSet has {} words.", m_words), "mask");
    auto d = Domain(cell);
    std::int32_t count = 0;
    for (std::size_t w = 0; w < m_words; ++w) {
        // Intersecting means a tile removed earlier cannot come back here: 0110 restricted by 0011
        // leaves 0010 and a count of 1.
        d[w] &= mask[w];
        if (d[w] != 0)
            count += Core::BitCount(d[w]);
    }
    Counts[static_cast<std::size_t>(cell)] = count;
}

std::int32_t WfcState::GetTileId(std::int32_t cell) const
{
    CheckCell(cell);
    // An empty domain and one with several tiles both give -1, so callers that must tell them
    // apart have to look at Counts.
    if (Counts[static_cast<std::size_t>(cell)] != 1)
        return -1;
    const auto d = Domain(cell);
    // The reverse of the mapping in ForceTile: bit 6 of word 1 is tile 1 * 64 + 6 = 70.
    for (std::size_t w = 0; w < m_words; ++w)
        if (d[w] != 0)
            return m_tileSet->Tiles()[w * 64 + static_cast<std::size_t>(std::countr_zero(d[w]))].Id;
    return -1;
}

std::int32_t WfcState::RequireIndex(std::int32_t tileId) const
{
    const std::int32_t index = m_tileSet->IndexOf(tileId);
    if (index < 0)
        throw Core::ArgumentError(fmt::format("Tile id {} is not in this state's TileSet.", tileId), "tileId");
    return index;
}

void WfcState::CheckCell(std::int32_t cell) const
{
    if (cell < 0 || cell >= CellCount())
        throw Core::ArgumentOutOfRangeError(fmt::format("Cell must be in [0, {}).", CellCount()), "cell");
}

} // namespace Kestrelmoor::WorldGen::Wfc
