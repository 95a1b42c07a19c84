/*
 * Lays out the bus loops of a city and answers queries for them by position, by id or by box. The
 * queries read one table of shared arrays, keyed by city block, and LinesOf fills an entry through
 * ComputeLines on first demand. ComputeLines tries each ring size, drops the rings that meet
 * water, gives the outermost kept loop a detour to the station and turns the result into immutable
 * lines. Stops refer to waypoints by index, so code that inserts waypoints must renumber the stops
 * behind them.
 */
#include "worldgen/transit/BusNetworkGen.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/outdoor/RegionKind.hpp"
#include "worldgen/seams/BusLoops.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/tiers/CityNameGenerator.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"
#include "worldgen/transit/NearBlocks.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

using Core::Worlds::VoxelCoord;

constexpr std::int64_t CellSize = 256;
constexpr std::int64_t CellHalf = 128;
constexpr int BlockShift = 13;
constexpr int CellShift = 8;

constexpr std::int64_t CellCentre(std::int64_t cell)
{
    // Cell 0 covers voxels 0 to 255 and gives 128; cell -1 covers -256 to -1 and gives -128, so
    // negative cells need no special case.
    return cell * CellSize + CellHalf;
}

// The kerb lies 22 voxels out on the side of growing coordinates and 23 on the other.
constexpr std::int64_t KerbOffset(std::int32_t outward)
{
    // An outward of 0 takes the low branch, but the product is 0, so the axis along the road is
    // not shifted.
    return std::int64_t{outward} * (outward > 0 ? BusNetworkGen::KerbHigh : BusNetworkGen::KerbLow);
}

constexpr std::int64_t Sign(std::int64_t v)
{
    return (v > 0) - (v < 0);
}

__int128 Abs(__int128 v)
{
    return v < 0 ? -v : v;
}

} // namespace

BusNetworkGen::BusNetworkGen(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor) : m_outdoor(std::move(outdoor))
{
    // The test reads the member because the parameter has been moved from and is empty by now.
    if (!m_outdoor)
        throw Core::ArgumentNullError("outdoor");
}

std::vector<Seams::TransitLinePtr> BusNetworkGen::LinesNear(std::int64_t x, std::int64_t z, std::int64_t radius) const
{
    // Wide arithmetic: the radius is the caller's and may be anything.
    const __int128 d = static_cast<__int128>(radius) + NearReach;
    // The search widens the radius by NearReach because a city is found by its centre, while its
    // rings reach out towards the point.
    const auto [bz0, bz1] = NearBlocks::Around(z, d, NearBlockLimit);
    const auto [bx0, bx1] = NearBlocks::Around(x, d, NearBlockLimit);
    std::vector<Seams::TransitLinePtr> near;
    for (std::int64_t bz = bz0; bz <= bz1; ++bz)
        for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
            const LineArray& lines = LinesOf(bx, bz);
            if (lines->empty())
                continue;
            const Outdoor::CityInfo& city = m_outdoor->Cities().GetCity(bx, bz);
            const __int128 distance =
                std::max(Abs(static_cast<__int128>(city.CenterX) - x), Abs(static_cast<__int128>(city.CenterZ) - z));
            for (const Seams::TransitLinePtr& line : *lines) {
                const std::int32_t loop = Seams::BusLoops::DecodeLineId(line->Id).Loop;
                // The distance is measured to the city's centre, not to the route. Index 3 allows
                // (2 * 3 + 3) * 256 = 2304 voxels beyond the radius, which is the value of
                // NearReach; a higher loop index would need NearReach raised too.
                if (distance <= static_cast<__int128>(radius) + (2 * loop + 3) * CellSize)
                    near.push_back(line);
            }
        }
    // Sorting by id makes the order independent of where the search window starts.
    std::sort(near.begin(), near.end(),
              [](const Seams::TransitLinePtr& a, const Seams::TransitLinePtr& b) { return a->Id < b->Id; });
    return near;
}

Seams::TransitLinePtr BusNetworkGen::LineById(std::int64_t id) const
{
    const Seams::BusLoops::LineKey key = Seams::BusLoops::DecodeLineId(id);
    // The id itself names the city block, so a lookup touches one block and lays out its city if
    // that has not happened yet. The id of a dropped loop finds nothing and gives null.
    for (const Seams::TransitLinePtr& line : *LinesOf(key.BlockX, key.BlockZ))
        if (Seams::BusLoops::DecodeLineId(line->Id).Loop == key.Loop) {
            // The fields ignore bits 48-63: an id with any of them set names no line, not the
            // line whose fields it shares.
            return line->Id == id ? line : nullptr;
        }
    return nullptr;
}

const BusNetworkGen::LineArray& BusNetworkGen::LinesOf(std::int64_t bx, std::int64_t bz) const
{
    // Every caller shares the one array.
    return m_lines.GetOrAdd(
        bx, bz, [&] { return std::make_shared<const std::vector<Seams::TransitLinePtr>>(ComputeLines(bx, bz)); });
}

std::vector<const Simulation::TransitLine*> BusNetworkGen::LinesIntersecting(std::int64_t minX, std::int64_t minZ,
                                                                             std::int64_t maxX, std::int64_t maxZ) const
{
    // The shift rounds down for negative coordinates too, so -1 falls in block -1. A box from 0 to
    // 31 gives a first block of -1 and a width of 0 + 2 - (-1) = 3, that is blocks -1, 0 and 1.
    const std::int64_t bx0 = (minX >> BlockShift) - 1, bz0 = (minZ >> BlockShift) - 1;
    const std::int64_t width = (maxX >> BlockShift) + 2 - bx0, depth = (maxZ >> BlockShift) + 2 - bz0;
    // Turns a flat index into a block, row by row: with a width of 3, index 4 is the second column
    // of the second row.
    const auto blockAt = [&](std::size_t i) {
        const std::int64_t k = static_cast<std::int64_t>(i);
        return Seams::CellKey{bx0 + k % width, bz0 + k / width};
    };
    std::vector<const LineArray*> blocks(static_cast<std::size_t>(width * depth));
    bool missing = false;
    // A first pass only reads the table, so that the shared work below is started just when some
    // block is absent.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = m_lines.TryGet(blockAt(i));
        missing |= blocks[i] == nullptr;
    }
    // Blocks not laid out yet are looked up each thread from a block of its own (a fresh world's
    // first chunks lay out their cities' loops side by side); their lines are joined in block order.
    if (missing)
        Seams::SharedWork::ForEach(blocks.size(), [&](std::size_t i) {
            if (blocks[i] == nullptr) {
                const Seams::CellKey block = blockAt(i);
                // Each item writes its own slot and no other, so the slots need no lock.
                blocks[i] = &LinesOf(block.first, block.second);
            }
        });
    std::vector<const Simulation::TransitLine*> lines;
    for (const LineArray* block : blocks)
        for (const Seams::TransitLinePtr& line : **block)
            lines.push_back(line.get());
    return lines;
}

std::vector<Seams::TransitLinePtr> BusNetworkGen::ComputeLines(std::int64_t bx, std::int64_t bz) const
{
    const Outdoor::CityInfo& city = m_outdoor->Cities().GetCity(bx, bz);
    if (!city.Exists)
        return {};
    // Voxel coordinates become zone cell coordinates; the ring code below counts in cells until it
    // places points.
    const std::int64_t cx = city.CenterX >> CellShift, cz = city.CenterZ >> CellShift;
    const std::int32_t count = Seams::BusLoops::LoopCount(city.Seed);
    const std::string name = Tiers::CityNameGenerator::Generate(city.Seed);

    struct Loop {
        Waypoints Points;
        Stops StopList;
        std::int32_t Index = 0;
    };
    std::vector<Loop> kept;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t h = Seams::BusLoops::HalfSize(i);
        // The region check looks at one coarse cell per ring cell and comes first, before
        // BuildLoop samples single columns. A ring that fails is skipped, and the larger ones are
        // still tried.
        if (!RingIsOnLand(cx, cz, h))
            continue;
        // The loop keeps its own index even when a smaller one was dropped, so its id and its name
        // do not depend on which neighbours survived.
        Loop loop{{}, {}, i};
        if (BuildLoop(cx, cz, h, loop.Points, loop.StopList))
            kept.push_back(std::move(loop));
    }
    if (!kept.empty()) {
        // Loops are added by rising index, so the last one kept has the widest ring.
        Loop& outermost = kept.back();
        AppendStationSpur(bx, bz, cx, cz, Seams::BusLoops::HalfSize(outermost.Index), outermost.Points,
                          outermost.StopList);
    }

    std::vector<Seams::TransitLinePtr> lines;
    lines.reserve(kept.size());
    for (Loop& loop : kept)
        lines.push_back(std::make_shared<const Simulation::TransitLine>(Simulation::TransitLine{
            Seams::BusLoops::EncodeLineId(bx, bz, loop.Index),
            std::make_shared<const Waypoints>(std::move(loop.Points)),
            std::make_shared<const Stops>(std::move(loop.StopList)),
            name + " Bus Loop " + std::to_string(loop.Index + 1),
        }));
    return lines;
}

bool BusNetworkGen::BuildLoop(std::int64_t cx, std::int64_t cz, std::int32_t h, Waypoints& waypoints,
                              Stops& stops) const
{
    // A square ring h cells from its centre has four sides of 2h cells: h = 2 gives 16 cells and,
    // with a stop on every second one, 8 stops.
    const std::int32_t cells = 8 * h;
    waypoints.reserve(static_cast<std::size_t>(cells));
    stops.reserve(static_cast<std::size_t>(cells / 2));
    for (std::int32_t j = 0; j < cells; ++j) {
        const Seams::BusLoops::Cell cell = Seams::BusLoops::RingCell(cx, cz, h, j);
        const std::int64_t px = CellCentre(cell.X), pz = CellCentre(cell.Z);
        const Seams::BusLoops::Step out = Seams::BusLoops::Outward(j, h);
        std::int64_t wx = px + LaneOffset * out.Dx, wz = pz + LaneOffset * out.Dz;
        const std::int64_t m = Seams::BusLoops::PositionOnSide(j, h);
        if (m == 0) {
            // A corner: out along the previous side's outward too, so the bus cuts it diagonally.
            const Seams::BusLoops::Step before = Seams::BusLoops::Outward((j + cells - 1) % cells, h);
            wx += LaneOffset * before.Dx;
            wz += LaneOffset * before.Dz;
        }
        // Sides have an even number of cells, so taking the odd positions keeps stops off the
        // corners and evenly spaced across them.
        if (m % 2 == 1) {
            const Seams::BusLoops::Step travel = Seams::BusLoops::Travel(j, h);
            // The waypoint moves along the road as far as the stop does. The two then differ only
            // across the road, by 12 or 13 voxels, and the shelter stage reads its facing from
            // that difference.
            wx += StopAlong * travel.Dx;
            wz += StopAlong * travel.Dz;
            const std::int64_t sx = px + StopAlong * travel.Dx + KerbOffset(out.Dx);
            const std::int64_t sz = pz + StopAlong * travel.Dz + KerbOffset(out.Dz);
            // A wet stop or waypoint drops the whole loop, so there is no need to look further.
            if (StopFootprintWet(sx, sz))
                return false;
            stops.push_back({j, OnGround(sx, sz)});
        }
        const Outdoor::ColumnSample sample = m_outdoor->SampleColumn(wx, wz);
        if (sample.HasWater())
            return false;
        // Every pass appends exactly one waypoint or gives up, so the waypoint of cell j has index
        // j, which is what the stop above recorded.
        waypoints.emplace_back(wx, sample.Ground, wz);
    }
    return true;
}

void BusNetworkGen::AppendStationSpur(std::int64_t bx, std::int64_t bz, std::int64_t cx, std::int64_t cz,
                                      std::int32_t h, Waypoints& waypoints, Stops& stops) const
{
    const std::vector<Outdoor::StationSite>& sites = m_outdoor->Cities().GetStations(bx, bz);
    if (sites.empty())
        return;
    const std::int64_t sx0 = sites.front().ZoneX, sz0 = sites.front().ZoneZ;
    const std::int64_t dx = sx0 - cx, dz = sz0 - cz;
    const std::int64_t c = Outdoor::CityGrid::Chebyshev(dx, dz);
    // A station inside the ring gets no detour.
    if (c < h || (dx == 0 && dz == 0))
        return;

    const bool alongZ = dz != 0;
    const std::int64_t s = alongZ ? Sign(dz) : Sign(dx);
    const std::int32_t side = alongZ ? (dz > 0 ? 2 : 0) : (dx <= 0 ? 3 : 1);
    // The middle cell of the side facing the station: with h = 2, a station at higher z picks side
    // 2 and index 2 * 4 + 2 = 10. Since h is even this cell has no stop of its own, and its
    // waypoint is not shifted along the road.
    const std::int32_t u = side * 2 * h + h;
    if (static_cast<std::size_t>(u) >= waypoints.size())
        return;
    const VoxelCoord w = waypoints[static_cast<std::size_t>(u)];
    const Seams::BusLoops::Step travel = Seams::BusLoops::Travel(u, h);
    const Seams::BusLoops::Step out = Seams::BusLoops::Outward(u, h);
    // Stops behind the insertion point must move with their waypoints. This has to run before the
    // new stop is added, or that stop would be shifted as well.
    const auto shiftStopsAfter = [&](std::int64_t by) {
        for (Simulation::TransitStop& stop : stops)
            if (stop.WaypointIndex >= u + 1)
                stop.WaypointIndex += static_cast<std::int32_t>(by);
    };

    if (c == h) {
        // The station's cell is on the ring: one extra stop beside it.
        const std::int64_t px = CellCentre(sx0) + StopAlong * travel.Dx + KerbOffset(out.Dx);
        const std::int64_t pz = CellCentre(sz0) + StopAlong * travel.Dz + KerbOffset(out.Dz);
        // The tests come before the first change, so giving up here leaves the loop untouched.
        if (StopFootprintWet(px, pz))
            return;
        shiftStopsAfter(1);
        waypoints.insert(waypoints.begin() + u + 1, OnGround(w.X + StopAlong * travel.Dx, w.Z + StopAlong * travel.Dz));
        stops.push_back({u + 1, OnGround(px, pz)});
    } else {
        // Out along the spur line from the ring to the station's cell and back the same way.
        const std::int64_t spurX = cx * CellSize + SpurLine, spurZ = cz * CellSize + SpurLine;
        const auto spurPoint = [&](std::int64_t k) {
            return alongZ ? std::pair{spurX, CellCentre(cz + k * s)} : std::pair{CellCentre(cx + k * s), spurZ};
        };
        Waypoints spur;
        spur.reserve(static_cast<std::size_t>(2 * (c - h) + 2));
        // The way out must lie on street surface at each point. The way back repeats points
        // already tested, so it skips the test and cannot fail.
        const auto add = [&](std::int64_t x, std::int64_t z, bool mustDrive) {
            if (mustDrive && !DriveOk(x, z))
                return false;
            spur.push_back(OnGround(x, z));
            return true;
        };
        const auto first = alongZ ? std::pair{spurX, w.Z} : std::pair{w.X, spurZ};
        if (!add(first.first, first.second, true))
            return;
        for (std::int64_t k = h + 1; k <= c - 1; ++k)
            if (const auto [x, z] = spurPoint(k); !add(x, z, true))
                return;
        // The last point stops short of the station cell's centre, on the ring's side.
        auto [ex, ez] = spurPoint(c);
        if (alongZ)
            ez -= StopAlong * s;
        else
            ex -= StopAlong * s;
        if (!add(ex, ez, true))
            return;
        // The turning point's index is taken now, before the way back is added. For h = 4 and c =
        // 6 the way out is the junction, cell 5 and the end, so e = 2, and the finished spur has 5
        // points.
        const auto e = static_cast<std::int64_t>(spur.size()) - 1;
        const std::int64_t px = alongZ ? cx * CellSize + SpurStop : ex;
        const std::int64_t pz = alongZ ? ez : cz * CellSize + SpurStop;
        if (StopFootprintWet(px, pz))
            return;
        for (std::int64_t k = c - 1; k >= h + 1; --k) {
            const auto [x, z] = spurPoint(k);
            add(x, z, false);
        }
        add(first.first, first.second, false);

        shiftStopsAfter(static_cast<std::int64_t>(spur.size()));
        waypoints.insert(waypoints.begin() + u + 1, spur.begin(), spur.end());
        stops.push_back({static_cast<std::int32_t>(u + 1 + e), OnGround(px, pz)});
    }
    // The new stop was added at the back although it belongs in the middle of the loop.
    std::sort(stops.begin(), stops.end(), [](const Simulation::TransitStop& a, const Simulation::TransitStop& b) {
        return a.WaypointIndex < b.WaypointIndex;
    });
}

bool BusNetworkGen::RingIsOnLand(std::int64_t cx, std::int64_t cz, std::int32_t h) const
{
    for (std::int32_t j = 0; j < 8 * h; ++j) {
        const Seams::BusLoops::Cell cell = Seams::BusLoops::RingCell(cx, cz, h, j);
        // A region cell is four zone cells wide; the shift rounds down, so negative cells map
        // correctly.
        if (m_outdoor->Regions().GetCell(cell.X >> 2, cell.Z >> 2).Kind == Outdoor::RegionKind::Water)
            return false;
    }
    return true;
}

bool BusNetworkGen::StopFootprintWet(std::int64_t x, std::int64_t z) const
{
    // Tests up to 11 x 11 = 121 columns and ends at the first wet one.
    for (std::int64_t b = -StopDryRadius; b <= StopDryRadius; ++b)
        for (std::int64_t a = -StopDryRadius; a <= StopDryRadius; ++a)
            if (m_outdoor->SampleColumn(x + a, z + b).HasWater())
                return true;
    return false;
}

bool BusNetworkGen::DriveOk(std::int64_t x, std::int64_t z) const
{
    const Tiers::ZoneCellInfo zone = m_outdoor->Zones().GetZone(x >> CellShift, z >> CellShift);
    if (zone.RoadEdges == 0)
        return false;
    // The mask gives the position inside the cell, 0 to 255, for negative coordinates as well: -1
    // becomes 255.
    const std::uint16_t surface = Tiers::RoadGeometry::Surface(zone.RoadEdges, static_cast<std::int32_t>(x & 255),
                                                               static_cast<std::int32_t>(z & 255));
    return surface == Core::Voxels::MaterialIds::Asphalt || surface == Core::Voxels::MaterialIds::RoadPaint;
}

VoxelCoord BusNetworkGen::OnGround(std::int64_t x, std::int64_t z) const
{
    return {x, m_outdoor->SampleColumn(x, z).Ground, z};
}

} // namespace Kestrelmoor::WorldGen::Transit
