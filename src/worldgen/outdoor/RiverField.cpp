/*
 * Finds the river segment nearest to a column and reads its water level and width at the closest
 * point. TrySample chooses the terrain cells in reach, gathers their river masks, has
 * SegmentsAround turn marked edges into segments, and projects the column onto each. River points
 * come from hashes of the seed and cell coordinates plus terrain heights, so neighbouring cells
 * agree without sharing data. Two per-thread memos, keyed by the column's terrain cell and flags
 * for the cells covered, serve later columns that need the same cells or fewer.
 */
#include "worldgen/outdoor/RiverField.hpp"

#include <algorithm>
#include <limits>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/seams/WorldScale.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;

constexpr std::uint64_t RiverCenterXSalt = 0xC60001;
constexpr std::uint64_t RiverCenterZSalt = 0xC60002;
constexpr std::uint64_t NsEdgeSalt = 0xC60003;
constexpr std::uint64_t WeEdgeSalt = 0xC60004;
constexpr std::uint64_t CenterWidthSalt = 0xC60005;
constexpr std::uint64_t NsWidthSalt = 0xC60006;
constexpr std::uint64_t WeWidthSalt = 0xC60007;

constexpr std::int64_t CellSize = TerrainTier::CellSize;
constexpr std::int32_t LowestWater = -6;

// A point's water level: three below the lower bank, never below -6.
constexpr std::int32_t WaterLevel(std::int32_t height)
{
    // Height 20 gives 17, while height -5 would give -8 and is held at -6.
    return std::max(height - 3, LowestWater);
}

// Jittered position inside the middle half of a cell: cell * 4096 + 1024 ... + 3071.
constexpr std::int64_t Jittered(std::int64_t cell, std::uint64_t hash)
{
    // The constants 1024 and 2047 fit a cell of 4096 and keep the point at least 1024 voxels from
    // the cell's borders.
    return WrappingAdd(WrappingMul(cell, CellSize), 1024 + static_cast<std::int64_t>(hash & 2047));
}

constexpr std::int32_t HalfWidth(std::uint64_t hash)
{
    // The range is 12 ... 24: a hash of 30 leaves 4 and gives 16. The remainder is taken before
    // the cast, so it cannot turn negative.
    return 12 + static_cast<std::int32_t>(hash % 13);
}

} // namespace

RiverField::RiverField(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain)
    : m_seed(seed),
      m_terrain(std::move(terrain))
{
    if (!m_terrain)
        throw Core::ArgumentNullError("terrain");
}

std::uint64_t RiverField::H(std::uint64_t salt, std::int64_t a, std::int64_t b) const
{
    return OutdoorHash::Hash(m_seed, salt, a, b);
}

bool RiverField::IsSpawnSuppressed(std::int64_t cx, std::int64_t cz)
{
    return (cx == -1 || cx == 0) && (cz == -1 || cz == 0);
}

std::uint8_t RiverField::RiversOf(std::int64_t cx, std::int64_t cz) const
{
    return IsSpawnSuppressed(cx, cz) ? 0 : m_terrain->GetCell(cx, cz).Rivers;
}

std::int32_t RiverField::Height(std::int64_t cx, std::int64_t cz) const
{
    return m_terrain->GetCell(cx, cz).Height;
}

RiverField::RiverPoint RiverField::CenterPoint(std::int64_t cx, std::int64_t cz) const
{
    return RiverPoint{Jittered(cx, H(RiverCenterXSalt, cx, cz)), Jittered(cz, H(RiverCenterZSalt, cx, cz)),
                      WaterLevel(Height(cx, cz)), HalfWidth(H(CenterWidthSalt, cx, cz))};
}

// Only x is jittered, as z lies exactly on the border. Taking the lower of both heights gives one
// level for both sides: heights 20 and 12 give 9.
RiverField::RiverPoint RiverField::NsEdge(std::int64_t cx, std::int64_t cz) const
{
    return RiverPoint{Jittered(cx, H(NsEdgeSalt, cx, cz)), WrappingMul(cz, CellSize),
                      WaterLevel(std::min(Height(cx, WrappingSub(cz, 1)), Height(cx, cz))),
                      HalfWidth(H(NsWidthSalt, cx, cz))};
}

RiverField::RiverPoint RiverField::WeEdge(std::int64_t cx, std::int64_t cz) const
{
    return RiverPoint{WrappingMul(cx, CellSize), Jittered(cz, H(WeEdgeSalt, cx, cz)),
                      WaterLevel(std::min(Height(WrappingSub(cx, 1), cz), Height(cx, cz))),
                      HalfWidth(H(WeWidthSalt, cx, cz))};
}

// k is also the bit number in a cell's river mask, so this order must match the terrain tier's.
// Edges are named by their upper cell: cell (5, 7) with k = 2 and cell (5, 8) with k = 0 both
// reach NsEdge(5, 8).
RiverField::RiverPoint RiverField::EdgePoint(std::int64_t cx, std::int64_t cz, std::int32_t k) const
{
    switch (k) {
    case 0: return NsEdge(cx, cz);
    case 1: return WeEdge(WrappingAdd(cx, 1), cz);
    case 2: return NsEdge(cx, WrappingAdd(cz, 1));
    default: return WeEdge(cx, cz);
    }
}

std::int64_t RiverField::ISqrt(std::int64_t n)
{
    return Core::FloorSqrt(n);
}

RiverField::NearSegments RiverField::SegmentsAround(std::int64_t tx, std::int64_t tz, std::int64_t masks,
                                                    std::int64_t cells) const
{
    NearSegments near{tx, tz, cells, 0, {}};
    for (std::int32_t cell = 0; cell < 9; ++cell) {
        const auto rivers = static_cast<std::uint8_t>(masks >> (4 * cell) & 15);
        // A requested cell without rivers adds no segment but stays flagged in Cells, so the memo
        // still counts it as covered.
        if ((cells >> cell & 1) == 0 || rivers == 0)
            continue;
        const std::int64_t cx = WrappingAdd(tx, cell % 3 - 1), cz = WrappingAdd(tz, cell / 3 - 1);
        const RiverPoint p = CenterPoint(cx, cz);
        for (std::int32_t k = 0; k < 4; ++k) {
            if ((rivers & (1 << k)) == 0)
                continue;
            const RiverPoint e = EdgePoint(cx, cz, k);
            const std::int64_t ddx = WrappingSub(e.X, p.X), ddz = WrappingSub(e.Z, p.Z);
            near.Segments[static_cast<std::size_t>(near.Count++)] =
                Segment{p.X, p.Z, ddx, ddz, ddx * ddx + ddz * ddz, p.Y, p.W, e.Y, e.W, cell};
        }
    }
    return near;
}

// A segment never leaves its own cell, so a cell whose border is farther than maxDistance can be
// left out. The search stops at the eight neighbours, so a maxDistance above 4096 can miss rivers
// beyond them.
bool RiverField::TrySample(std::int64_t x, std::int64_t z, std::int64_t maxDistance, RiverSample& sample) const
{
    sample = RiverSample{};
    const std::int64_t tx = Seams::WorldScale::TerrainOfVoxel(x), tz = Seams::WorldScale::TerrainOfVoxel(z);
    const std::int64_t fx = Seams::WorldScale::TerrainOffset(x), fz = Seams::WorldScale::TerrainOffset(z);

    // The cells within reach of the column, as flags of CellRivers, and their river masks.
    std::int64_t wanted = 0;
    // With fz = 100 and maxDistance 64, both neighbouring rows drop out, since their borders are
    // 100 and 3996 voxels away.
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        if ((dz < 0 && fz > maxDistance) || (dz > 0 && CellSize - fz > maxDistance))
            continue;
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            if (!((dx < 0 && fx > maxDistance) || (dx > 0 && CellSize - fx > maxDistance)))
                wanted |= std::int64_t{1} << (36 + 3 * (dz + 1) + dx + 1);
    }
    const CellRivers known = m_cellRivers.Get(
        [&](const CellRivers& m) { return m.X == tx && m.Z == tz && (m.Masks & wanted) == wanted; },
        [&] {
            // Starting from the flags marks a cell as known even when its nibble turns out to be
            // 0.
            std::int64_t masks = wanted;
            for (std::int32_t k = 0; k < 9; ++k)
                if ((wanted >> (36 + k) & 1) != 0)
                    masks |= std::int64_t{RiversOf(WrappingAdd(tx, k % 3 - 1), WrappingAdd(tz, k / 3 - 1))} << (4 * k);
            return CellRivers{tx, tz, masks};
        });
    // A remembered entry may cover more cells than wanted, so passing this test does not yet mean
    // a river in reach.
    if ((known.Masks & ((std::int64_t{1} << 36) - 1)) == 0)
        return false; // no river in reach, the common case

    struct Best {
        std::int64_t D2 = std::numeric_limits<std::int64_t>::max();
        std::int64_t T = 0;
        std::int64_t L = 0;
        std::int64_t Yc = 0;
        std::int64_t Wc = 0;
        std::int64_t Ye = 0;
        std::int64_t We = 0;
        bool Found = false;
    } best;

    const std::int64_t cells = wanted >> 36;
    m_nearSegments.Use([&](const NearSegments& n) { return n.X == tx && n.Z == tz && (n.Cells & cells) == cells; },
                       [&] { return SegmentsAround(tx, tz, known.Masks, cells); },
                       [&](const NearSegments& near) {
                           for (std::int32_t i = 0; i < near.Count; ++i) {
                               const Segment& g = near.Segments[static_cast<std::size_t>(i)];
                               // Segments left by an earlier, wider search are skipped.
                               if ((cells >> g.Cell & 1) == 0)
                                   continue;
                               // Offsets from the centre point stay within a few cells, so the products fit easily.
                               const std::int64_t px = WrappingSub(x, g.Px), pz = WrappingSub(z, g.Pz);
                               // t is the projection scaled by the segment's squared length, and
                               // the clamp keeps the foot between the two ends. For Dx = 2000, Dz
                               // = 0, px = 500, pz = 30: t = 1000000, L = 4000000, qx = 500 and d2
                               // = 900.
                               const std::int64_t t = std::clamp(px * g.Dx + pz * g.Dz, std::int64_t{0}, g.L);
                               const std::int64_t qx = g.L == 0 ? 0 : g.Dx * t / g.L,
                                                  qz = g.L == 0 ? 0 : g.Dz * t / g.L;
                               const std::int64_t d2 = (px - qx) * (px - qx) + (pz - qz) * (pz - qz);
                               // The strict comparison keeps the first segment on a tie, for
                               // example at a crossing point where two cells' segments meet.
                               if (d2 < best.D2)
                                   best = Best{d2, t, g.L, g.Yc, g.Wc, g.Ye, g.We, true};
                           }
                       });
    if (!best.Found)
        return false;
    // The root is rounded down, so a river 64.9 voxels away still passes a maxDistance of 64.
    const std::int64_t dist = ISqrt(best.D2);
    if (dist > maxDistance)
        return false;
    const std::int64_t l = std::max<std::int64_t>(best.L, 1);
    // Dividing T by the segment's length gives voxels from the centre point: 1000000 / 2000 = 500.
    const std::int64_t rootL = std::max<std::int64_t>(ISqrt(best.L), 1);
    sample.Distance = static_cast<std::int32_t>(dist);
    sample.Along = static_cast<std::int32_t>(best.T / rootL);
    // Multiplying before dividing keeps the fraction: from 17 to 9 a quarter of the way along, 17
    // + (-8) / 4 = 15.
    sample.WaterLevel = static_cast<std::int32_t>(best.Yc + (best.Ye - best.Yc) * best.T / l);
    sample.HalfWidth = static_cast<std::int32_t>(best.Wc + (best.We - best.Wc) * best.T / l);
    return true;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
