/*
 * Stamps buildings and their surroundings into chunks and answers questions about the buildings of
 * a cell. Populate reads cell plans through ZoneEntryOf, has ResolveInterior build a model when a
 * chunk first needs it, and then adds forecourts, parking lots, garages and gardens. Plans and
 * interiors are kept under m_lock, and concurrent requests for the same one share a single
 * computation that runs outside the lock. Each thread also remembers recent entries, which an
 * advance of m_evictions makes stale. EvictCold drops distant cells while the retained interior
 * bytes exceed a budget.
 */
#include "worldgen/structures/StructurePopulator.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/TerrainPopulator.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/DefaultCityTheme.hpp"
#include "worldgen/structures/MegaSites.hpp"
#include "worldgen/structures/OrganicCellPlan.hpp"
#include "worldgen/structures/ParcelPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace StructurePopulatorDetail {

// Shifting right by 8 divides by the cell size of 256 and rounds down, also below zero: voxel -1
// lies in cell -1, not in cell 0. The two constants must change together.
constexpr std::int32_t CellShift = 8;
constexpr std::int64_t PopulatorCellSize = 256;
constexpr std::int64_t ChunkSize = 32;

// Each populator takes a fresh number. An address could be used again by a later populator, and a
// slot remembered for the old one would then match the new one.
std::atomic<std::uint64_t> NextStageId{1};

// The entries one thread read last through ZoneEntryOf, one per slot. The slot is picked by the
// cell's low bits, so any 4 x 4 block of cells (a chunk reads at most 3 x 3) has a slot each.
struct RememberedEntry {
    std::uint64_t Stage = 0; // 0: empty (stage ids start at 1)
    // The value of m_evictions when the slot was filled; a slot with another count is not used.
    std::uint64_t Evictions = 0;
    std::int64_t X = 0;
    std::int64_t Z = 0;
    // Shared ownership keeps the entry alive after an eviction, for as long as the slot is not
    // refilled.
    StructurePopulator::ZoneEntryPtr Entry;
};
thread_local std::array<RememberedEntry, 16> t_remembered;

// Two bits of each coordinate make the index, and negative cells work too: (5, -1) gives 1 | (3 <<
// 2) = 13.
std::size_t RememberedSlot(std::int64_t zx, std::int64_t zz)
{
    return static_cast<std::size_t>((zx & 3) | ((zz & 3) << 2));
}

} // namespace StructurePopulatorDetail

using namespace StructurePopulatorDetail;

// m_interiors gets one empty slot per placement, under the same index. It is sized through the
// member Plan because the parameter has been moved from, so Plan has to be declared before
// m_interiors.
StructurePopulator::ZoneEntry::ZoneEntry(std::shared_ptr<const ZoneParcelPlan> plan, bool organicPlan)
    : Plan(std::move(plan)),
      OrganicPlan(organicPlan),
      m_interiors(Plan->Placements.size())
{}

// Empties the slots and returns the bytes they counted for, which EvictCold takes off the
// populator's total. The entry's own count goes back to 0, so a second call returns 0. A caller
// that still holds a building keeps it alive through its own pointer.
std::int64_t StructurePopulator::ZoneEntry::DropInteriors() const
{
    std::fill(m_interiors.begin(), m_interiors.end(), nullptr);
    return std::exchange(m_retainedBytes, 0);
}

// The lot is looked for once per entry, on the first request, and concurrent callers wait for that
// search. A cell with an organic plan is not searched and has no lot.
const std::optional<ParkingLots::Site>& StructurePopulator::ZoneEntry::LotOf() const
{
    std::call_once(m_lotOnce, [this] {
        if (!OrganicPlan)
            m_lot = ParkingLots::TryGetLot(*Plan);
    });
    return m_lot;
}

// Only the first call collects the garages, so its world decides the list and later calls ignore
// their argument. The populator passes its own m_outdoor, which is the same on each call.
const std::vector<DrivewayGarages::Garage>&
StructurePopulator::ZoneEntry::GaragesOf(const Outdoor::OutdoorWorld* world) const
{
    std::call_once(m_garagesOnce, [this, world] { DrivewayGarages::Collect(*Plan, world, m_garages); });
    return m_garages;
}

// The two coordinates are mixed differently, so that swapping them normally changes the hash. The
// casts to unsigned make negative cells and overflowing products wrap in a defined way.
std::size_t StructurePopulator::KeyHash::operator()(const KeepPoint& k) const noexcept
{
    const auto x = static_cast<std::uint64_t>(k.first), z = static_cast<std::uint64_t>(k.second);
    return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ull) ^ (z + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2)));
}

// The outdoor world is the zone query itself when that is an OutdoorWorld, and null otherwise. The
// initialisers read m_zones and m_outdoor, so these members must be declared before the ones that
// depend on them.
StructurePopulator::StructurePopulator(std::uint64_t seed, std::shared_ptr<const Tiers::IZoneQuery> zones,
                                       std::shared_ptr<const Tiers::ICityThemeProvider> themes,
                                       ClearanceList clearances)
    : m_seed(seed),
      m_zones(std::move(zones)),
      m_outdoor(std::dynamic_pointer_cast<const Outdoor::OutdoorWorld>(m_zones)),
      m_themes(std::move(themes)),
      m_rules(m_outdoor, std::move(clearances)),
      m_id(NextStageId.fetch_add(1, std::memory_order_relaxed))
{
    // A null query passes through the cast as null and is turned away here, so the methods can use
    // m_zones without testing it.
    if (!m_zones)
        throw Core::ArgumentNullError("zones");
}

// Remembered slots of running threads can own entries after this object is gone. Dropping the
// interiors here releases the entries' hold on the large models without waiting for those slots to
// be refilled.
StructurePopulator::~StructurePopulator()
{
    for (const auto& [key, entry] : m_zonesCache)
        entry->DropInteriors();
}

// Without an outdoor world no cell is organic, so code behind a true result may use m_outdoor
// without a test.
bool StructurePopulator::IsOrganic(std::int64_t zx, std::int64_t zz) const
{
    return m_outdoor && m_outdoor->StreetPlanner().Verdict(zx, zz).Organic;
}

bool StructurePopulator::HasOrganicPlan(std::int64_t zx, std::int64_t zz) const
{
    return IsOrganic(zx, zz) && !OrganicCellPlan::IsMegaOrganicCell(*m_zones, zx, zz, m_zones->GetZone(zx, zz));
}

std::shared_ptr<const Tiers::CityTheme> StructurePopulator::ThemeOf(std::int64_t zx, std::int64_t zz) const
{
    // Samples the theme at the middle of the cell: cell 2 asks at 2 * 256 + 128 = 640. The default
    // theme covers both a missing provider and a provider that returns null.
    std::shared_ptr<const Tiers::CityTheme> theme =
        m_themes ? m_themes->ThemeAt(zx * PopulatorCellSize + 128, zz * PopulatorCellSize + 128) : nullptr;
    return theme ? theme : DefaultCityTheme::Instance();
}

StructurePopulator::PlacementList StructurePopulator::GetRailHostCandidates(std::int64_t zx, std::int64_t zz) const
{
    return m_railHosts.GetOrAdd(zx, zz, [&] { return ComputeRailHostCandidates(zx, zz); });
}

// Lists the buildings of a cell that are large enough, intact and dry. Cheap tests on the zone
// come first, and the parcel plan is made only for a cell with a real site. That plan comes
// straight from ParcelPlanner, not from GetZoneEntry or m_rules.Apply, so the answer does not
// depend on the host cutouts which PlanCell applies.
StructurePopulator::PlacementList StructurePopulator::ComputeRailHostCandidates(std::int64_t zx, std::int64_t zz) const
{
    // One shared empty list serves all cells without candidates, so the result is a valid pointer
    // in these cases too.
    static const PlacementList none = std::make_shared<const std::vector<ZoneParcelPlan::PlacementPtr>>();
    const Tiers::ZoneCellInfo zone = m_zones->GetZone(zx, zz);
    // A host takes a site of at least 3 x 3 tiles; most cells have streets through their middle
    // and no room for one, and need no search for a site at all.
    if (!MegaSites::HasRoomFor(zone.RoadEdges, 3, 3))
        return none;
    // An organic cell keeps to its street planner's lots unless its site is a mall or works
    // block; the kind rules most cells out before the street plan is made.
    if (!MegaSites::KindMayHoldSite(zone.Kind, IsOrganic(zx, zz)))
        return none;
    const MegaSites::Site site = MegaSites::TryGetMegaSite(*m_zones, zx, zz, zone);
    // HasRoomFor looked only at the road edges; the site actually found can still be missing or
    // too small.
    if (!site.Found || site.W < 3 || site.D < 3)
        return none;
    if (HasOrganicPlan(zx, zz))
        return none;
    const auto plan = ParcelPlanner::Plan(zx, zz, zone, *m_zones, ThemeOf(zx, zz), m_seed);
    std::vector<ZoneParcelPlan::PlacementPtr> kept;
    for (const auto& p : plan->Placements)
        if (p->TileW >= 3 && p->TileD >= 3 && !p->Ruined && !m_rules.FootprintTouchesWater(*p))
            kept.push_back(p);
    return kept.empty() ? none : std::make_shared<const std::vector<ZoneParcelPlan::PlacementPtr>>(std::move(kept));
}

// Makes the plan for GetZoneEntry, which calls it without holding m_lock. The returned flag tells
// whether the organic planner was used, and ZoneEntry keeps it to decide whether a parking lot is
// looked for.
std::pair<std::shared_ptr<const ZoneParcelPlan>, bool> StructurePopulator::PlanCell(std::int64_t zx,
                                                                                    std::int64_t zz) const
{
    const Tiers::ZoneCellInfo zone = m_zones->GetZone(zx, zz);
    const std::shared_ptr<const Tiers::CityTheme> theme = ThemeOf(zx, zz);
    // Organic cells take their buildings from the street planner's lots, unless a mega mall or
    // works block keeps them on the parcel grid.
    std::shared_ptr<const ZoneParcelPlan> plan;
    const bool organic = IsOrganic(zx, zz) && !OrganicCellPlan::IsMegaOrganicCell(*m_zones, zx, zz, zone);
    if (organic) {
        // This pointer must outlive the Plan call, because the span made from it only refers to
        // the lots. A null list becomes an empty span.
        const Seams::IStreetPlanProvider::LotList lots = m_outdoor->StreetPlanner().GetLots(zx, zz);
        plan = OrganicCellPlan::Plan(
            zx, zz, zone, *theme, *m_zones,
            lots ? std::span<const Seams::OrganicLot>(*lots) : std::span<const Seams::OrganicLot>(), m_seed);
    } else {
        plan = ParcelPlanner::Plan(zx, zz, zone, *m_zones, theme, m_seed);
    }
    // The placement rules and host cutouts are applied to both kinds of plan, so whatever reads a
    // cached entry sees the adjusted placements.
    return {m_rules.Apply(plan, m_hostCutoutOf), organic};
}

// Returns the cell's shared entry, planning it if needed. One look under the lock picks one of
// three ways: the entry is cached, another thread is planning it, or this thread registers itself
// as the planner. The planning runs without the lock, so other cells stay available and the
// planner can ask for them.
StructurePopulator::ZoneEntryPtr StructurePopulator::GetZoneEntry(std::int64_t zx, std::int64_t zz) const
{
    const KeepPoint key{zx, zz};
    std::promise<std::shared_ptr<ZoneEntry>> made;
    std::shared_future<std::shared_ptr<ZoneEntry>> waited;
    std::shared_ptr<Seams::SharedWork::Claim> planning;
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_zonesCache.find(key); it != m_zonesCache.end()) {
            // A growing counter stands in for time; EvictCold uses it to drop the least recently
            // used of equally distant cells.
            it->second->m_lastUse = ++m_useCounter;
            return it->second;
        }
        if (const auto it = m_zonesPending.find(key); it != m_zonesPending.end()) {
            // Waiting here would mean waiting for a result that only this thread can deliver, so
            // the call fails instead of hanging.
            if (it->second.Maker == std::this_thread::get_id())
                throw std::logic_error("a zone cell's plan asked for itself while it was planned");
            waited = it->second.Result;
            planning = it->second.Planning;
        } else {
            // Claim and future are registered in the same locked section as the search, so two
            // threads cannot both become the planner of this cell.
            planning = std::make_shared<Seams::SharedWork::Claim>();
            m_zonesPending.emplace(key, PendingZone{made.get_future().share(), std::this_thread::get_id(), planning});
        }
    }
    if (waited.valid()) {
        // Planned by another thread; the entry may have been evicted since, which leaves it whole.
        planning->Wait();
        // If the planner failed, get() rethrows its exception here. The planner sets the promise
        // before it calls Done on the claim.
        const std::shared_ptr<ZoneEntry>& entry = waited.get();
        std::lock_guard lock(m_lock);
        entry->m_lastUse = ++m_useCounter;
        return entry;
    }
    std::shared_ptr<ZoneEntry> fresh;
    try {
        auto [plan, organic] = PlanCell(zx, zz);
        fresh = std::make_shared<ZoneEntry>(std::move(plan), organic);
    } catch (...) {
        {
            // The pending record goes before the waiters are told, so a later request plans the
            // cell afresh instead of meeting the stored failure.
            std::lock_guard lock(m_lock);
            m_zonesPending.erase(key);
        }
        made.set_exception(std::current_exception());
        planning->Done();
        throw;
    }
    {
        // Storing the entry and removing the pending record happen under one lock. Between two
        // separate locks, another thread could find neither and plan the cell a second time.
        std::lock_guard lock(m_lock);
        m_zonesCache.emplace(key, fresh);
        m_zonesPending.erase(key);
        fresh->m_lastUse = ++m_useCounter;
    }
    // The waiters are released after the lock is dropped, since they take m_lock themselves to
    // record their use.
    made.set_value(fresh);
    planning->Done();
    return fresh;
}

// Gives a cell's entry without taking m_lock when this thread read it recently. The reference
// holds until this thread's slot is refilled, which another cell with the same low bits can cause,
// or until the current item ends when helping. Code that needs the entry for longer should hold
// the pointer from GetZoneEntry. A hit leaves m_lastUse unchanged.
const StructurePopulator::ZoneEntry& StructurePopulator::ZoneEntryOf(std::int64_t zx, std::int64_t zz) const
{
    // Acquire: a count read after an eviction's is read with the dictionary as it left it.
    const std::uint64_t evictions = m_evictions.load(std::memory_order_acquire);
    RememberedEntry& slot = t_remembered[RememberedSlot(zx, zz)];
    // All four values must match: the slots are shared by all populators on this thread, and cells
    // 4 apart fall into the same slot.
    if (slot.Stage == m_id && slot.Evictions == evictions && slot.X == zx && slot.Z == zz)
        return *slot.Entry;
    // Planning the cell may read other cells through this thread's slots; this one is filled after.
    ZoneEntryPtr entry = GetZoneEntry(zx, zz);
    if (Seams::SharedWork::Helping()) {
        // Work run for another thread's computation while this thread waits: the slot may hold
        // the entry that this thread's own waiting work still reads (and that an eviction may
        // have left the slot its only owner), so the fresh entry is kept for the item alone.
        const ZoneEntry& kept = *entry;
        Seams::SharedWork::KeepUntilItemEnds(std::move(entry));
        return kept;
    }
    slot.Stage = m_id;
    slot.Evictions = evictions;
    slot.X = zx;
    slot.Z = zz;
    slot.Entry = std::move(entry);
    return *slot.Entry;
}

// Returns the building at this index of the entry's plan, building it on first use. Requests are
// told apart by entry address and index, so the caller must keep the entry alive during the call.
// An entry planned again after an eviction has its own address and builds separately.
std::shared_ptr<const StructurePopulator::ResolvedBuilding>
StructurePopulator::ResolveInterior(const ZoneEntry& entry, std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= entry.Plan->Placements.size())
        throw Core::ArgumentOutOfRangeError("No such placement in the zone cell's plan.", "index", index);
    const auto slot = static_cast<std::size_t>(index);
    const std::pair<const ZoneEntry*, std::size_t> key{&entry, slot};
    std::promise<BuiltPtr> made;
    std::shared_future<BuiltPtr> waited;
    {
        std::lock_guard lock(m_lock);
        // A finished building, a pending one and a new one are told apart under a single lock, so
        // only one thread builds for a given entry and index at a time.
        if (entry.m_interiors[slot])
            return entry.m_interiors[slot];
        if (const auto it = m_buildsPending.find(key); it != m_buildsPending.end())
            waited = it->second;
        else
            m_buildsPending.emplace(key, made.get_future().share());
    }
    if (waited.valid())
        return waited.get();
    std::shared_ptr<ResolvedBuilding> built;
    try {
        const BuildingPlacement& p = *entry.Plan->Placements[slot];
        built = std::make_shared<ResolvedBuilding>();
        BuiltInterior interior;
        // Without an interior step the building has its details but no model, and Populate then
        // copies nothing.
        if (m_interiorStep)
            interior = m_interiorStep(p, entry.Plan->Zone.DangerPermille);
        built->Model = std::move(interior.Model);
        built->Info = {std::move(interior.MicroProps), p.Seed,          p.Archetype,      p.Storeys,
                       p.Ruined,                       p.StampBounds(), p.EntranceVoxel()};
    } catch (...) {
        {
            // Removing the pending record first lets a later request try again; the threads
            // already waiting receive this exception.
            std::lock_guard lock(m_lock);
            m_buildsPending.erase(key);
        }
        made.set_exception(std::current_exception());
        throw;
    }
    {
        std::lock_guard lock(m_lock);
        m_buildsPending.erase(key);
        // An entry evicted while a chunk still held it keeps nothing: its bytes would never be
        // taken off the total again.
        if (!entry.m_removed) {
            // Only the model's voxels are counted; a building without a model counts as 0 bytes.
            const std::int64_t bytes =
                built->Model ? BytesPerVoxel * static_cast<std::int64_t>(built->Model->Voxels.size()) : 0;
            entry.m_interiors[slot] = built;
            // Both counts grow by the same amount under the lock. EvictCold relies on this when it
            // subtracts the entry's count from the total.
            entry.m_retainedBytes += bytes;
            m_retainedBytes += bytes;
        }
    }
    made.set_value(built);
    return built;
}

// Fills the chunk in a fixed order: buildings, then forecourts, lots and garages, then gardens.
// Later steps that use SetIfAir leave earlier voxels alone, while those that call Set replace
// them, so the order affects the result.
void StructurePopulator::Populate(Core::Voxels::Chunk32& chunk) const
{
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const VoxelBox box{origin.X, origin.Y, origin.Z, origin.X + ChunkSize, origin.Y + ChunkSize, origin.Z + ChunkSize};
    // The last voxel is used, not the end: a chunk from 224 to 255 stays in cell 0, whereas 256
    // would add cell 1.
    const std::int64_t x0 = origin.X >> CellShift, x1 = (origin.X + ChunkSize - 1) >> CellShift;
    const std::int64_t z0 = origin.Z >> CellShift, z1 = (origin.Z + ChunkSize - 1) >> CellShift;

    // A building of an organic cell may reach over the cell edge: with an organic cell anywhere
    // around, the neighbouring cells are read too.
    bool organicNear = false;
    for (std::int64_t zz = z0 - 1; zz <= z1 + 1 && !organicNear; ++zz)
        for (std::int64_t zx = x0 - 1; zx <= x1 + 1 && !organicNear; ++zx)
            organicNear = IsOrganic(zx, zz);
    // With an organic cell near, a chunk inside cell (4, 4) reads cells 3 to 5 on both axes;
    // otherwise it reads only its own.
    const std::int64_t grow = organicNear ? 1 : 0;

    for (std::int64_t zz = z0 - grow; zz <= z1 + grow; ++zz)
        for (std::int64_t zx = x0 - grow; zx <= x1 + grow; ++zx) {
            const ZoneEntry& entry = ZoneEntryOf(zx, zz);
            const auto& placements = entry.Plan->Placements;
            for (std::size_t i = 0; i < placements.size(); ++i) {
                // Tested before ResolveInterior, so that buildings which do not reach the chunk
                // are not built for it.
                if (!placements[i]->StampBounds().Intersects(box))
                    continue;
                // The shared pointer keeps the model alive while it is copied, even if the cell is
                // evicted in the meantime.
                const auto built = ResolveInterior(entry, static_cast<std::int32_t>(i));
                if (built->Model)
                    built->Model->CopyTo(chunk);
            }
        }
    // Dressing of the open ground of the cells the chunk touches.
    for (std::int64_t zz = z0; zz <= z1; ++zz)
        for (std::int64_t zx = x0; zx <= x1; ++zx) {
            const ZoneEntry& entry = ZoneEntryOf(zx, zz);
            StampForecourtDressing(chunk, *entry.Plan);
            StampParkingLot(chunk, entry);
            StampGarages(chunk, entry);
        }
    // Gardens over the building range: a garden box reaches 7 voxels past its house, which may
    // stand in a neighbouring organic cell. The organic street window round the chunk is fetched
    // once, on the first organic suburban cell.
    std::shared_ptr<const Seams::OrganicOverlay> streets;
    for (std::int64_t zz = z0 - grow; zz <= z1 + grow; ++zz)
        for (std::int64_t zx = x0 - grow; zx <= x1 + grow; ++zx) {
            const ZoneEntry& entry = ZoneEntryOf(zx, zz);
            if (entry.Plan->Zone.Kind != Tiers::ZoneKind::SuburbanResidential)
                continue;
            const Seams::OrganicOverlay* overlay = Seams::OrganicOverlay::Empty().get();
            if (IsOrganic(zx, zz)) {
                // The window starts 12 voxels before the chunk and is 12 + 32 + 12 = 56 wide,
                // which leaves 12 on both sides.
                if (!streets)
                    streets = m_outdoor->StreetPlanner().GetOverlay(origin.X - 12, origin.Z - 12, 56);
                overlay = streets.get();
            }
            StampGardens(chunk, entry, *overlay);
        }
}

// Gives each intact house of a suburban cell a boundary ring, a paved path from its door and
// sometimes a shed. All of it is worked out in world coordinates and cut to the chunk, so that
// neighbouring chunks continue the same garden.
void StructurePopulator::StampGardens(Core::Voxels::Chunk32& chunk, const ZoneEntry& entry,
                                      const Seams::OrganicOverlay& overlay) const
{
    const ZoneParcelPlan& plan = *entry.Plan;
    if (plan.Zone.Kind != Tiers::ZoneKind::SuburbanResidential)
        return;
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const std::int64_t cx1 = origin.X + ChunkSize - 1, cz1 = origin.Z + ChunkSize - 1;
    // Drawn per cell, so the houses of one cell share one kind of boundary.
    const Neighborhoods::Personality personality = Neighborhoods::Of(m_seed, plan.ZoneX, plan.ZoneZ);
    const auto& placements = plan.Placements;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const BuildingPlacement& house = *placements[i];
        if (!IsHouseArchetype(house.Archetype) || house.Ruined)
            continue;
        // Inclusive bounds, 7 voxels beyond the walls: origin 100 and width 20 occupy 100 to 119,
        // and the ring runs at 93 and 126.
        const std::int64_t bx0 = house.OriginX - 7, bx1 = house.OriginX + house.Width + 6;
        const std::int64_t bz0 = house.OriginZ - 7, bz1 = house.OriginZ + house.Depth + 6;
        if (bx1 < origin.X || bx0 > cx1 || bz1 < origin.Z || bz0 > cz1)
            continue;
        const Core::Worlds::VoxelCoord door = house.EntranceVoxel();
        const Wfc::Direction side = house.EntranceSide;
        const bool northSouth = side == Wfc::Direction::North || side == Wfc::Direction::South;
        // Centre of the gate. The opening skips distances below 4, which leaves 7 voxels from door
        // - 1 to door + 5, the same span as the path below.
        const std::int64_t gate = northSouth ? door.X + 2 : door.Z + 2;

        for (std::int64_t z = std::max(bz0, origin.Z); z <= std::min(bz1, cz1); ++z)
            for (std::int64_t x = std::max(bx0, origin.X); x <= std::min(bx1, cx1); ++x) {
                // Only the outline of the box carries a boundary; the inside is skipped.
                if (x != bx0 && x != bx1 && z != bz0 && z != bz1)
                    continue;
                const std::int64_t p = northSouth ? x : z;
                const bool facing =
                    (side == Wfc::Direction::North && z == bz0) || (side == Wfc::Direction::South && z == bz1) ||
                    (side == Wfc::Direction::West && x == bx0) || (side == Wfc::Direction::East && x == bx1);
                if (facing && std::abs(p - gate) < 4)
                    continue;
                // Where two gardens overlap, the ring is left open so that no boundary crosses the
                // neighbour's ground.
                if (NearOtherHouse(placements, i, x, z))
                    continue;
                // The mask gives 0 to 63 for negative coordinates too, and keeps the low two bits
                // that space the fence posts.
                StampGardenBoundary(chunk, origin, x, z, personality, overlay, static_cast<std::int32_t>(p & 63));
            }

        // North and west doors face towards smaller coordinates, so their path runs backwards from
        // the door.
        const std::int64_t step = side == Wfc::Direction::North || side == Wfc::Direction::West ? -1 : 1;
        for (std::int64_t s = 1; s <= 7; ++s)
            for (std::int64_t l = -1; l <= 5; ++l) {
                const std::int64_t x = northSouth ? door.X + l : door.X + s * step;
                const std::int64_t z = northSouth ? door.Z + s * step : door.Z + l;
                // Path voxels outside this chunk belong to its neighbours. Street surfaces are
                // left alone, and without an outdoor world there is no ground height to pave at.
                if (x < origin.X || x > cx1 || z < origin.Z || z > cz1 || overlay.At(x, z) != 0 || !m_outdoor)
                    continue;
                const Outdoor::ColumnSample sample = m_outdoor->SampleColumn(x, z);
                const std::int32_t g = sample.Ground;
                // Leaves out very low ground, water and ground 5 or more voxels above or below the
                // house, so the path can have gaps on a steep slope.
                if (g <= 1 || std::abs(g - house.GroundY) >= 5 || sample.HasWater())
                    continue;
                const std::int64_t ly = static_cast<std::int64_t>(g) - origin.Y;
                // The slab takes the place of the ground voxel instead of lying on top, so the
                // path is level with its surroundings.
                if (ly >= 0 && ly < ChunkSize)
                    chunk.Set(static_cast<int>(x - origin.X), static_cast<int>(ly), static_cast<int>(z - origin.Z),
                              Core::Voxels::MaterialIds::PavingSlab);
            }

        // 350 of 1000 draw values give a shed. The draw depends on the house's seed alone, so each
        // chunk the shed touches gets the same answer.
        if ((house.Archetype == BuildingArchetype::SmallHouse || house.Archetype == BuildingArchetype::Bungalow) &&
            Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(house.Seed), "shed", 0) % 1000 < 350)
            StampShed(chunk, origin, house);
    }
}

// Tells whether a point lies within 6 voxels of another house, ruined ones included. That is one
// less than the ring's distance of 7: for a house from 100 to 119 it covers 94 to 125, while that
// house's ring at 93 and 126 stays outside.
bool StructurePopulator::NearOtherHouse(std::span<const ZoneParcelPlan::PlacementPtr> placements, std::size_t self,
                                        std::int64_t x, std::int64_t z)
{
    for (std::size_t j = 0; j < placements.size(); ++j) {
        const BuildingPlacement& p = *placements[j];
        if (j != self && IsHouseArchetype(p.Archetype) && x >= p.OriginX - 6 && x <= p.OriginX + p.Width + 5 &&
            z >= p.OriginZ - 6 && z <= p.OriginZ + p.Depth + 5)
            return true;
    }
    return false;
}

// Places one column of a garden boundary, unless it falls on a street, on very low ground or in
// water. The overlay answers for the organic streets and the road test below for the cell's own
// road edges.
void StructurePopulator::StampGardenBoundary(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin,
                                             std::int64_t x, std::int64_t z,
                                             const Neighborhoods::Personality& personality,
                                             const Seams::OrganicOverlay& overlay, std::int32_t position) const
{
    const std::int64_t lx = x - origin.X, lz = z - origin.Z;
    if (lx < 0 || lx >= ChunkSize || lz < 0 || lz >= ChunkSize || overlay.At(x, z) != 0)
        return;
    // The masks give the position inside the cell, also below zero: x = -1 is position 255 of cell
    // -1.
    if (Tiers::RoadGeometry::Surface(m_zones->GetZone(x >> CellShift, z >> CellShift).RoadEdges,
                                     static_cast<std::int32_t>(x & 255), static_cast<std::int32_t>(z & 255)) != 0)
        return;
    // Without an outdoor world the height is 0, which the next test rejects, so no boundary is
    // placed then.
    const std::int32_t g = m_outdoor ? m_outdoor->SampleColumn(x, z).Ground : 0;
    if (g <= 1 || (m_outdoor && m_outdoor->WaterLevelAt(x, z) != Outdoor::ColumnSample::NoWater))
        return;
    // Heights outside this chunk are dropped, since the chunk above or below places them. Voxels
    // that are already filled stay as they are.
    const auto put = [&](std::int32_t y, std::uint16_t material) {
        const std::int64_t ly = static_cast<std::int64_t>(y) - origin.Y;
        if (ly >= 0 && ly < ChunkSize)
            Outdoor::TerrainPopulator::SetIfAir(chunk, static_cast<std::int32_t>(lx), static_cast<std::int32_t>(ly),
                                                static_cast<std::int32_t>(lz), material);
    };
    using namespace Core::Voxels::MaterialIds;
    switch (personality.BoundaryKind) {
    case 0:
        put(g + 1, Hedge);
        put(g + 2, Hedge);
        break;
    case 1:
        put(g + 1, BrickRed);
        put(g + 2, PlanterStone);
        break;
    case 2:
        put(g + 1, FenceWhite);
        // Each fourth position gets a second voxel, so posts stand at 0, 4, 8 and so on above a
        // low rail.
        if ((position & 3) == 0)
            put(g + 2, FenceWhite);
        break;
    default: break;
    }
}

// Puts a shed behind the house, on the side opposite the entrance, with one free voxel between
// them. StampGardens calls it for each chunk that the garden box touches, and the part inside the
// chunk is written.
void StructurePopulator::StampShed(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin,
                                   const BuildingPlacement& house) const
{
    const std::uint64_t r =
        Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(house.Seed), "shed", 1);
    // Shifts the shed along the wall. For a length of 20 the result is 0 to 10, so with the extra
    // 1 a shed 7 long ends at most 17 past the origin. Lengths up to 10 give 0, and the lower
    // limit of 1 avoids a division by zero.
    const auto along = [r](std::int32_t length) {
        return static_cast<std::int64_t>(r % static_cast<std::uint64_t>(std::max(length - 9, 1)));
    };
    const Wfc::Direction side = house.EntranceSide;
    const bool northSouth = side == Wfc::Direction::North || side == Wfc::Direction::South;
    // The side of 7 runs parallel to the house wall, the side of 5 away from it.
    const std::int32_t sx = northSouth ? 7 : 5, sz = northSouth ? 5 : 7;
    std::int64_t x0 = 0, z0 = 0;
    switch (side) {
    case Wfc::Direction::North:
        x0 = house.OriginX + 1 + along(house.Width);
        z0 = house.OriginZ + house.Depth + 1;
        break;
    case Wfc::Direction::South:
        x0 = house.OriginX + 1 + along(house.Width);
        z0 = house.OriginZ - 6;
        break;
    case Wfc::Direction::West:
        x0 = house.OriginX + house.Width + 1;
        z0 = house.OriginZ + 1 + along(house.Depth);
        break;
    case Wfc::Direction::East:
        x0 = house.OriginX - 6;
        z0 = house.OriginZ + 1 + along(house.Depth);
        break;
    }
    const std::int64_t x1 = x0 + sx - 1, z1 = z0 + sz - 1;
    // The four corners are sampled from the world, not from the chunk, so that all chunks the shed
    // crosses make the same choice. One corner that is wet or more than 2 voxels off the house's
    // ground cancels the whole shed.
    for (const auto& [cx, cz] : {std::pair{x0, z0}, std::pair{x1, z0}, std::pair{x0, z1}, std::pair{x1, z1}}) {
        // Without an outdoor world the ground counts as 0 and nothing is wet.
        const Outdoor::ColumnSample sample = m_outdoor ? m_outdoor->SampleColumn(cx, cz) : Outdoor::ColumnSample{};
        if (std::abs(sample.Ground - house.GroundY) > 2 || sample.HasWater())
            return;
    }
    const std::int64_t gy = house.GroundY;
    const auto inChunkY = [&](std::int64_t y) { return y >= origin.Y && y < origin.Y + ChunkSize; };
    using namespace Core::Voxels::MaterialIds;
    for (std::int64_t z = std::max(z0, origin.Z); z <= std::min(z1, origin.Z + ChunkSize - 1); ++z)
        for (std::int64_t x = std::max(x0, origin.X); x <= std::min(x1, origin.X + ChunkSize - 1); ++x) {
            const auto lx = static_cast<std::int32_t>(x - origin.X), lz = static_cast<std::int32_t>(z - origin.Z);
            const auto air = [&](std::int64_t y, std::uint16_t material) {
                if (inChunkY(y))
                    Outdoor::TerrainPopulator::SetIfAir(chunk, lx, static_cast<std::int32_t>(y - origin.Y), lz,
                                                        material);
            };
            // The floor replaces the ground voxel, while walls and roof fill only air.
            if (inChunkY(gy))
                chunk.Set(lx, static_cast<int>(gy - origin.Y), lz, PavingSlab);
            if (x == x0 || x == x1 || z == z0 || z == z1) {
                bool doorWall = false;
                std::int64_t pos = 0, n = 0;
                switch (side) {
                // The door wall is the one that faces the house: with a north entrance the shed
                // lies to the south, so its door is on its own north wall.
                case Wfc::Direction::North: doorWall = z == z0, pos = x - x0, n = sx; break;
                case Wfc::Direction::South: doorWall = z == z1, pos = x - x0, n = sx; break;
                case Wfc::Direction::West: doorWall = x == x0, pos = z - z0, n = sz; break;
                case Wfc::Direction::East: doorWall = x == x1, pos = z - z0, n = sz; break;
                }
                // The door wall is the long one, so n is 7 and the door takes positions 2 and 3.
                // It is three voxels high, with the wall's top row running above it.
                const bool doorColumn = doorWall && (pos == (n >> 1) - 1 || pos == n / 2);
                air(gy + 4, WoodDark);
                if (!doorColumn)
                    for (std::int64_t y = gy + 1; y <= gy + 3; ++y)
                        air(y, WoodDark);
            }
            air(gy + 5, house.RoofMaterial);
        }
}

// Sets a street tree with planters at free grid points of a city cell's road tiles. A point must
// be off the carriageway, away from buildings and at a height that concerns this chunk.
void StructurePopulator::StampForecourtDressing(Core::Voxels::Chunk32& chunk, const ZoneParcelPlan& plan) const
{
    if (plan.Zone.RoadEdges == 0 || !Outdoor::TerrainPopulator::IsCityKind(plan.Zone.Kind))
        return;
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    // Eight points per axis, 16, 48, up to 240, give 64 candidates in a cell.
    for (std::int32_t oz = 16; oz < PopulatorCellSize; oz += 32)
        for (std::int32_t ox = 16; ox < PopulatorCellSize; ox += 32) {
            // Tiles are 64 voxels wide, four to a row: ox = 80 and oz = 144 give 1 + 4 * 2 = tile
            // 9.
            if (plan.Tiles[static_cast<std::size_t>((ox >> 6) + 4 * (oz >> 6))] != ParcelUse::Road ||
                !IsBareForecourt(plan.Zone.RoadEdges, ox, oz))
                continue;
            const std::int64_t x = plan.ZoneX * PopulatorCellSize + ox, z = plan.ZoneZ * PopulatorCellSize + oz;
            if (!ClearOfBuildings(plan, x, z))
                continue;
            const std::int32_t g = m_outdoor ? m_outdoor->SampleColumn(x, z).Ground : 0;
            // Keeps clusters whose span from ground + 1 to ground + 16 can meet this chunk.
            // Without an outdoor world the ground is 0 and there is no dressing.
            if (g <= 1 || static_cast<std::int64_t>(g) + 16 < origin.Y ||
                static_cast<std::int64_t>(g) + 1 >= static_cast<std::int64_t>(origin.Y) + ChunkSize)
                continue;
            // The local position can lie outside the chunk, because the loop runs over the whole
            // cell; it is passed on without being cut.
            StampCluster(chunk, static_cast<std::int32_t>(x - origin.X), static_cast<std::int32_t>(z - origin.Z),
                         origin.Y, g);
        }
}

// Places the tree in the middle and plant pots on the eight voxels round it; the four corner pots
// also get leaves on top.
void StructurePopulator::StampCluster(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                                      std::int32_t ground)
{
    Outdoor::TerrainPopulator::StampStreetTree(chunk, lx, lz, y0, ground);
    for (std::int32_t dz = -1; dz <= 1; ++dz)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dz == 0)
                continue;
            Outdoor::TerrainPopulator::SetIfAir(chunk, lx + dx, ground + 1 - y0, lz + dz,
                                                Core::Voxels::MaterialIds::PlantPot);
            if (dx != 0 && dz != 0)
                Outdoor::TerrainPopulator::SetIfAir(chunk, lx + dx, ground + 2 - y0, lz + dz,
                                                    Core::Voxels::MaterialIds::PlantLeaf);
        }
}

// Requires the 5 x 5 square round the point to be free of road surface, one voxel more on each
// side than the 3 x 3 cluster needs.
bool StructurePopulator::IsBareForecourt(std::uint8_t roadBits, std::int32_t x, std::int32_t z)
{
    for (std::int32_t dz = -2; dz <= 2; ++dz)
        for (std::int32_t dx = -2; dx <= 2; ++dx)
            if (Tiers::RoadGeometry::Surface(roadBits, x + dx, z + dz) != 0)
                return false;
    return true;
}

// Keeps 8 voxels between the point and each footprint. A building from 100 to 131 blocks 92 to
// 139.
bool StructurePopulator::ClearOfBuildings(const ZoneParcelPlan& plan, std::int64_t x, std::int64_t z)
{
    for (const auto& p : plan.Placements)
        if (x >= p->OriginX - 8 && x < p->OriginX + p->ModulesX * BuildingPlacement::ModuleSize + 8 &&
            z >= p->OriginZ - 8 && z < p->OriginZ + p->ModulesZ * BuildingPlacement::ModuleSize + 8)
            return false;
    return true;
}

// Builds the drives and garages that reach this chunk. Unlike the garden code it overwrites what
// is there, because a garage has to cut into terrain and keep its inside and drive clear.
void StructurePopulator::StampGarages(Core::Voxels::Chunk32& chunk, const ZoneEntry& entry) const
{
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const auto put = [&](std::int64_t x, std::int64_t y, std::int64_t z, std::uint16_t material) {
        const std::int64_t lx = x - origin.X, ly = y - origin.Y, lz = z - origin.Z;
        if (lx >= 0 && lx < ChunkSize && ly >= 0 && ly < ChunkSize && lz >= 0 && lz < ChunkSize)
            chunk.Set(static_cast<int>(lx), static_cast<int>(ly), static_cast<int>(lz), material);
    };
    // Fills from and to inclusive; a range whose end lies below its start writes nothing. Cutting
    // the range to the chunk first limits the loop to 32 steps.
    const auto column = [&](std::int64_t x, std::int64_t z, std::int64_t from, std::int64_t to,
                            std::uint16_t material) {
        for (std::int64_t y = std::max(from, static_cast<std::int64_t>(origin.Y));
             y <= std::min(to, static_cast<std::int64_t>(origin.Y) + ChunkSize - 1); ++y)
            put(x, y, z, material);
    };
    const auto inChunk = [&](std::int64_t x, std::int64_t z) {
        return x >= origin.X && x < origin.X + ChunkSize && z >= origin.Z && z < origin.Z + ChunkSize;
    };
    const auto ground = [this](std::int64_t x, std::int64_t z) {
        return m_outdoor ? m_outdoor->SampleColumn(x, z).Ground : 0;
    };
    using Core::Voxels::MaterialIds::Concrete;
    using Core::Voxels::MaterialIds::PavingSlab;
    using Core::Voxels::MaterialIds::RollerDoor;
    for (const DrivewayGarages::Garage& g : entry.GaragesOf(m_outdoor.get())) {
        // The drive's bounds are inclusive, while the garage box further down is origin plus size.
        for (std::int64_t z = g.DriveMinZ; z <= g.DriveMaxZ; ++z)
            for (std::int64_t x = g.DriveMinX; x <= g.DriveMaxX; ++x) {
                if (!inChunk(x, z))
                    continue;
                const std::int32_t h = ground(x, z);
                if (h <= 1)
                    continue;
                // The drive follows the terrain column by column, and 26 voxels above it are
                // cleared.
                column(x, z, h, h, PavingSlab);
                column(x, z, h + 1, h + 26, 0);
            }
        const auto wall = static_cast<std::uint16_t>(g.WallMaterial);
        const auto roof = static_cast<std::uint16_t>(g.RoofMaterial);
        for (std::int64_t z = g.OriginZ; z < g.OriginZ + g.SizeZ; ++z)
            for (std::int64_t x = g.OriginX; x < g.OriginX + g.SizeX; ++x) {
                if (!inChunk(x, z))
                    continue;
                // Fills up to the pad where the ground is lower: ground 10 and pad 12 give
                // concrete from 10 to 12. Where the ground is higher, only the pad voxel itself is
                // set.
                column(x, z, std::min(ground(x, z), g.PadY), g.PadY, Concrete);
                const bool west = x == g.OriginX, east = x == g.OriginX + g.SizeX - 1;
                const bool north = z == g.OriginZ, south = z == g.OriginZ + g.SizeZ - 1;
                if (west || east || north || south) {
                    bool door = false;
                    std::int64_t p = 0, length = 0;
                    switch (g.Face) {
                    case Wfc::Direction::North: door = north, p = x - g.OriginX, length = g.SizeX; break;
                    case Wfc::Direction::South: door = south, p = x - g.OriginX, length = g.SizeX; break;
                    case Wfc::Direction::West: door = west, p = z - g.OriginZ, length = g.SizeZ; break;
                    case Wfc::Direction::East: door = east, p = z - g.OriginZ, length = g.SizeZ; break;
                    }
                    // Centres a door 11 columns wide. A face of 15 gives positions 2 to 12, with
                    // two wall columns left on each side.
                    if (door && p >= (length - 11) / 2 && p < (length + 11) / 2) {
                        // The door is 10 voxels high, and two rows of wall close the gap up to the
                        // roof.
                        column(x, z, g.PadY + 1, g.PadY + 10, RollerDoor);
                        column(x, z, g.PadY + 11, g.PadY + 12, wall);
                    } else {
                        column(x, z, g.PadY + 1, g.PadY + 12, wall);
                    }
                } else {
                    column(x, z, g.PadY + 1, g.PadY + 12, 0);
                }
                column(x, z, g.PadY + 13, g.PadY + 13, roof);
                // Clears 21 voxels above the roof, which removes terrain that rises over a garage
                // set into a slope.
                column(x, z, g.PadY + 14, g.PadY + 34, 0);
            }
    }
}

// Paints the cell's parking lot, if it has one, onto the ground. The lot fills positions 4 to 59
// of its 64-voxel tile, leaving a margin of 4 on each side.
void StructurePopulator::StampParkingLot(Core::Voxels::Chunk32& chunk, const ZoneEntry& entry) const
{
    const std::optional<ParkingLots::Site>& lot = entry.LotOf();
    if (!lot)
        return;
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const std::int64_t tx = entry.Plan->ZoneX * PopulatorCellSize + lot->TileX * 64;
    const std::int64_t tz = entry.Plan->ZoneZ * PopulatorCellSize + lot->TileZ * 64;
    const std::int64_t xFrom = std::max(tx + 4, origin.X), xTo = std::min(tx + 59, origin.X + ChunkSize - 1);
    const std::int64_t zFrom = std::max(tz + 4, origin.Z), zTo = std::min(tz + 59, origin.Z + ChunkSize - 1);
    for (std::int64_t z = zFrom; z <= zTo; ++z)
        for (std::int64_t x = xFrom; x <= xTo; ++x) {
            const std::int32_t part =
                ParkingLots::PartAt(*lot, static_cast<std::int32_t>(x - tx), static_cast<std::int32_t>(z - tz));
            if (part == ParkingLots::Nothing || !m_outdoor)
                continue;
            const Outdoor::ColumnSample sample = m_outdoor->SampleColumn(x, z);
            // Skips a column only when its ground lies below the water level; dry ground in a
            // column that has a water level is still painted.
            if (sample.WaterY != Outdoor::ColumnSample::NoWater && sample.Ground < sample.WaterY)
                continue;
            if (sample.Ground <= 1)
                continue;
            const auto lx = static_cast<std::int32_t>(x - origin.X), lz = static_cast<std::int32_t>(z - origin.Z);
            const std::int64_t y = sample.Ground - origin.Y;
            // The border stands on the ground, stone with a hedge above, and fills only air.
            // Asphalt and paint replace the ground voxel itself.
            if (part == ParkingLots::Border) {
                if (y + 1 >= 0 && y + 1 < ChunkSize)
                    Outdoor::TerrainPopulator::SetIfAir(chunk, lx, static_cast<std::int32_t>(y + 1), lz,
                                                        Core::Voxels::MaterialIds::PlanterStone);
                if (y + 2 >= 0 && y + 2 < ChunkSize)
                    Outdoor::TerrainPopulator::SetIfAir(chunk, lx, static_cast<std::int32_t>(y + 2), lz,
                                                        Core::Voxels::MaterialIds::Hedge);
            } else if (y >= 0 && y < ChunkSize) {
                chunk.Set(lx, static_cast<int>(y), lz,
                          part == ParkingLots::Asphalt ? Core::Voxels::MaterialIds::Asphalt
                                                       : Core::Voxels::MaterialIds::RoadPaint);
            }
        }
}

// Tells whether a tree of this radius may stand here and how near the closest footprint is, packed
// into one number. The clearance rules give the first answer, then each cell in reach can add to
// it.
std::int64_t StructurePopulator::TreeVerdict(std::int64_t x, std::int64_t z, std::int32_t radius) const
{
    // At least 40 voxels are searched, also for small trees: radius 3 searches 40, radius 50
    // searches 54.
    const std::int64_t reach = std::max<std::int64_t>(static_cast<std::int64_t>(radius) + 4, 40);
    bool blocked = m_rules.ClearanceBlocksTree(x, z, radius);
    // Starts at the 32-bit maximum, so the cast at the end loses nothing when no footprint lowers
    // it.
    std::int64_t nearest = std::numeric_limits<std::int32_t>::max();
    // Covers the cells that the square touches: at x = 10 with a reach of 40, the range -30 to 50
    // takes in cells -1 and 0.
    for (std::int64_t zz = (z - reach) >> CellShift; zz <= (z + reach) >> CellShift; ++zz)
        for (std::int64_t zx = (x - reach) >> CellShift; zx <= (x + reach) >> CellShift; ++zx)
            PlacementRules::FootprintVerdict(ZoneEntryOf(zx, zz).Plan->Placements, x, z, radius, blocked, nearest);
    return PlacementRules::PackVerdict(blocked, static_cast<std::int32_t>(nearest));
}

// Describes each massing volume of a cell's buildings as a coloured box, from the plan alone and
// without building interiors. The entry is held by pointer, so the placements stay valid
// throughout.
std::vector<BuildingShell> StructurePopulator::GetBuildingShells(std::int64_t zx, std::int64_t zz) const
{
    const ZoneEntryPtr entry = GetZoneEntry(zx, zz);
    std::vector<BuildingShell> shells;
    const auto& placements = entry->Plan->Placements;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const BuildingPlacement& p = *placements[i];
        const std::int64_t floor = static_cast<std::int64_t>(p.GroundY) + 1;
        for (const MassingVolume& v : p.Massing.Volumes) {
            const std::int64_t x = p.OriginX + v.ModX0 * BuildingPlacement::ModuleSize;
            const std::int64_t z = p.OriginZ + v.ModZ0 * BuildingPlacement::ModuleSize;
            const std::int64_t end = v.Storey0 + v.StoreyCount;
            BuildingShell shell;
            shell.Bounds.MinX = x;
            shell.Bounds.MaxX = x + v.ModW * BuildingPlacement::ModuleSize;
            shell.Bounds.MinZ = z;
            shell.Bounds.MaxZ = z + v.ModD * BuildingPlacement::ModuleSize;
            // A volume on the ground storey reaches down to the bottom of the building's stamp;
            // higher ones start at their own storey's floor.
            shell.Bounds.MinY = v.Storey0 == 0 ? p.StampBounds().MinY : floor + v.Storey0 * p.StoreyHeight;
            // A volume that reaches the top storey gets 3 extra voxels, a lower one gets 1. With
            // floor 11, storey height 5 and 4 storeys, a volume ending after storey 1 stops at 11
            // + 10 + 1 = 22, a full one at 11 + 20 + 3 = 34.
            shell.Bounds.MaxY = floor + end * p.StoreyHeight + (end < p.Storeys ? 1 : 3);
            shell.ColorMaterial = p.FacadeMaterial;
            // The same index that ResolveInterior takes, so several boxes can name one building.
            shell.Building = static_cast<std::int32_t>(i);
            shells.push_back(shell);
        }
    }
    return shells;
}

std::int64_t StructurePopulator::RetainedInteriorBytes() const
{
    std::lock_guard lock(m_lock);
    return m_retainedBytes;
}

// Drops cached cells beyond the radius, farthest first, until the retained bytes fit the budget,
// and returns how many went. Cells within the radius stay even if the total is still too high.
std::int32_t StructurePopulator::EvictCold(std::span<const KeepPoint> keepPoints, std::int64_t radius,
                                           std::int64_t budget) const
{
    // Without a keep point each cell would count as infinitely far away and could be dropped, so
    // nothing is evicted.
    if (keepPoints.empty())
        return 0;
    std::vector<KeepPoint> keepCells;
    for (const auto& [x, z] : keepPoints)
        keepCells.emplace_back(x >> CellShift, z >> CellShift);
    // The extra cell allows for a point anywhere in its own cell. A radius of 600 gives 2 + 1 = 3,
    // and from position 255 it does reach voxel 855, in cell 3.
    const std::int64_t limit = (radius >> CellShift) + 1;

    std::lock_guard lock(m_lock);
    // (distance, last use, zx, zz): farthest first, then least recently used, then by cell.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> candidates;
    for (const auto& [key, entry] : m_zonesCache) {
        // Cells are voxels shifted by 8, so these differences cannot overflow.
        std::int64_t d = std::numeric_limits<std::int64_t>::max();
        // Distance to the nearest keep cell, taken as the larger of the two axis differences,
        // which makes the kept area square.
        for (const auto& [kx, kz] : keepCells)
            d = std::min(d, std::max(std::abs(key.first - kx), std::abs(key.second - kz)));
        if (d > limit)
            candidates.emplace_back(d, entry->m_lastUse, key.first, key.second);
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) > std::get<0>(b);
        return std::tie(std::get<1>(a), std::get<2>(a), std::get<3>(a)) <
               std::tie(std::get<1>(b), std::get<2>(b), std::get<3>(b));
    });
    std::int32_t evicted = 0;
    for (const auto& candidate : candidates) {
        if (m_retainedBytes <= budget)
            break;
        // The lock has been held since the candidates were collected, so the cell is still in the
        // cache and the search finds it.
        const auto it = m_zonesCache.find({std::get<2>(candidate), std::get<3>(candidate)});
        // Set under the lock that ResolveInterior also takes before storing, so a build still
        // running for this entry will not add bytes to it.
        it->second->m_removed = true;
        m_retainedBytes -= it->second->DropInteriors();
        m_zonesCache.erase(it);
        ++evicted;
    }
    // One step covers the whole batch and makes the remembered slots of all threads stale. It
    // comes after the erasures, and its release pairs with the acquire in ZoneEntryOf.
    if (evicted > 0)
        m_evictions.fetch_add(1, std::memory_order_release);
    return evicted;
}

// Copies the keys under the lock and sorts them after it is released, by x and then z, so the
// result does not depend on the cache's own order.
std::vector<StructurePopulator::KeepPoint> StructurePopulator::CachedZones() const
{
    std::vector<KeepPoint> cells;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, entry] : m_zonesCache)
            cells.push_back(key);
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

} // namespace Kestrelmoor::WorldGen::Structures
