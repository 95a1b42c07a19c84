#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "worldgen/wfc/TileDefinition.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

class TileSetBuilder;

// An immutable, checked set of tiles with its precomputed compatibility rows; shared freely
// between threads. Domains, weights and compatibility rows use the tile index (insertion
// position); callers see tile ids.
class TileSet {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(m_tiles.size()); }
    // 64-bit words of one domain bitset.
    std::int32_t Words() const { return m_words; }
    std::int32_t SideCount() const { return m_sideCount; }

    std::span<const TileDefinition> Tiles() const { return m_tiles; }
    std::span<const std::int32_t> Weights() const { return m_weights; }
    // Ids ascending, and the insertion index of each.
    std::span<const std::int32_t> SortedIds() const { return m_sortedIds; }
    std::span<const std::int32_t> SortedIndices() const { return m_sortedIndices; }

    std::int32_t FallbackId() const { return m_fallbackId; }
    std::int32_t FallbackIndex() const { return m_fallbackIndex; }

    // One domain with every tile's bit set.
    std::span<const std::uint64_t> AllMask() const { return m_allMask; }

    // Rows of side pair (a, b): row k (Words() words from k * Words()) has bit l set exactly when
    // tile l's label on side b equals tile k's label on side a.
    std::span<const std::uint64_t> Compat(int a, int b) const
    {
        const std::size_t rowWords = static_cast<std::size_t>(Count()) * static_cast<std::size_t>(m_words);
        return std::span<const std::uint64_t>(m_compat).subspan(
            static_cast<std::size_t>(a * m_sideCount + b) * rowWords, rowWords);
    }

    // The insertion index of the tile with this id, or -1.
    std::int32_t IndexOf(std::int32_t id) const;

    // A domain with the bits of the listed tile ids; an id not in the set is an argument error.
    std::vector<std::uint64_t> MaskOf(std::span<const std::int32_t> tileIds) const;

    // The same rows grouped by label: side a carries LabelCount(a) distinct labels (ascending);
    // TilesWithLabel(a, i) is the tiles whose side a carries label i, and CompatByLabel(a, b, i)
    // the row every one of them has in Compat(a, b). The union of the rows of a domain is the
    // union of the label rows of the labels it holds, which is cheaper when tiles outnumber labels.
    std::int32_t LabelCount(int side) const { return m_labelCounts[static_cast<std::size_t>(side)]; }
    std::span<const std::uint64_t> TilesWithLabel(int side, int label) const
    {
        return std::span<const std::uint64_t>(m_labelTiles[static_cast<std::size_t>(side)])
            .subspan(static_cast<std::size_t>(label) * static_cast<std::size_t>(m_words),
                     static_cast<std::size_t>(m_words));
    }
    std::span<const std::uint64_t> CompatByLabel(int a, int b) const
    {
        return m_labelCompat[static_cast<std::size_t>(a * m_sideCount + b)];
    }

    // The label values of all sides of a tile packed in one word, for sets of at most four sides
    // that use at most 16 distinct label values on all sides together: bit v of the 16-bit field
    // of side s (bits 16 s ...) is set when side s carries the v-th smallest value. The compatible
    // tiles of a domain across an edge then follow from the OR of its tiles' words: a tile l fits
    // beside the domain's side a with its side b exactly when l's value on b is among the domain's
    // values on a. ValuesPacked() says whether the set qualifies.
    static constexpr int PackedSideBits = 16;
    bool ValuesPacked() const { return !m_packedValues.empty(); }
    // Distinct label values over all sides.
    std::int32_t ValueCount() const { return m_valueCount; }
    std::span<const std::uint64_t> PackedValues() const { return m_packedValues; }
    // The tiles whose side carries the v-th smallest label value (Words() words); packed sets only.
    std::span<const std::uint64_t> TilesWithValue(int side, int value) const
    {
        return std::span<const std::uint64_t>(m_valueTiles)
            .subspan((static_cast<std::size_t>(side) * PackedSideBits + static_cast<std::size_t>(value)) *
                         static_cast<std::size_t>(m_words),
                     static_cast<std::size_t>(m_words));
    }

private:
    friend class TileSetBuilder;
    TileSet(std::vector<TileDefinition> tiles, std::int32_t sideCount, std::vector<std::int32_t> sortedIds,
            std::vector<std::int32_t> sortedIndices, std::int32_t fallbackId, std::int32_t fallbackIndex);

    std::vector<TileDefinition> m_tiles;
    std::int32_t m_words = 0;
    std::int32_t m_sideCount = 0;
    std::vector<std::int32_t> m_weights;
    std::vector<std::int32_t> m_sortedIds;
    std::vector<std::int32_t> m_sortedIndices;
    std::int32_t m_fallbackId = 0;
    std::int32_t m_fallbackIndex = 0;
    std::vector<std::uint64_t> m_allMask;
    std::vector<std::uint64_t> m_compat;
    std::vector<std::int32_t> m_labelCounts;
    std::vector<std::vector<std::uint64_t>> m_labelTiles;
    std::vector<std::vector<std::uint64_t>> m_labelCompat;
    std::int32_t m_valueCount = 0;
    std::vector<std::uint64_t> m_packedValues;
    std::vector<std::uint64_t> m_valueTiles;
};

} // namespace Kestrelmoor::WorldGen::Wfc
