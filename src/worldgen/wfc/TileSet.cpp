/*
 * Precomputes bitset tables that answer which tiles may sit beside which, so later queries are
 * mostly word-wise ANDs and ORs. The constructor first copies each tile's port labels into a flat
 * array, and all tables are derived from it: label groups per side, rows per label, an optional
 * packed form and the full row per tile. A tile is a bit position, its insertion index, in each of
 * them. IndexOf and MaskOf translate caller-facing ids into those positions.
 */
#include "worldgen/wfc/TileSet.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// The word count reads m_tiles, not the moved-from parameter, which works because m_tiles is
// declared, and so initialized, before m_words. Division rounds up: 64 tiles take one word, 65
// take two.
TileSet::TileSet(std::vector<TileDefinition> tiles, std::int32_t sideCount, std::vector<std::int32_t> sortedIds,
                 std::vector<std::int32_t> sortedIndices, std::int32_t fallbackId, std::int32_t fallbackIndex)
    : m_tiles(std::move(tiles)),
      m_words((static_cast<std::int32_t>(m_tiles.size()) + 63) / 64),
      m_sideCount(sideCount),
      m_sortedIds(std::move(sortedIds)),
      m_sortedIndices(std::move(sortedIndices)),
      m_fallbackId(fallbackId),
      m_fallbackIndex(fallbackIndex)
{
    const std::size_t count = m_tiles.size();
    const auto words = static_cast<std::size_t>(m_words);
    m_weights.reserve(count);
    for (const auto& t : m_tiles)
        m_weights.push_back(t.Weight);

    m_allMask.assign(words, 0);
    // Bits past the last tile stay zero, so 70 tiles set only bits 0 to 5 of the second word and
    // bit counts never include a tile that does not exist.
    for (std::size_t i = 0; i < count; ++i)
        m_allMask[i / 64] |= 1ull << (i % 64);

    // Labels read once per tile and side, so the table is built from plain arrays.
    const auto sides = static_cast<std::size_t>(sideCount);
    std::vector<std::uint16_t> labels(count * sides);
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t s = 0; s < sides; ++s)
            labels[k * sides + s] = m_tiles[k].Port(static_cast<int>(s));

    // Distinct labels per side and the tiles carrying each.
    std::vector<std::vector<std::uint16_t>> sideLabels(sides);
    m_labelCounts.resize(sides);
    m_labelTiles.resize(sides);
    for (std::size_t s = 0; s < sides; ++s) {
        auto& distinct = sideLabels[s];
        for (std::size_t k = 0; k < count; ++k)
            distinct.push_back(labels[k * sides + s]);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        m_labelCounts[s] = static_cast<std::int32_t>(distinct.size());
        m_labelTiles[s].assign(distinct.size() * words, 0);
        for (std::size_t k = 0; k < count; ++k) {
            // Each label is present in the sorted list, so lower_bound yields its rank. With
            // labels 7, 3, 7 the list is 3, 7 and tile 0 gets rank 1.
            const auto i = static_cast<std::size_t>(
                std::lower_bound(distinct.begin(), distinct.end(), labels[k * sides + s]) - distinct.begin());
            m_labelTiles[s][i * words + k / 64] |= 1ull << (k % 64);
        }
    }
    m_labelCompat.resize(sides * sides);
    for (std::size_t a = 0; a < sides; ++a)
        for (std::size_t b = 0; b < sides; ++b) {
            auto& rows = m_labelCompat[a * sides + b];
            rows.assign(sideLabels[a].size() * words, 0);
            // A label on side a that no tile carries on side b leaves its row all zero.
            for (std::size_t i = 0; i < sideLabels[a].size(); ++i)
                for (std::size_t l = 0; l < count; ++l)
                    if (labels[l * sides + b] == sideLabels[a][i])
                        rows[i * words + l / 64] |= 1ull << (l % 64);
        }

    // All label values of all sides, for the packed form.
    std::vector<std::uint16_t> values(labels);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    m_valueCount = static_cast<std::int32_t>(values.size());
    // Four fields of 16 bits fill one 64-bit word, hence both limits. Ranks come from the values
    // of all sides together, so a value has the same position in every field and two sides can be
    // compared directly. Rank 3 on side 2 is bit 2 * 16 + 3 = 35.
    if (sides <= 4 && values.size() <= static_cast<std::size_t>(PackedSideBits)) {
        m_packedValues.assign(count, 0);
        m_valueTiles.assign(sides * PackedSideBits * words, 0);
        for (std::size_t k = 0; k < count; ++k)
            for (std::size_t s = 0; s < sides; ++s) {
                const auto v = static_cast<std::size_t>(
                    std::lower_bound(values.begin(), values.end(), labels[k * sides + s]) - values.begin());
                m_packedValues[k] |= 1ull << (s * PackedSideBits + v);
                m_valueTiles[(s * PackedSideBits + v) * words + k / 64] |= 1ull << (k % 64);
            }
    }

    const std::size_t rowWords = count * words;
    m_compat.assign(sides * sides * rowWords, 0);
    for (std::size_t a = 0; a < sides; ++a)
        for (std::size_t b = 0; b < sides; ++b) {
            // Side pairs are laid out as a * sides + b, the order that Compat slices by.
            std::uint64_t* table = m_compat.data() + (a * sides + b) * rowWords;
            for (std::size_t k = 0; k < count; ++k) {
                std::uint64_t* row = table + k * words;
                const std::uint16_t label = labels[k * sides + a];
                for (std::size_t l = 0; l < count; ++l)
                    if (labels[l * sides + b] == label)
                        row[l / 64] |= 1ull << (l % 64);
            }
        }
}

std::int32_t TileSet::IndexOf(std::int32_t id) const
{
    const auto it = std::lower_bound(m_sortedIds.begin(), m_sortedIds.end(), id);
    // lower_bound stops at the first id not less than the wanted one, so a different id there
    // means the wanted one is absent.
    if (it == m_sortedIds.end() || *it != id)
        return -1;
    return m_sortedIndices[static_cast<std::size_t>(it - m_sortedIds.begin())];
}

std::vector<std::uint64_t> TileSet::MaskOf(std::span<const std::int32_t> tileIds) const
{
    std::vector<std::uint64_t> mask(static_cast<std::size_t>(m_words), 0);
    for (std::int32_t id : tileIds) {
        const std::int32_t index = IndexOf(id);
        if (index < 0)
            throw Core::ArgumentError(fmt::format("Tile id {} is not in this TileSet.", id), "tileIds");
        // Setting a bit twice changes nothing, so repeated ids are harmless, and an empty list
        // gives an all-zero mask.
        mask[static_cast<std::size_t>(index) / 64] |= 1ull << (index % 64);
    }
    return mask;
}

} // namespace Kestrelmoor::WorldGen::Wfc
