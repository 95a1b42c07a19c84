#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "worldgen/outdoor/PerThreadMemo.hpp"
#include "worldgen/outdoor/RiverSample.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Rivers along the edges the terrain tier marks: in each river cell, straight segments from a
// jittered centre point to a jittered crossing point on every marked edge. Two cells that share an
// edge compute the same crossing point, so a river is one continuous polyline.
class RiverField {
public:
    // A point of a river: position in voxels, water level and half width there.
    struct RiverPoint {
        std::int64_t X = 0;
        std::int64_t Z = 0;
        std::int32_t Y = 0;
        std::int32_t W = 0;

        friend bool operator==(const RiverPoint&, const RiverPoint&) = default;
    };

    RiverField(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain);

    RiverField(const RiverField&) = delete;
    RiverField& operator=(const RiverField&) = delete;

    // The nearest river segment within maxDistance of the column; on false the sample is all zero.
    // Only the terrain cells within reach of the column are read: a cached window of "near a
    // river" flags would need a ring of terrain cells around the window, and so the solves of the
    // neighbouring terrain windows, for cells nobody asks. The river masks read, and the segments
    // of the cells in reach, are remembered for the next column of the same terrain cell.
    bool TrySample(std::int64_t x, std::int64_t z, std::int64_t maxDistance, RiverSample& sample) const;

    // The four terrain cells around the origin never carry a river, whatever the terrain says.
    static bool IsSpawnSuppressed(std::int64_t cx, std::int64_t cz);

    RiverPoint CenterPoint(std::int64_t cx, std::int64_t cz) const;
    // Edge k of the cell: 0 lower z, 1 upper x, 2 upper z, anything else lower x.
    RiverPoint EdgePoint(std::int64_t cx, std::int64_t cz, std::int32_t k) const;
    // The crossing point of the edge between cells (cx, cz - 1) and (cx, cz).
    RiverPoint NsEdge(std::int64_t cx, std::int64_t cz) const;
    // The crossing point of the edge between cells (cx - 1, cz) and (cx, cz).
    RiverPoint WeEdge(std::int64_t cx, std::int64_t cz) const;

    // floor(sqrt(n)); 0 for n <= 0.
    static std::int64_t ISqrt(std::int64_t n);

    std::uint64_t Seed() const { return m_seed; }

private:
    // The river mask of a cell, 0 for the spawn-suppressed cells.
    std::uint8_t RiversOf(std::int64_t cx, std::int64_t cz) const;
    std::int32_t Height(std::int64_t cx, std::int64_t cz) const;
    std::uint64_t H(std::uint64_t salt, std::int64_t a, std::int64_t b) const;

    // The river masks of a terrain cell and its eight neighbours, as far as the last column
    // asked for them: a nibble per cell (dx, dz) at bit 4 * (3 (dz + 1) + dx + 1) and, from bit
    // 36, a flag per cell that its nibble is known.
    struct CellRivers {
        std::int64_t X;
        std::int64_t Z;
        std::int64_t Masks;
    };

    // A river segment of a cell in reach: its centre point, the way to its edge point and that
    // way's squared length, the water level and half width at both ends, and the cell's place
    // 3 (dz + 1) + dx + 1 around the column's cell.
    struct Segment {
        std::int64_t Px;
        std::int64_t Pz;
        std::int64_t Dx;
        std::int64_t Dz;
        std::int64_t L;
        std::int32_t Yc;
        std::int32_t Wc;
        std::int32_t Ye;
        std::int32_t We;
        std::int32_t Cell;
    };
    // The segments of the cells around a terrain cell that a column asked for (a flag per cell in
    // Cells), in the order a sample visits them: cells z then x, each cell's edges in edge order.
    // A column near a river would otherwise hash out the same points again for every sample.
    struct NearSegments {
        std::int64_t X;
        std::int64_t Z;
        std::int64_t Cells;
        std::int32_t Count;
        std::array<Segment, 36> Segments;
    };
    // The segments of the cells among `cells` whose nibble in `masks` (CellRivers) has rivers.
    NearSegments SegmentsAround(std::int64_t tx, std::int64_t tz, std::int64_t masks, std::int64_t cells) const;

    std::uint64_t m_seed;
    std::shared_ptr<const TerrainTier> m_terrain;
    PerThreadMemo<CellRivers> m_cellRivers;
    PerThreadMemo<NearSegments> m_nearSegments;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
