#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/TransitStop.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The bus loops of every city: loop i drives the square road ring of half-size 2i + 2 zone cells
// around the city's centre cell, with its waypoints on the road, a stop on every second cell of the
// ring and, on the outermost loop kept, a spur to the city's rail station. Rings that touch open
// sea or whose stops or waypoints stand in water are dropped.
//
// A city's lines are computed once on first demand and kept (see ConcurrentTable): the one array
// stored for a block is the one every caller gets, so all threads share the same line objects.
// Everything else is a pure function of the outdoor world.
class BusNetworkGen final : public Seams::ITransitNetwork {
public:
    using LineArray = std::shared_ptr<const std::vector<Seams::TransitLinePtr>>;

    // LinesNear looks at the city blocks within this many voxels more than the radius (the
    // outermost ring's reach from its centre), and never more than this many blocks away.
    static constexpr std::int64_t NearReach = 2304;
    static constexpr std::int64_t NearBlockLimit = 32;
    // A stop needs dry ground this far around its point.
    static constexpr std::int32_t StopDryRadius = 5;
    // Waypoints stand this far out from a ring cell's centre, so the bus keeps to its lane.
    static constexpr std::int32_t LaneOffset = 10;
    // A stop sits this far along the road from its cell's centre.
    static constexpr std::int32_t StopAlong = 64;
    // From a cell's centre to the first voxel beside the carriageway on the high and the low side.
    static constexpr std::int32_t KerbHigh = 22;
    static constexpr std::int32_t KerbLow = 23;
    // Spurs run this far beside the centre line of the city's column or row of cells; their stop
    // stands this far from it.
    static constexpr std::int32_t SpurLine = 138;
    static constexpr std::int32_t SpurStop = 150;

    explicit BusNetworkGen(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor);

    BusNetworkGen(const BusNetworkGen&) = delete;
    BusNetworkGen& operator=(const BusNetworkGen&) = delete;

    // The kept loops of every city whose centre lies within radius + (2i + 3) * 256 voxels
    // (Chebyshev) of (x, z), i being the loop's index.
    std::vector<Seams::TransitLinePtr> LinesNear(std::int64_t x, std::int64_t z, std::int64_t radius) const override;
    // The kept line with exactly this id.
    Seams::TransitLinePtr LineById(std::int64_t id) const override;

    // The kept loops of the city of the block, by loop index; empty when the block has no city.
    // The array is the network's own and lives as long as the network.
    const LineArray& LinesOf(std::int64_t bx, std::int64_t bz) const;
    // Every line of the city blocks around the box, one block beyond it on each side, rows outer;
    // no geometric test, so a line may lie far from the box. The lines are the network's own and
    // live as long as the network: a chunk's stamp reads them without sharing their ownership,
    // whose count every thread would otherwise write.
    std::vector<const Simulation::TransitLine*> LinesIntersecting(std::int64_t minX, std::int64_t minZ,
                                                                  std::int64_t maxX, std::int64_t maxZ) const;

    // The lines of the block computed afresh, without the memo table.
    std::vector<Seams::TransitLinePtr> ComputeLines(std::int64_t bx, std::int64_t bz) const;

    // No region cell under the ring is sea.
    bool RingIsOnLand(std::int64_t cx, std::int64_t cz, std::int32_t h) const;
    // Water stands above the ground somewhere within 5 columns (Chebyshev) of (x, z).
    bool StopFootprintWet(std::int64_t x, std::int64_t z) const;
    // The column lies on the asphalt or road paint of a zone cell's street.
    bool DriveOk(std::int64_t x, std::int64_t z) const;

    const Outdoor::OutdoorWorld& Outdoor() const { return *m_outdoor; }

private:
    using Waypoints = std::vector<Core::Worlds::VoxelCoord>;
    using Stops = std::vector<Simulation::TransitStop>;

    Core::Worlds::VoxelCoord OnGround(std::int64_t x, std::int64_t z) const;
    // Loop i's waypoints and stops, or false when a stop or waypoint is wet.
    bool BuildLoop(std::int64_t cx, std::int64_t cz, std::int32_t h, Waypoints& waypoints, Stops& stops) const;
    // Adds the detour from the ring to the city's station; leaves the loop as it was when any test
    // fails.
    void AppendStationSpur(std::int64_t bx, std::int64_t bz, std::int64_t cx, std::int64_t cz, std::int32_t h,
                           Waypoints& waypoints, Stops& stops) const;

    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    // City block -> its lines; never evicted.
    Seams::ConcurrentTable<LineArray> m_lines;
};

} // namespace Kestrelmoor::WorldGen::Transit
