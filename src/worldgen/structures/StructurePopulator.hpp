#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Voxels/Chunk32.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/IChunkPopulator.hpp"
#include "worldgen/seams/IFootprintQuery.hpp"
#include "worldgen/seams/OrganicOverlay.hpp"
#include "worldgen/seams/SharedWork.hpp"
#include "worldgen/structures/BuildingInfo.hpp"
#include "worldgen/structures/BuildingModel.hpp"
#include "worldgen/structures/BuildingShell.hpp"
#include "worldgen/structures/DrivewayGarages.hpp"
#include "worldgen/structures/Neighborhoods.hpp"
#include "worldgen/structures/ParkingLots.hpp"
#include "worldgen/structures/PlacementRules.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/tiers/ICityThemeProvider.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}

namespace Kestrelmoor::WorldGen::Structures {

// The structures stage of the chunk pipeline: copies into each chunk the buildings whose stamp
// bounds reach it. It owns the one cache of building generation, one entry per 256-voxel zone cell
// with the cell's parcel plan and, lazily, the voxel models of its buildings; it answers the
// terrain stage's tree question, hands out building shells and is asked to evict cold cells. Every
// answer is a pure function of the seed and the coordinates; the cache only saves work.
//
// Every operation may be called from any thread. One lock guards the dictionary, the use counter,
// the byte totals and the interior slots; cells are planned and building models built outside it,
// each once: the first thread to ask for a cell (or a building) makes it, and a thread that asks
// for it meanwhile waits for that one instead of making it again.
class StructurePopulator final : public Generation::IChunkPopulator, public Seams::IFootprintQuery {
public:
    using ClearanceList = PlacementRules::ClearanceList;
    using HostCutout = PlacementRules::HostCutout;
    // What the interior step makes of a placement: its voxel model and the small props of its
    // furnished interior. A bare model converts to one without small props.
    struct BuiltInterior {
        BuiltInterior() = default;
        BuiltInterior(std::shared_ptr<const BuildingModel> model, std::vector<PropPlacement> microProps = {})
            : Model(std::move(model)),
              MicroProps(std::move(microProps))
        {}

        std::shared_ptr<const BuildingModel> Model;
        std::vector<PropPlacement> MicroProps;
    };
    // Builds the voxel model of a placement with the danger of its zone cell (room plan,
    // furnishing, stamp). Runs outside the stage's lock, on several threads at once for different
    // buildings; a step that throws stores nothing and the error reaches the caller (and every
    // caller that waited for that build).
    using InteriorStep = std::function<BuiltInterior(const BuildingPlacement&, std::int16_t dangerPermille)>;
    using KeepPoint = std::pair<std::int64_t, std::int64_t>;
    using PlacementList = std::shared_ptr<const std::vector<ZoneParcelPlan::PlacementPtr>>;

    // A built building: its model (null while no interior step is bound) and its summary.
    struct ResolvedBuilding {
        std::shared_ptr<const BuildingModel> Model;
        BuildingInfo Info;
    };

    // One planned zone cell. The plan is fixed; the interior slots are the stage's to fill.
    class ZoneEntry {
    public:
        // organicPlan: the plan was made from the street planner's organic lots.
        explicit ZoneEntry(std::shared_ptr<const ZoneParcelPlan> plan, bool organicPlan = false);

        const std::shared_ptr<const ZoneParcelPlan> Plan;
        const bool OrganicPlan;

        // The cell's parking lot, worked out once on first asking. None for an organic plan: the
        // lot rule reads the square grid's streets, which such a cell does not have, and its lot
        // would lie under the lot buildings.
        const std::optional<ParkingLots::Site>& LotOf() const;
        // The cell's driveway garages, worked out once on first asking (world may be null).
        const std::vector<DrivewayGarages::Garage>& GaragesOf(const Outdoor::OutdoorWorld* world) const;

    private:
        friend class StructurePopulator;

        // Filled once, from any thread, without the stage's lock.
        mutable std::once_flag m_lotOnce;
        mutable std::optional<ParkingLots::Site> m_lot;
        mutable std::once_flag m_garagesOnce;
        mutable std::vector<DrivewayGarages::Garage> m_garages;

        // Clears the slots and returns the bytes they held.
        std::int64_t DropInteriors() const;

        mutable std::vector<std::shared_ptr<const ResolvedBuilding>> m_interiors;
        mutable std::int64_t m_lastUse = 0;
        mutable std::int64_t m_retainedBytes = 0;
        // Taken out of the dictionary: models built for it from then on are not kept or counted.
        mutable bool m_removed = false;
    };
    using ZoneEntryPtr = std::shared_ptr<const ZoneEntry>;

    static constexpr std::int64_t BytesPerVoxel = 2;

    // zones must not be null ("zones"); no theme provider means the default city theme
    // everywhere. When zones is the outdoor world, its organic street planner decides which cells
    // have organic streets.
    StructurePopulator(std::uint64_t seed, std::shared_ptr<const Tiers::IZoneQuery> zones,
                       std::shared_ptr<const Tiers::ICityThemeProvider> themes, ClearanceList clearances = {});

    // Drops the models of every cached cell: a thread may still remember a cell's entry.
    ~StructurePopulator() override;
    StructurePopulator(const StructurePopulator&) = delete;
    StructurePopulator& operator=(const StructurePopulator&) = delete;

    // Bound once by the world's composition, before any chunk is generated.
    void SetHostCutoutOf(HostCutout hostCutoutOf) { m_hostCutoutOf = std::move(hostCutoutOf); }
    void SetInteriorStep(InteriorStep step) { m_interiorStep = std::move(step); }
    // Whether buildings reach the voxels: only with an interior step are models stamped.
    bool StampsBuildings() const { return static_cast<bool>(m_interiorStep); }

    void Populate(Core::Voxels::Chunk32& chunk) const override;
    // The cell's parking lot: asphalt, paint and the planter-and-hedge border on the ground, only
    // inside the chunk, never on wet or unknown ground.
    void StampParkingLot(Core::Voxels::Chunk32& chunk, const ZoneEntry& entry) const;
    // Planter clusters with a street tree on the bare verges of city streets, clear of buildings.
    void StampForecourtDressing(Core::Voxels::Chunk32& chunk, const ZoneParcelPlan& plan) const;
    // A street tree at chunk-local (lx, lz) on ground height `ground`, pots round it, leaves on the diagonals.
    static void StampCluster(Core::Voxels::Chunk32& chunk, std::int32_t lx, std::int32_t lz, std::int32_t y0,
                             std::int32_t ground);
    // No column within 2 of the cell-local point carries street surface.
    static bool IsBareForecourt(std::uint8_t roadBits, std::int32_t x, std::int32_t z);
    // The world point is at least 8 voxels from every placement of the plan.
    static bool ClearOfBuildings(const ZoneParcelPlan& plan, std::int64_t x, std::int64_t z);
    // The cell's garages: paved driveways cleared above, a concrete pad, walls with a roller door
    // toward the street, a roof, and air above it; only inside the chunk.
    void StampGarages(Core::Voxels::Chunk32& chunk, const ZoneEntry& entry) const;
    // Suburban houses: a boundary round each garden with a gate, a paved path from the door and,
    // behind small houses and bungalows, sometimes a shed; only inside the chunk, never on the
    // street surfaces of the overlay or the cell's grid.
    void StampGardens(Core::Voxels::Chunk32& chunk, const ZoneEntry& entry, const Seams::OrganicOverlay& overlay) const;
    // Another house of the list than `self`, ruined or not, stands within 6 voxels of the column.
    static bool NearOtherHouse(std::span<const ZoneParcelPlan::PlacementPtr> placements, std::size_t self,
                               std::int64_t x, std::int64_t z);
    // One column of a garden boundary: hedge, brick wall with planters, or a white fence with a post
    // every 4 voxels of `position`.
    void StampGardenBoundary(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin, std::int64_t x,
                             std::int64_t z, const Neighborhoods::Personality& personality,
                             const Seams::OrganicOverlay& overlay, std::int32_t position) const;
    // A shed behind the house, its door toward it, when its corners stand dry and level with the house.
    void StampShed(Core::Voxels::Chunk32& chunk, const Core::Worlds::VoxelCoord& origin,
                   const BuildingPlacement& house) const;
    std::int64_t TreeVerdict(std::int64_t x, std::int64_t z, std::int32_t radius) const override;

    // Never null. Each call counts as a use of the cell for EvictCold's order.
    ZoneEntryPtr GetZoneEntry(std::int64_t zx, std::int64_t zz) const;
    // The built building for placement `index` of the entry's plan (an index outside the plan is
    // an argument-out-of-range error naming "index").
    std::shared_ptr<const ResolvedBuilding> ResolveInterior(const ZoneEntry& entry, std::int32_t index) const;
    // One shell per massing volume of every building of the cell, in plan and volume order.
    std::vector<BuildingShell> GetBuildingShells(std::int64_t zx, std::int64_t zz) const;
    std::int64_t RetainedInteriorBytes() const;
    // Drops entries farther than the radius (in voxels, rounded up to whole cells plus one) from
    // every keep point, farthest and least recently used first, while the retained bytes exceed
    // the budget; returns how many were dropped.
    std::int32_t EvictCold(std::span<const KeepPoint> keepPoints, std::int64_t radius, std::int64_t budget) const;

    // The buildings of a mega-site cell that may take a rail station, planned without the
    // placement rules (which ask the rail network, which asks this); never null, and cells
    // without any share one empty list. The first list stored for a cell is the answer.
    PlacementList GetRailHostCandidates(std::int64_t zx, std::int64_t zz) const;

    // The cell's plan is made from the street planner's organic lots rather than a parcel grid.
    bool HasOrganicPlan(std::int64_t zx, std::int64_t zz) const;
    // The cells the cache holds, in ascending (zx, zz) order.
    std::vector<KeepPoint> CachedZones() const;
    const PlacementRules& Rules() const { return m_rules; }
    std::uint64_t Seed() const { return m_seed; }

private:
    struct KeyHash {
        std::size_t operator()(const KeepPoint& k) const noexcept;
    };

    // The cell's entry as chunk generation reads it, again and again for the same few cells from
    // many threads: each thread keeps the entries it read last, so a repeated read takes no lock
    // and writes nothing another thread reads. A read that the thread's entries cannot answer is a
    // GetZoneEntry, and only those count as uses for EvictCold; an eviction makes every thread
    // read again. The reference stays valid until this thread's next ZoneEntryOf.
    const ZoneEntry& ZoneEntryOf(std::int64_t zx, std::int64_t zz) const;

    // The plan, and whether it was made from organic lots.
    std::pair<std::shared_ptr<const ZoneParcelPlan>, bool> PlanCell(std::int64_t zx, std::int64_t zz) const;
    bool IsOrganic(std::int64_t zx, std::int64_t zz) const;
    PlacementList ComputeRailHostCandidates(std::int64_t zx, std::int64_t zz) const;
    std::shared_ptr<const Tiers::CityTheme> ThemeOf(std::int64_t zx, std::int64_t zz) const;

    std::uint64_t m_seed;
    std::shared_ptr<const Tiers::IZoneQuery> m_zones;
    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    std::shared_ptr<const Tiers::ICityThemeProvider> m_themes;
    PlacementRules m_rules;
    HostCutout m_hostCutoutOf;
    InteriorStep m_interiorStep;

    // A cell being planned by one thread (Maker), which other threads wait for, running meanwhile
    // the work the plan shares (Planning).
    struct PendingZone {
        std::shared_future<std::shared_ptr<ZoneEntry>> Result;
        std::thread::id Maker;
        std::shared_ptr<Seams::SharedWork::Claim> Planning;
    };
    using BuiltPtr = std::shared_ptr<const ResolvedBuilding>;

    mutable std::mutex m_lock;
    mutable std::unordered_map<KeepPoint, std::shared_ptr<ZoneEntry>, KeyHash> m_zonesCache;
    mutable std::unordered_map<KeepPoint, PendingZone, KeyHash> m_zonesPending;
    // Building models being built, by entry and placement index.
    mutable std::map<std::pair<const ZoneEntry*, std::size_t>, std::shared_future<BuiltPtr>> m_buildsPending;
    Seams::ConcurrentTable<PlacementList> m_railHosts;
    mutable std::int64_t m_useCounter = 0;
    mutable std::int64_t m_retainedBytes = 0;
    // Never reused by another stage, so a thread's remembered entries are told apart by stage.
    const std::uint64_t m_id;
    // Bumped by every eviction that drops a cell; a thread's remembered entries are good only for
    // the count they were read under. On a line of its own: readers of every thread load it.
    alignas(64) mutable std::atomic<std::uint64_t> m_evictions{0};
};

} // namespace Kestrelmoor::WorldGen::Structures
