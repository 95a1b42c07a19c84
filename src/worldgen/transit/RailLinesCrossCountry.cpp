// The cross-country part of the rail line plan: lines between the anchor cities of neighbouring
// clusters, their L-shaped corridors and the rule that thins out crowded north-south corridors.
#include <algorithm>
#include <array>

#include "core/IntMath.hpp"
#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/transit/RailLines.hpp"

namespace Kestrelmoor::WorldGen::Transit {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;
using Outdoor::CityGrid;
using Simulation::RailLineKind;

namespace RailCrossCountryDetail {

// Corridors within this many voxels of each other run side by side; more overlap than the limit
// crowds them.
constexpr std::int64_t SideBySide = 512;
// The limit is inclusive: an overlap of exactly 4096 is still tolerated, and 4097 is crowded.
constexpr std::int64_t CrowdedOverlap = 4096;

// A cluster spans 16 blocks a side. The arithmetic shift rounds down, so block -1 falls in cluster
// -1 and not in cluster 0.
std::int64_t ClusterOf(std::int64_t block)
{
    return block >> 4;
}

} // namespace RailCrossCountryDetail

RailLinePtr RailLines::CrossCountryLine(std::int64_t cx, std::int64_t cz, bool alongX) const
{
    const auto a = m_grid.ClusterAnchorCity(cx, cz);
    const auto b =
        alongX ? m_grid.ClusterAnchorCity(WrappingAdd(cx, 1), cz) : m_grid.ClusterAnchorCity(cx, WrappingAdd(cz, 1));
    if (!a || !b || CrossCountryEdgeSuppressed(cx, cz, alongX))
        return nullptr;
    // Each edge belongs to its cluster with the lower coordinate; codes 5 and 6 keep that
    // cluster's two edges apart.
    return MakeRailLine(CityGrid::EncodeId(cx, cz, alongX ? 5 : 6), RailLineKind::CrossCountry,
                        {{a->BlockX, a->BlockZ}, {b->BlockX, b->BlockZ}}, false);
}

// Reads only anchors and hubs, never whether a line is suppressed, so the suppression rule can
// call it for any neighbour without recursing.
std::optional<RailLines::Corridor> RailLines::CrossCountryCorridor(std::int64_t cx, std::int64_t cz, bool alongX) const
{
    const auto a = m_grid.ClusterAnchorCity(cx, cz);
    if (!a)
        return std::nullopt;
    const auto b =
        alongX ? m_grid.ClusterAnchorCity(WrappingAdd(cx, 1), cz) : m_grid.ClusterAnchorCity(cx, WrappingAdd(cz, 1));
    if (!b)
        return std::nullopt;
    const bool aOdd = IsOddBlock(a->BlockX, a->BlockZ);
    // Without one even and one odd end there is no corridor, and a line without a corridor is
    // never suppressed.
    if (aOdd == IsOddBlock(b->BlockX, b->BlockZ))
        return std::nullopt;
    const Outdoor::CityInfo& even = aOdd ? *b : *a;
    const Outdoor::CityInfo& odd = aOdd ? *a : *b;
    const PlanPoint he = HubAnchor(even.BlockX, even.BlockZ);
    const PlanPoint ho = HubAnchor(odd.BlockX, odd.BlockZ);
    if (he.X == ho.X || he.Z == ho.Z)
        return std::nullopt;
    Corridor corridor;
    corridor.Order = RouteOrder{cz, cx, alongX ? 5 : 6};
    // The route leaves the even hub along X at its Z, then runs along Z at the odd hub's X. Even
    // hub (100, 200) and odd hub (900, 700) give X 100 to 900 at Z 200, then Z 200 to 700 at X
    // 900.
    corridor.LegX = CorridorLeg{true, std::min(he.X, ho.X), std::max(he.X, ho.X), he.Z};
    corridor.LegZ = CorridorLeg{false, std::min(he.Z, ho.Z), std::max(he.Z, ho.Z), ho.X};
    return corridor;
}

// Gives the longest stretch two corridors share on one pair of parallel legs, not the sum over
// pairs. Spans 0 to 10000 and 6000 to 20000, lying 300 apart, give 4000.
std::int64_t RailLines::ParallelOverlap(const Corridor& a, const Corridor& b)
{
    std::int64_t best = 0;
    for (const CorridorLeg* p : {&a.LegX, &a.LegZ})
        for (const CorridorLeg* q : {&b.LegX, &b.LegZ}) {
            if (p->AlongX != q->AlongX ||
                Core::SaturatingAbs(WrappingSub(p->Cross, q->Cross)) > RailCrossCountryDetail::SideBySide)
                continue;
            // Disjoint spans give a negative length, which the starting zero absorbs.
            best = std::max(best, WrappingSub(std::min(p->A1, q->A1), std::max(p->A0, q->A0)));
        }
    return best;
}

std::int64_t RailLines::BackboneColumn(std::int64_t gx, std::int64_t cz) const
{
    return Memoised(m_backbones, {gx, cz, 0}, [&] { return Backbone(gx, cz); });
}

// Picks, among the four columns gx * 4 to gx * 4 + 3 of a row, the one whose worst overlap with
// any nearby corridor is smallest. On a tie the lowest column wins; with no corridor at all the
// result is NoBackbone.
std::int64_t RailLines::Backbone(std::int64_t gx, std::int64_t cz) const
{
    std::int64_t best = NoBackbone;
    std::int64_t bestCrowding = 0;
    for (std::int64_t k = 0; k < 4; ++k) {
        const std::int64_t i = WrappingAdd(WrappingMul(gx, 4), k);
        const auto c = CrossCountryCorridor(i, cz, false);
        if (!c)
            continue;
        std::int64_t crowding = 0;
        // The bounds may wrap around, so the loops stop on equality; a less-than test could end
        // them at once.
        for (std::int64_t z = WrappingSub(cz, 2); z != WrappingAdd(cz, 4); z = WrappingAdd(z, 1))
            for (std::int64_t x = WrappingSub(i, 2); x != WrappingAdd(i, 3); x = WrappingAdd(x, 1))
                for (const bool w : {true, false}) {
                    // A corridor overlaps itself completely and must not count, but the same
                    // cluster's X edge does.
                    if (x == i && z == cz && !w)
                        continue;
                    if (const auto d = CrossCountryCorridor(x, z, w))
                        crowding = std::max(crowding, ParallelOverlap(*c, *d));
                }
        if (best == NoBackbone || crowding < bestCrowding) {
            best = i;
            bestCrowding = crowding;
        }
    }
    return best;
}

bool RailLines::CrossCountryEdgeSuppressed(std::int64_t cx, std::int64_t cz, bool alongX) const
{
    if (alongX)
        return false;
    // The key needs no direction, since only Z edges get this far.
    return Memoised(m_suppressed, {cx, cz, 0}, [&] { return Suppressed(cx, cz); });
}

bool RailLines::Suppressed(std::int64_t cx, std::int64_t cz) const
{
    const auto c = CrossCountryCorridor(cx, cz, false);
    // Shifting by 2 finds the group of four that Backbone searched. Its chosen column stays,
    // however crowded it is.
    if (!c || BackboneColumn(cx >> 2, cz) == cx)
        return false;
    for (std::int64_t z = WrappingSub(cz, 2); z != WrappingAdd(cz, 4); z = WrappingAdd(z, 1))
        for (std::int64_t x = WrappingSub(cx, 2); x != WrappingAdd(cx, 3); x = WrappingAdd(x, 1))
            for (const bool w : {true, false}) {
                if (x == cx && z == cz && !w)
                    continue;
                const auto d = CrossCountryCorridor(x, z, w);
                if (!d || ParallelOverlap(*c, *d) <= RailCrossCountryDetail::CrowdedOverlap)
                    continue;
                // A crowded corridor yields to any X corridor, to a backbone, or to one earlier in
                // order. Of two ordinary Z corridors crowding each other, only the later yields to
                // the other, though a third may still remove the earlier.
                if (w || BackboneColumn(x >> 2, z) == x || d->Order < c->Order)
                    return true;
            }
    return false;
}

std::vector<RailLinePtr> RailLines::CrossCountryLinesAtCity(std::int64_t bx, std::int64_t bz) const
{
    std::vector<RailLinePtr> lines;
    if (!m_grid.IsClusterAnchor(bx, bz))
        return lines;
    const std::int64_t cx = RailCrossCountryDetail::ClusterOf(bx), cz = RailCrossCountryDetail::ClusterOf(bz);
    // The edges from the lower neighbours are stored under those clusters, hence the steps back by
    // one.
    for (RailLinePtr line : {CrossCountryLine(WrappingSub(cx, 1), cz, true), CrossCountryLine(cx, cz, true),
                             CrossCountryLine(cx, WrappingSub(cz, 1), false), CrossCountryLine(cx, cz, false)})
        if (line)
            lines.push_back(std::move(line));
    return lines;
}

} // namespace Kestrelmoor::WorldGen::Transit
