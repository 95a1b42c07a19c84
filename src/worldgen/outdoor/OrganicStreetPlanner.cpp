/*
 * Decides which zone cells get organic streets and serves overlays and lots from one plan per city
 * block. Each request starts from Verdict, which names the owning block; PlanFor then returns that
 * block's plan, built by BuildPlan on a miss. BuildPlan gathers a 31 x 31 window of cells, finds
 * the mega blocks in its axis-aligned districts and only then lays the streets. Verdicts, plans,
 * axis windows, crown hosts and overlays are all memoised, and their values follow from the key
 * and the tiers given at construction.
 */
#include "worldgen/outdoor/OrganicStreetPlanner.hpp"

#include <array>
#include <optional>
#include <vector>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/RegionKind.hpp"
#include "worldgen/outdoor/RiverSample.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/tiers/ZoneKind.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;
using Streets::CityStreetPlan;
using Structures::MegaSites;

// The shifts by 8 below and the offsets 128 and 256 in MouthEdges all rely on this size; changing
// it alone would break them.
constexpr std::int64_t ZoneCellVoxels = 256;

// Where the square grid's road on an edge of an owned cell enters: the edge bit, the neighbour
// across it, the entry point (offsets in voxels from the cell corner) and the inward direction.
struct MouthEdge {
    std::uint8_t Bit;
    std::int32_t NeighbourDx;
    std::int32_t NeighbourDz;
    std::int64_t X;
    std::int64_t Z;
    std::int32_t Dx;
    std::int32_t Dz;
};
// The order is north, east, south, west, with north towards smaller z. The east road, bit 2,
// enters at (256, 128), on the line shared with the neighbour, and heads towards smaller x.
constexpr std::array<MouthEdge, 4> MouthEdges{{
    {1, 0, -1, 128, 0, 0, 1},
    {2, 1, 0, 256, 128, -1, 0},
    {4, 0, 1, 128, 256, 0, -1},
    {8, -1, 0, 0, 128, 1, 0},
}};

// Runs inside the constructor's initialisers, so a null tier throws before ZoneAdapter or a lookup
// can use it.
template <typename T>
std::shared_ptr<const T> Required(std::shared_ptr<const T> value, const char* name)
{
    if (!value)
        throw Core::ArgumentNullError(name);
    return value;
}

// One shared empty list serves all cells without lots, so callers get a list to iterate, not null,
// and nothing is allocated per call.
const Seams::IStreetPlanProvider::LotList& NoLots()
{
    static const Seams::IStreetPlanProvider::LotList none = std::make_shared<const std::vector<Seams::OrganicLot>>();
    return none;
}

} // namespace

OrganicStreetPlanner::ZoneQueryAdapter::ZoneQueryAdapter(std::shared_ptr<const ZoneTier> zones, RailLegsSource railLegs)
    : m_zones(std::move(zones)),
      m_railLegs(std::move(railLegs))
{}

Tiers::ZoneCellInfo OrganicStreetPlanner::ZoneQueryAdapter::GetZone(std::int64_t zx, std::int64_t zz) const
{
    return m_zones->GetZone(zx, zz);
}

// Both a missing source and a null answer from it become the same empty list, so the caller can
// iterate without a null test.
OrganicStreetPlanner::RailLegs OrganicStreetPlanner::ZoneQueryAdapter::RailLegsCrossingZone(std::int64_t zx,
                                                                                            std::int64_t zz) const
{
    static const RailLegs none = std::make_shared<const std::vector<Transit::RouteLeg>>();
    if (!m_railLegs)
        return none;
    RailLegs legs = m_railLegs(zx, zz);
    return legs ? legs : none;
}

// ZoneAdapter is built from the member Zones, as the parameter has already been moved from; Zones
// must therefore stay declared before it. The overlay slots hold over 3 MB of codes, so they live
// on the heap, not inside the object.
OrganicStreetPlanner::OrganicStreetPlanner(std::shared_ptr<const RegionTier> regions,
                                           std::shared_ptr<const ZoneTier> zones,
                                           std::shared_ptr<const CityGrid> cities,
                                           std::shared_ptr<const RiverField> rivers, RailLegsSource railLegs)
    : Regions(Required(std::move(regions), "regions")),
      Zones(Required(std::move(zones), "zones")),
      Cities(Required(std::move(cities), "cities")),
      Rivers(Required(std::move(rivers), "rivers")),
      ZoneAdapter(Zones, std::move(railLegs)),
      m_overlays(std::make_unique<std::array<SingleEntryMemo<OverlayMemo>, OverlaySlots>>())
{}

// Asks this thread's last cell first, then the shared map, and computes only when both miss.
// Neighbouring queries often repeat a cell, as in GetLots, where many lots test the same few
// cells.
OrganicVerdict OrganicStreetPlanner::Verdict(std::int64_t zx, std::int64_t zz) const
{
    const CellMemo memo = m_lastCell.Get([&](const CellMemo& m) { return m.X == zx && m.Z == zz; },
                                         [&] {
                                             const OrganicVerdict v = LookUpVerdict(zx, zz);
                                             return CellMemo{zx, zz, v.Organic ? 1 : 0, v.Bx, v.Bz};
                                         });
    return {memo.Bx, memo.Bz, memo.Organic != 0};
}

OrganicVerdict OrganicStreetPlanner::LookUpVerdict(std::int64_t zx, std::int64_t zz) const
{
    return m_verdictMemo.GetOrAdd(zx, zz, [&] { return ComputeVerdict(zx, zz); });
}

// Each test that fails returns the empty verdict, which leaves the cell on the square grid. This
// must not call Verdict for the same cell, since Verdict fills its memo from here.
OrganicVerdict OrganicStreetPlanner::ComputeVerdict(std::int64_t zx, std::int64_t zz) const
{
    // Four zone cells make one region cell along each axis. The shift rounds down, so zone cells
    // -4 to -1 belong to region cell -1 and not to 0.
    const std::int64_t rx = zx >> 2, rz = zz >> 2;
    const RegionKind kind = Regions->GetCell(rx, rz).Kind;
    if (kind != RegionKind::Suburb && kind != RegionKind::City && kind != RegionKind::CityCore)
        return {};
    const RegionTier::CityCone cone = Regions->CityConeAt(rx, rz);
    if (cone.Strength < MinConeStrength)
        return {};
    if (Zones->IsStationCell(zx, zz) || Zones->IsBusRingCell(zx, zz) || ZoneTier::IsSpawnCore(zx, zz))
        return {};
    // The crown host of its window keeps the square grid for its crown building. The window of
    // block (0, 0)'s centre has no crown.
    const MegaSites::CellAnswer anchor = MegaSites::CrownWindowAnchorFor(zx, zz);
    // Only the host itself drops out here; the other cells of its window go on to the river test.
    // The comparison with (10, 10) skips the scan for the window without a crown.
    if (anchor.Found && !(anchor.X == 10 && anchor.Z == 10)) {
        const MegaSites::CellAnswer host = CrownHostOf(anchor.X, anchor.Z);
        if (host.Found && host.X == zx && host.Z == zz)
            return {};
    }
    RiverSample river;
    // Measured from the middle of the cell: zx = 3 gives 3 * 256 + 128 = 896. The clearance of 768
    // voxels equals three cells.
    if (Rivers->TrySample(WrappingAdd(WrappingMul(zx, ZoneCellVoxels), 128),
                          WrappingAdd(WrappingMul(zz, ZoneCellVoxels), 128), RiverClearance, river))
        return {};
    // The block of the city cone becomes the owner, and that pair is the key under which the plan
    // is later looked up.
    return {cone.BlockX, cone.BlockZ, true};
}

MegaSites::CellAnswer OrganicStreetPlanner::CrownHostOf(std::int64_t ax, std::int64_t az) const
{
    return m_crownHosts.GetOrAdd(ax, az, [&] {
        return MegaSites::CrownScan([&](std::int64_t x, std::int64_t z) { return Zones->GetZone(x, z); }, {}, ax, az);
    });
}

// Null is a regular result for a block without a city, so each caller has to test for it before
// use.
std::shared_ptr<const CityStreetPlan> OrganicStreetPlanner::PlanFor(std::int64_t bx, std::int64_t bz) const
{
    return m_planMemo.GetOrAdd(bx, bz, [&] { return BuildPlan(bx, bz); });
}

// Walks the cells around the city centre row by row and marks those whose verdict names this
// block. Kind is filled in for cells that are not owned too; mouths are collected only from owned
// cells and only when a list is given.
std::vector<CityStreetPlan::PlanCellInfo>
OrganicStreetPlanner::WindowOf(std::int64_t bx, std::int64_t bz, const CityInfo& city,
                               std::vector<CityStreetPlan::Mouth>* mouths) const
{
    // AxisWindowOf derives its origin from the same centre cell. The two must stay in step,
    // because BuildPlan uses one index for both cells and Aligned.
    const std::int64_t cx = city.CenterX >> 8, cz = city.CenterZ >> 8;
    std::vector<CityStreetPlan::PlanCellInfo> cells(static_cast<std::size_t>(WindowCells * WindowCells));
    for (std::int32_t dz = -WindowHalf; dz <= WindowHalf; ++dz)
        for (std::int32_t dx = -WindowHalf; dx <= WindowHalf; ++dx) {
            const std::int64_t zx = WrappingAdd(cx, dx), zz = WrappingAdd(cz, dz);
            const OrganicVerdict verdict = Verdict(zx, zz);
            const Tiers::ZoneCellInfo zone = Zones->GetZone(zx, zz);
            // Offsets run from -15 to 15, so the first cell has index 0 and the centre cell 15 *
            // 31 + 15 = 480.
            auto& cell = cells[static_cast<std::size_t>((dz + WindowHalf) * WindowCells + (dx + WindowHalf))];
            // An organic cell of another city is not owned, so two plans whose windows overlap do
            // not both claim it.
            cell.Owned = verdict.Organic && verdict.Bx == bx && verdict.Bz == bz;
            cell.Kind = zone.Kind;
            if (!cell.Owned || mouths == nullptr)
                continue;
            // Mouths where a square-grid road reaches the organic area from outside (not from
            // water).
            for (const MouthEdge& edge : MouthEdges) {
                if ((zone.RoadEdges & edge.Bit) == 0)
                    continue;
                const std::int64_t nx = WrappingAdd(zx, edge.NeighbourDx), nz = WrappingAdd(zz, edge.NeighbourDz);
                // An organic neighbour rules out a mouth even when another city owns it: no
                // square-grid road comes from that side.
                if (Verdict(nx, nz).Organic || Zones->GetZone(nx, nz).Kind == Tiers::ZoneKind::Water)
                    continue;
                // For cell (3, 5) and the east edge this is (768 + 256, 1280 + 128) = (1024,
                // 1408), heading (-1, 0).
                mouths->push_back({WrappingAdd(WrappingMul(zx, ZoneCellVoxels), edge.X),
                                   WrappingAdd(WrappingMul(zz, ZoneCellVoxels), edge.Z), edge.Dx, edge.Dz});
            }
        }
    return cells;
}

// Must not call PlanFor. BuildPlan's site searches ask for these windows, so needing a finished
// plan here would lead back into the planning that is waiting.
const OrganicStreetPlanner::AxisWindow& OrganicStreetPlanner::AxisWindowOf(std::int64_t bx, std::int64_t bz,
                                                                           const CityInfo& city) const
{
    return m_axisMemo.GetOrAdd(bx, bz, [&] {
        const std::int64_t cx = city.CenterX >> 8, cz = city.CenterZ >> 8;
        AxisWindow window{WrappingSub(cx, WindowHalf), WrappingSub(cz, WindowHalf), {}};
        const auto cells = WindowOf(bx, bz, city, nullptr);
        window.Aligned =
            CityStreetPlan::AxisAlignedCells(city.Seed, city.CenterX, city.CenterZ, PlanRadius, window.OriginX,
                                             window.OriginZ, WindowCells, WindowCells, cells);
        return window;
    });
}

// The steps depend on each other: the window gives the owned cells, the axis window narrows them
// to candidates, the site searches find mega blocks, and the streets are built last so that they
// can leave those blocks out.
std::shared_ptr<const CityStreetPlan> OrganicStreetPlanner::BuildPlan(std::int64_t bx, std::int64_t bz) const
{
    const CityInfo& city = Cities->GetCity(bx, bz);
    if (!city.Exists)
        return nullptr;
    std::vector<CityStreetPlan::Mouth> mouths;
    std::vector<CityStreetPlan::PlanCellInfo> cells = WindowOf(bx, bz, city, &mouths);
    // Cells holding a large mall or works block are cut out of the local streets. Only unrotated
    // district grids can hold one, and the districts do not depend on the blocks.
    const AxisWindow& axis = AxisWindowOf(bx, bz, city);
    struct Candidate {
        std::size_t Cell;
        std::int64_t X, Z;
    };
    std::vector<Candidate> candidates;
    for (std::int32_t dz = 0; dz < WindowCells; ++dz)
        for (std::int32_t dx = 0; dx < WindowCells; ++dx) {
            const auto index = static_cast<std::size_t>(dz * WindowCells + dx);
            // Other cells keep no MegaBlock and cost no site search.
            if (cells[index].Owned && axis.Aligned[index] != 0)
                candidates.push_back({index, WrappingAdd(axis.OriginX, dx), WrappingAdd(axis.OriginZ, dz)});
        }
    // A cell's site search reads the plans of the cities around: the cells are searched on every
    // thread that waits for this plan, and marked in order.
    std::vector<MegaSites::Site> sites(candidates.size());
    // The vector already has its full size and each call writes only its own slot, so the searches
    // need no lock. The cells are not changed until all searches are done.
    Seams::SharedWork::ForEach(candidates.size(), [&](std::size_t k) {
        const Candidate& c = candidates[k];
        sites[k] = MegaSites::TryGetMegaSite(ZoneAdapter, c.X, c.Z, Zones->GetZone(c.X, c.Z));
    });
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const MegaSites::Site& site = sites[k];
        // Sites of other archetypes, or malls and warehouses too small to count as a mega block,
        // leave their cell unmarked and the local streets run through it.
        if (site.Found &&
            (site.Archetype == Structures::BuildingArchetype::Mall ||
             site.Archetype == Structures::BuildingArchetype::Warehouse) &&
            MegaSites::IsMegaBlock(site.Archetype, site.W, site.D))
            cells[candidates[k].Cell].MegaBlock = CityStreetPlan::MegaBlock{site.X, site.Z, site.W, site.D};
    }
    return CityStreetPlan::Build(city.Seed, city.CenterX, city.CenterZ, PlanRadius, axis.OriginX, axis.OriginZ,
                                 WindowCells, WindowCells, cells, mouths);
}

// Answers from the axis window alone, without building the plan. A cell outside the window of its
// owning city is reported as not aligned.
bool OrganicStreetPlanner::IsAxisAlignedCell(std::int64_t zx, std::int64_t zz) const
{
    const OrganicVerdict v = Verdict(zx, zz);
    if (!v.Organic)
        return false;
    const CityInfo& city = Cities->GetCity(v.Bx, v.Bz);
    if (!city.Exists)
        return false;
    const AxisWindow& axis = AxisWindowOf(v.Bx, v.Bz, city);
    // Unsigned subtraction lets one comparison check both ends: a cell just before the origin
    // becomes 2^64 - 1, which fails the test against 31 just like a cell too far on.
    const std::uint64_t dx = static_cast<std::uint64_t>(zx) - static_cast<std::uint64_t>(axis.OriginX);
    const std::uint64_t dz = static_cast<std::uint64_t>(zz) - static_cast<std::uint64_t>(axis.OriginZ);
    constexpr auto cells = static_cast<std::uint64_t>(WindowCells);
    return dx < cells && dz < cells && axis.Aligned[dx + dz * cells] != 0;
}

// Collects the verdicts of the cells the square touches, returns the shared empty overlay when
// none is organic, and otherwise rasters the codes, through a memo slot if the square is small
// enough.
std::shared_ptr<const Seams::OrganicOverlay> OrganicStreetPlanner::GetOverlay(std::int64_t x0, std::int64_t z0,
                                                                              std::int32_t size) const
{
    if (size <= 0)
        return Seams::OrganicOverlay::Empty();
    const std::int64_t last = size - 1;
    const std::int64_t cellX0 = x0 >> 8, cellZ0 = z0 >> 8;
    // Counts cells up to the last voxel inclusive: x0 = 250 with size 32 ends at 281 and touches
    // cells 0 and 1. If the sum wraps, the end cell lies before the first and the count drops to
    // zero or less.
    const std::int64_t cellsX = (WrappingAdd(x0, last) >> 8) - cellX0 + 1;
    const std::int64_t cellsZ = (WrappingAdd(z0, last) >> 8) - cellZ0 + 1;
    // A square that wraps around the edge of the world is not organic (no city lies there).
    if (cellsX <= 0 || cellsZ <= 0)
        return Seams::OrganicOverlay::Empty();

    std::vector<OrganicVerdict> verdicts(static_cast<std::size_t>(cellsX * cellsZ));
    bool any = false;
    for (std::int64_t row = 0; row < cellsZ; ++row)
        for (std::int64_t col = 0; col < cellsX; ++col) {
            auto& v = verdicts[static_cast<std::size_t>(cellsX * row + col)];
            v = Verdict(cellX0 + col, cellZ0 + row);
            any = any || v.Organic;
        }
    // Leaving here keeps squares without organic cells from building a city plan.
    if (!any)
        return Seams::OrganicOverlay::Empty();

    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> codes(n * n, 0);
    // A memo holds at most 56 x 56 codes, so a larger square is rastered straight into the result.
    if (size > OverlayMemoSize) {
        RasterCodes(x0, z0, size, verdicts, cellX0, cellZ0, cellsX, codes.data());
    } else {
        // Different squares can share a slot, for instance corners 1024 voxels apart, so corner
        // and size must all match before the codes are reused.
        const OverlayMemo memo = (*m_overlays)[OverlaySlot(x0, z0)].Get(
            [&](const OverlayMemo& m) { return m.X0 == x0 && m.Z0 == z0 && m.Size == size; },
            [&] {
                // The codes have to start at zero, because RasterCodes leaves voxels without a
                // plan untouched.
                OverlayMemo m{x0, z0, size, {}};
                RasterCodes(x0, z0, size, verdicts, cellX0, cellZ0, cellsX, m.Codes.data());
                return m;
            });
        // Rows are packed at the requested size, not at 56, so the first n * n codes are the whole
        // square.
        std::copy_n(memo.Codes.begin(), n * n, codes.begin());
    }
    return std::make_shared<const Seams::OrganicOverlay>(std::move(codes), x0, z0, size);
}

// Takes five bits from each axis: corner (64, 32) gives 2 + 1 * 32 = 34. Masking also brings
// negative corners into 0 to 1023, so -32 maps to 31 on its axis.
std::size_t OrganicStreetPlanner::OverlaySlot(std::int64_t x0, std::int64_t z0)
{
    return static_cast<std::size_t>((static_cast<std::uint64_t>(x0 >> 5) & 31) |
                                    (static_cast<std::uint64_t>(z0 >> 5) & 31) << 5);
}

// Works in two passes: first each cell is tied to the plan of its city, then each voxel is sampled
// from the plan of its cell. The expensive gathering thus happens once per city and not per voxel.
void OrganicStreetPlanner::RasterCodes(std::int64_t x0, std::int64_t z0, std::int32_t size,
                                       std::span<const OrganicVerdict> verdicts, std::int64_t cellX0,
                                       std::int64_t cellZ0, std::int64_t cellsX, std::uint8_t* codes) const
{
    const std::int64_t last = size - 1;
    // One plan and one raster window per city block met, in the order first met.
    struct Source {
        std::int64_t Bx;
        std::int64_t Bz;
        std::shared_ptr<const CityStreetPlan> Plan;
        CityStreetPlan::RasterWindow Window;
    };
    std::vector<Source> sources;
    // -1 marks a cell that writes no codes, either because it is not organic or because its block
    // has no plan.
    std::vector<std::int32_t> sourceOf(verdicts.size(), -1);
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const OrganicVerdict& v = verdicts[i];
        if (!v.Organic)
            continue;
        std::int32_t found = -1;
        for (std::size_t s = 0; s < sources.size() && found < 0; ++s)
            if (sources[s].Bx == v.Bx && sources[s].Bz == v.Bz)
                found = static_cast<std::int32_t>(s);
        if (found < 0) {
            Source source{v.Bx, v.Bz, PlanFor(v.Bx, v.Bz), {}};
            if (source.Plan)
                source.Window = source.Plan->Gather(x0, z0, WrappingAdd(x0, last), WrappingAdd(z0, last));
            found = static_cast<std::int32_t>(sources.size());
            // A block without a plan is recorded as well, so its other cells find the entry and do
            // not ask PlanFor again.
            sources.push_back(std::move(source));
        }
        if (sources[static_cast<std::size_t>(found)].Plan)
            sourceOf[i] = found;
    }

    const auto n = static_cast<std::size_t>(size);
    for (std::size_t m = 0; m < n; ++m) {
        const std::int64_t z = WrappingAdd(z0, static_cast<std::int64_t>(m));
        const std::int64_t row = (z >> 8) - cellZ0;
        for (std::size_t u = 0; u < n; ++u) {
            const std::int64_t x = WrappingAdd(x0, static_cast<std::int64_t>(u));
            // Turns the voxel into its cell's place in the verdict list: with cellX0 = 0, voxel x
            // = 281 falls in column 1.
            const std::int32_t s = sourceOf[static_cast<std::size_t>(cellsX * row + ((x >> 8) - cellX0))];
            if (s < 0)
                continue;
            const Source& source = sources[static_cast<std::size_t>(s)];
            codes[m * n + u] = Seams::OrganicOverlay::Encode(source.Plan->Sample(source.Window, x, z));
        }
    }
}

// Takes the plan's lots near the cell and drops those that reach beyond the city's organic cells.
// A lot is kept or dropped whole, never trimmed. As lots near the cell are returned, neighbouring
// cells may list the same lot.
OrganicStreetPlanner::LotList OrganicStreetPlanner::GetLots(std::int64_t zx, std::int64_t zz) const
{
    const OrganicVerdict v = Verdict(zx, zz);
    if (!v.Organic)
        return NoLots();
    const auto plan = PlanFor(v.Bx, v.Bz);
    if (!plan)
        return NoLots();
    // A lot, grown by 2 voxels, must lie wholly on organic cells of the same city.
    const auto sameCity = [&](std::int64_t x, std::int64_t z) {
        const OrganicVerdict c = Verdict(x, z);
        return c.Organic && c.Bx == v.Bx && c.Bz == v.Bz;
    };
    std::vector<Seams::OrganicLot> kept;
    for (const Seams::OrganicLot& lot : *plan->LotsNearCell(zx, zz)) {
        // A lot covers 24 voxels per module, so with the margin it runs from origin - 2 to origin
        // + 24 * modules + 1. Origin 500 with one module spans 498 to 525 and must pass in cells 1
        // and 2.
        const std::int64_t x0 = WrappingSub(lot.OriginX, 2) >> 8, z0 = WrappingSub(lot.OriginZ, 2) >> 8;
        const std::int64_t x1 = WrappingAdd(lot.OriginX, std::int64_t{24} * lot.ModulesX + 1) >> 8;
        const std::int64_t z1 = WrappingAdd(lot.OriginZ, std::int64_t{24} * lot.ModulesZ + 1) >> 8;
        bool keep = true;
        for (std::int64_t z = z0; z <= z1 && keep; ++z)
            for (std::int64_t x = x0; x <= x1 && keep; ++x)
                keep = sameCity(x, z);
        if (keep)
            kept.push_back(lot);
    }
    return std::make_shared<const std::vector<Seams::OrganicLot>>(std::move(kept));
}

} // namespace Kestrelmoor::WorldGen::Outdoor
