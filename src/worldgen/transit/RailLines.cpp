/*
 * Plans the rail lines within each tile of city blocks and the order in which a city lists the
 * lines calling there. ComputeTile hands out the edges between neighbouring cities, first to a
 * ring and then to chains grown from seed edges, while ApproachDelta decides which hubs a city can
 * join. ComputeCityLines merges those lines with cross-country lines and town branches, and
 * LineAnchor turns a line's place in that list into a platform point. Scan and sort order are part
 * of the result: ties go to the first found, so reordering a loop changes the plan.
 */
#include "worldgen/transit/RailLines.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "worldgen/outdoor/CityGrid.hpp"

namespace Kestrelmoor::WorldGen::Transit {

using Core::SaturatingAbs;
using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;
using Outdoor::CityGrid;
using Simulation::RailLineKind;

std::string RailLines::EdgeKeyValue::ToString() const
{
    return Core::RecordText("EdgeKey").Field("X", X).Field("Z", Z).Field("AlongX", AlongX).Str();
}

std::string RailLines::Corridor::ToString() const
{
    return Core::RecordText("Corridor")
        .Field("Order", Order.ToString())
        .Field("LegX", LegX.ToString())
        .Field("LegZ", LegZ.ToString())
        .Str();
}

std::string RailLines::LineEntry::ToString() const
{
    return Core::RecordText("LineEntry")
        .Field("Line", Line ? Line->ToString() : std::string("null"))
        .Field("Slot", Slot)
        .Field("CityIndex", CityIndex)
        .Str();
}

std::string RailLines::TownParent::ToString() const
{
    return Core::RecordText("TownParent").Field("Kind", EnumName(Kind)).Field("Ax", Ax).Field("Az", Az).Str();
}

std::string_view EnumName(RailLines::TownParentKind kind)
{
    switch (kind) {
    case RailLines::TownParentKind::None: return "None";
    case RailLines::TownParentKind::Hub: return "Hub";
    case RailLines::TownParentKind::Town: return "Town";
    }
    return {};
}

// The unsigned casts make the multiplications wrap by definition for negative coordinates too. The
// final shifts fold high bits into the low ones, which multiplication alone leaves poorly mixed.
std::size_t RailLines::MemoKeyHash::operator()(const MemoKey& k) const noexcept
{
    std::uint64_t h = static_cast<std::uint64_t>(k.A) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.B) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(k.C) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
}

// The grid reference points into the world held by m_outdoor, which must stay declared before
// m_grid so that it is set first.
RailLines::RailLines(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor)
    : m_outdoor(std::move(outdoor)),
      m_grid(m_outdoor->Cities())
{}

bool RailLines::HasCity(std::int64_t bx, std::int64_t bz) const
{
    return m_grid.GetCity(bx, bz).Exists;
}

bool RailLines::IsHubCity(std::int64_t bx, std::int64_t bz) const
{
    return HasCity(bx, bz) && !m_grid.GetStations(bx, bz).empty();
}

// Both directions of an edge give the same key, named after the block with the smaller coordinate:
// (5, 2) to (4, 2) and back both give (4, 2) along X. The blocks must be direct neighbours, as the
// distance between them is not checked.
RailLines::EdgeKeyValue RailLines::EdgeKey(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz)
{
    if (ax == bx)
        return {bx, std::min(az, bz), false};
    return {std::min(ax, bx), az, true};
}

PlanPoint RailLines::HubAnchor(std::int64_t bx, std::int64_t bz) const
{
    // Only the first station counts. Its zone cell is 256 voxels wide, so zone 3 gives 3 * 256 +
    // 128 = 896, the middle of the cell.
    const auto& stations = m_grid.GetStations(bx, bz);
    if (!stations.empty())
        return {WrappingAdd(WrappingMul(stations.front().ZoneX, 256), 128),
                WrappingAdd(WrappingMul(stations.front().ZoneZ, 256), 128)};
    const Outdoor::CityInfo& city = m_grid.GetCity(bx, bz);
    return {city.CenterX, city.CenterZ};
}

// The sign tells on which side of a's hub the other hub lies, and callers compare signs to see
// whether two neighbours lie on opposite sides. Swapping a and b may also change the axis, because
// the parity of a picks it.
std::int64_t RailLines::ApproachDelta(std::int64_t ax, std::int64_t az, std::int64_t bx, std::int64_t bz) const
{
    const PlanPoint a = HubAnchor(ax, az);
    const PlanPoint b = HubAnchor(bx, bz);
    return IsOddBlock(ax, az) ? WrappingSub(b.Z, a.Z) : WrappingSub(b.X, a.X);
}

// The draw depends on the city's seed alone, so every line meets the same answer at a given city.
bool RailLines::AllowsThrough(std::int64_t bx, std::int64_t bz) const
{
    return Core::Determinism::SeedDerivation::Derive(m_grid.GetCity(bx, bz).Seed, "through", 0) % 1000 < 750;
}

PlanPoint RailLines::LineAnchor(std::int64_t bx, std::int64_t bz, const RailLine& line) const
{
    const EntryList entries = LinesAtCity(bx, bz);
    // A line that is not in the city's list keeps slot 0.
    std::int64_t e = 0;
    for (const LineEntry& entry : *entries)
        if (entry.Line->Id == line.Id) {
            e = entry.Slot;
            break;
        }
    const std::int64_t g = PlatformOffset(e, static_cast<std::int64_t>(entries->size()));
    const PlanPoint hub = HubAnchor(bx, bz);
    return IsOddBlock(bx, bz) ? PlanPoint{WrappingAdd(hub.X, g), hub.Z} : PlanPoint{hub.X, WrappingAdd(hub.Z, g)};
}

// With three platforms the slots give -56, 0 and 56; with two, -28 and 28. The guard also covers a
// count of 0, where the formula would shift slot 0 by 28.
std::int64_t RailLines::PlatformOffset(std::int64_t slot, std::int64_t count)
{
    return PlatformPitch * slot - (count < 2 ? 0 : PlatformPitch / 2 * (count - 1));
}

bool RailLines::OrbitalCornersPass(const std::array<PlanPoint, 4>& blocks, const std::array<PlanPoint, 4>& hubs)
{
    for (std::size_t w = 0; w < 4; ++w) {
        const PlanPoint& h = hubs[w];
        const PlanPoint& p = hubs[(w + 3) % 4];
        const PlanPoint& n = hubs[(w + 1) % 4];
        const bool odd = IsOddBlock(blocks[w].X, blocks[w].Z);
        const std::int64_t j = odd ? WrappingSub(p.Z, h.Z) : WrappingSub(p.X, h.X);
        const std::int64_t k = odd ? WrappingSub(n.Z, h.Z) : WrappingSub(n.X, h.X);
        // Offsets of 8000 and -300 pass; 8000 and -200 fail on distance, 8000 and 300 on side. The
        // distance tests rule out zero, so comparing the signs is enough.
        if (SaturatingAbs(j) < MinApproach || SaturatingAbs(k) < MinApproach || (j < 0) == (k < 0))
            return false;
    }
    return true;
}

std::optional<PlanPoint> RailLines::FirstOrbitalSquare(std::int64_t tx, std::int64_t tz) const
{
    const std::int64_t x0 = WrappingMul(tx, TileBlocks), z0 = WrappingMul(tz, TileBlocks);
    std::optional<PlanPoint> best;
    std::int32_t bestScore = -1;
    // The corner stops one block short of the tile's edge, so that all four blocks of the square
    // lie in this tile.
    for (std::int64_t dz = 0; dz < TileBlocks - 1; ++dz)
        for (std::int64_t dx = 0; dx < TileBlocks - 1; ++dx) {
            const std::int64_t x = WrappingAdd(x0, dx), z = WrappingAdd(z0, dz);
            const std::array<PlanPoint, 4> c{
                {{x, z}, {WrappingAdd(x, 1), z}, {WrappingAdd(x, 1), WrappingAdd(z, 1)}, {x, WrappingAdd(z, 1)}}};
            if (!std::all_of(c.begin(), c.end(), [&](const PlanPoint& p) { return HasCity(p.X, p.Z); }))
                continue;
            std::array<PlanPoint, 4> hubs;
            for (std::size_t w = 0; w < 4; ++w)
                hubs[w] = HubAnchor(c[w].X, c[w].Z);
            if (!OrbitalCornersPass(c, hubs))
                continue;
            // Counts the cities in the 4 x 4 blocks centred on the square, which may reach into
            // neighbouring tiles. The square's own four are included, so a score runs from 4 to
            // 16.
            std::int32_t score = 0;
            for (std::int64_t sz = -1; sz <= 2; ++sz)
                for (std::int64_t sx = -1; sx <= 2; ++sx)
                    score += HasCity(WrappingAdd(x, sx), WrappingAdd(z, sz)) ? 1 : 0;
            // The strict comparison leaves a tie with the earlier square, by smaller Z and then
            // smaller X.
            if (score > bestScore) {
                bestScore = score;
                best = PlanPoint{x, z};
            }
        }
    return best;
}

RailLines::LineList RailLines::LinesInTile(std::int64_t tx, std::int64_t tz) const
{
    return Memoised(m_tiles, {tx, tz, 0}, [&] { return ComputeTile(tx, tz); });
}

RailLines::LineList RailLines::ComputeTile(std::int64_t tx, std::int64_t tz) const
{
    const std::int64_t x0 = WrappingMul(tx, TileBlocks), z0 = WrappingMul(tz, TileBlocks);
    std::vector<EdgeKeyValue> candidates;
    for (std::int64_t dz = 0; dz < TileBlocks; ++dz)
        for (std::int64_t dx = 0; dx < TileBlocks; ++dx) {
            const std::int64_t bx = WrappingAdd(x0, dx), bz = WrappingAdd(z0, dz);
            if (!HasCity(bx, bz))
                continue;
            // An edge belongs to the tile of its smaller block, so only the neighbours at +1 are
            // looked at. The far city may lie in the next tile, and that tile will not list the
            // edge again.
            if (HasCity(WrappingAdd(bx, 1), bz))
                candidates.push_back({bx, bz, true});
            if (HasCity(bx, WrappingAdd(bz, 1)))
                candidates.push_back({bx, bz, false});
        }

    std::vector<EdgeKeyValue> used;
    const auto isUsed = [&](const EdgeKeyValue& key) { return std::find(used.begin(), used.end(), key) != used.end(); };
    // The shift by 2 is division by TileBlocks rounded down, so block -1 falls in tile -1 and not
    // in tile 0.
    const auto inTile = [&](std::int64_t bx, std::int64_t bz) { return (bx >> 2) == tx && (bz >> 2) == tz; };
    std::vector<RailLinePtr> lines;

    if (const auto square = FirstOrbitalSquare(tx, tz)) {
        const std::int64_t x = square->X, z = square->Z;
        std::vector<PlanPoint> ring{
            {x, z}, {WrappingAdd(x, 1), z}, {WrappingAdd(x, 1), WrappingAdd(z, 1)}, {x, WrappingAdd(z, 1)}};
        // The ring claims its four edges before any seed is tried, so no other line of the tile
        // can run over them.
        for (std::size_t k = 0; k < 4; ++k)
            used.push_back(EdgeKey(ring[k].X, ring[k].Z, ring[(k + 1) % 4].X, ring[(k + 1) % 4].Z));
        lines.push_back(MakeRailLine(CityGrid::EncodeId(x, z, 3), RailLineKind::Orbital, std::move(ring), true));
    }

    // Extends the line by one city at its end (or front); false when the end city stops it.
    const auto extend = [&](std::vector<PlanPoint>& cities, bool atEnd) {
        const PlanPoint e = atEnd ? cities.back() : cities.front();
        const PlanPoint q = atEnd ? cities[cities.size() - 2] : cities[1];
        // A line may end one block outside the tile but not go on from there, because the edges
        // beyond belong to other tiles.
        if (!inTile(e.X, e.Z) || !AllowsThrough(e.X, e.Z))
            return false;
        // Measures where the line comes from, seen from its end city. The next city has to lie on
        // the other side, so that the line runs through the platforms instead of turning back.
        const std::int64_t g = ApproachDelta(e.X, e.Z, q.X, q.Z);
        if (SaturatingAbs(g) < MinApproach)
            return false;
        static constexpr std::array<std::array<std::int64_t, 2>, 4> Steps{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
        std::optional<PlanPoint> best;
        std::int64_t bestScore = -1;
        for (const auto& step : Steps) {
            const PlanPoint n{WrappingAdd(e.X, step[0]), WrappingAdd(e.Z, step[1])};
            // Skipping cities already on the line also rules out the one it came from and keeps an
            // open line from closing into a loop.
            if (!HasCity(n.X, n.Z) || std::find(cities.begin(), cities.end(), n) != cities.end())
                continue;
            const EdgeKeyValue key = EdgeKey(e.X, e.Z, n.X, n.Z);
            // Taking an edge keyed to another tile would let two tiles plan lines over it, since
            // each tile tracks only its own used edges.
            if (!inTile(key.X, key.Z) || isUsed(key))
                continue;
            const std::int64_t v = ApproachDelta(e.X, e.Z, n.X, n.Z);
            if (SaturatingAbs(v) < MinApproach || (v < 0) == (g < 0))
                continue;
            // The farthest hub along the axis wins; on a tie the earlier step does, in the order
            // -Z, +X, +Z, -X.
            if (SaturatingAbs(v) > bestScore) {
                bestScore = SaturatingAbs(v);
                best = n;
            }
        }
        if (!best)
            return false;
        used.push_back(EdgeKey(e.X, e.Z, best->X, best->Z));
        if (atEnd)
            cities.push_back(*best);
        else
            cities.insert(cities.begin(), *best);
        return true;
    };

    // Each candidate edge not yet used starts a line, so after this loop every candidate belongs
    // to exactly one line. The scan order decides which edges become seeds.
    for (const EdgeKeyValue& seed : candidates) {
        if (isUsed(seed))
            continue;
        std::vector<PlanPoint> cities{{seed.X, seed.Z},
                                      seed.AlongX ? PlanPoint{WrappingAdd(seed.X, 1), seed.Z}
                                                  : PlanPoint{seed.X, WrappingAdd(seed.Z, 1)}};
        used.push_back(seed);
        // The end grows until it is stopped before the front gets a turn, and both share the limit
        // of 6: if the end gains four cities, the front gains none.
        while (cities.size() < MaxLineCities && extend(cities, true)) {
        }
        while (cities.size() < MaxLineCities && extend(cities, false)) {
        }
        // The kind has to be settled here, before the city list is moved into the line. A seed
        // that could not grow stays a two-city branch.
        const RailLineKind kind = cities.size() < 3 ? RailLineKind::Branch : RailLineKind::Trunk;
        lines.push_back(
            MakeRailLine(CityGrid::EncodeId(seed.X, seed.Z, seed.AlongX ? 2 : 4), kind, std::move(cities), false));
    }
    return std::make_shared<const std::vector<RailLinePtr>>(std::move(lines));
}

// Expects a key as EdgeKey makes it, with the smaller block, since that block's tile is the only
// one searched.
RailLinePtr RailLines::LineOfEdge(std::int64_t kx, std::int64_t kz, bool alongX) const
{
    const EdgeKeyValue wanted{kx, kz, alongX};
    // A racing caller may replace the stored list: hold this one while walking it.
    const LineList tile = LinesInTile(kx >> 2, kz >> 2);
    for (const RailLinePtr& line : *tile)
        for (std::int32_t k = 0; k < line->EdgeCount(); ++k) {
            const auto [a, b] = line->Edge(k);
            if (EdgeKey(a.X, a.Z, b.X, b.Z) == wanted)
                return line;
        }
    return nullptr;
}

std::vector<RailLinePtr> RailLines::TileLinesCalling(std::int64_t bx, std::int64_t bz) const
{
    std::vector<RailLinePtr> taken;
    // A line can call one block past its tile, so block 4 of tile 1 must also ask tile 0, reached
    // through (4 - 1) >> 2.
    for (std::int64_t tz = WrappingSub(bz, 1) >> 2; tz <= WrappingAdd(bz, 1) >> 2; ++tz)
        for (std::int64_t tx = WrappingSub(bx, 1) >> 2; tx <= WrappingAdd(bx, 1) >> 2; ++tx) {
            const LineList tile = LinesInTile(tx, tz);
            for (const RailLinePtr& line : *tile)
                if (line->Calls(bx, bz) &&
                    std::none_of(taken.begin(), taken.end(), [&](const RailLinePtr& t) { return *t == *line; }))
                    taken.push_back(line);
        }
    return taken;
}

RailLines::EntryList RailLines::LinesAtCity(std::int64_t bx, std::int64_t bz) const
{
    return Memoised(m_cityLines, {bx, bz, 0}, [&] { return ComputeCityLines(bx, bz); });
}

// The cut comes after the sort, so the smallest ids survive whatever order the lines were gathered
// in. The town branches are added after the cut and do not count towards it.
std::vector<RailLinePtr> RailLines::OrderCityLines(std::vector<RailLinePtr> cityLines,
                                                   const std::vector<RailLinePtr>& townBranches)
{
    std::stable_sort(cityLines.begin(), cityLines.end(),
                     [](const RailLinePtr& a, const RailLinePtr& b) { return a->Id < b->Id; });
    if (cityLines.size() > MaxCityLines)
        cityLines.resize(MaxCityLines);
    cityLines.insert(cityLines.end(), townBranches.begin(), townBranches.end());
    return cityLines;
}

// Without a city the result is an empty list, not null, so callers can dereference it unchecked.
RailLines::EntryList RailLines::ComputeCityLines(std::int64_t bx, std::int64_t bz) const
{
    std::vector<LineEntry> entries;
    if (HasCity(bx, bz)) {
        std::vector<RailLinePtr> cityLines = TileLinesCalling(bx, bz);
        for (RailLinePtr& line : CrossCountryLinesAtCity(bx, bz))
            cityLines.push_back(std::move(line));
        // The branch list is a temporary that lives until this statement ends, which is enough
        // because OrderCityLines copies the pointers out.
        const std::vector<RailLinePtr> lines = OrderCityLines(std::move(cityLines), *TownBranchLinesAtCity(bx, bz));
        // The position in the ordered list becomes the slot, so a change in the ordering moves
        // platforms.
        for (std::size_t i = 0; i < lines.size(); ++i)
            entries.push_back({lines[i], static_cast<std::int32_t>(i), lines[i]->CityIndexOf(bx, bz)});
    }
    return std::make_shared<const std::vector<LineEntry>>(std::move(entries));
}

// Draws on the same two sources as ComputeCityLines and has to stay in step with it, but asks for
// neither the town branches nor the finished city list.
std::int32_t RailLines::BaseLineCountAtCity(std::int64_t bx, std::int64_t bz) const
{
    return Memoised(m_baseCounts, {bx, bz, 0}, [&] {
        const std::size_t n = TileLinesCalling(bx, bz).size() + CrossCountryLinesAtCity(bx, bz).size();
        return static_cast<std::int32_t>(std::min<std::size_t>(n, MaxCityLines));
    });
}

} // namespace Kestrelmoor::WorldGen::Transit
