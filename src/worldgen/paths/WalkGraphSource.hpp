#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "worldgen/paths/PathGraph.hpp"
#include "worldgen/streets/CityStreetPlan.hpp"
#include "worldgen/structures/GridPoint.hpp"
#include "worldgen/structures/RoomType.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::Simulation {
struct RailStation;
} // namespace Kestrelmoor::Simulation

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
class OrganicStreetPlanner;
class ParkPlanner;
struct ParkPlan;
} // namespace Kestrelmoor::WorldGen::Outdoor

namespace Kestrelmoor::WorldGen::Structures {
class BuildingPlacement;
class StoreyPlan;
class StructurePopulator;
} // namespace Kestrelmoor::WorldGen::Structures

namespace Kestrelmoor::WorldGen::Seams {
class ITransitNetwork;
class IRailNetwork;
} // namespace Kestrelmoor::WorldGen::Seams

namespace Kestrelmoor::WorldGen::Paths {

using PathGraphTilePtr = std::shared_ptr<const PathGraphTile>;

// Generates the walk graph one zone cell at a time, as a pure function of the world and the cell,
// and keeps the tiles and the street layers they are made of in two bounded first-in-first-out
// caches. Safe to call from any thread.
class WalkGraphSource {
public:
    static constexpr std::int64_t CellSize = 256;
    static constexpr std::size_t TileCapacity = 4096;
    static constexpr std::size_t LayerCapacity = 8192;

    // Ground height of a world column (the standing voxel is one above it).
    using GroundFn = std::function<std::int32_t(std::int64_t x, std::int64_t z)>;

    // The tile under construction: nodes and edges in insertion order, deduplicated by key.
    class GraphSink {
    public:
        void AddNode(const PathNode& node);
        // Nothing when an edge with the same canonical key is present; otherwise its end points
        // become SidewalkPoint nodes unless already there.
        void AddEdge(PathEdge edge);
        bool HasNode(std::uint64_t key) const { return m_nodeKeys.contains(key); }

        std::vector<PathNode> Nodes;
        std::vector<PathEdge> Edges;

    private:
        std::unordered_set<std::uint64_t> m_nodeKeys;
        std::unordered_set<std::uint64_t> m_edgeKeys;
    };

    struct StreetLayer {
        std::vector<PathNode> Nodes;
        std::vector<PathEdge> Edges;
    };
    using StreetLayerPtr = std::shared_ptr<const StreetLayer>;

    // A zone cell widened by one voxel on the low sides, reaching the next cell's first voxel on the
    // high sides.
    struct CellBox {
        std::int64_t X0 = 0;
        std::int64_t Z0 = 0;

        bool Touches(std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ) const
        {
            return maxX >= X0 - 1 && minX <= X0 + CellSize && maxZ >= Z0 - 1 && minZ <= Z0 + CellSize;
        }
        bool Contains(std::int64_t x, std::int64_t z) const
        {
            return X0 - 1 <= x && x <= X0 + CellSize && Z0 - 1 <= z && z <= Z0 + CellSize;
        }
    };

    // The nearest walkway found for a point.
    struct Snap {
        const PathEdge* Edge = nullptr;
        std::int64_t FootX = 0;
        std::int64_t FootZ = 0;
        std::int64_t Dx = 0;
        std::int64_t Dz = 0;
    };

    // A street segment in world 24.8 fixed point.
    struct Q8Point {
        std::int64_t X = 0;
        std::int64_t Z = 0;
    };

    struct LadderShape {
        std::int64_t HalfWidth = 0;
        std::uint8_t Width = 0;
        std::int64_t RungSpacing = 0;
        std::int64_t FirstRung = 0;
        bool EndRungs = false;
    };
    static constexpr LadderShape Arterial{31, 12, 64, 33, true};
    static constexpr LadderShape LocalStreet{16, 8, 48, 25, false};
    static constexpr std::uint8_t PrecinctWidth = 7;

    // transit and rail may be null; their features are then skipped.
    WalkGraphSource(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor,
                    std::shared_ptr<const Structures::StructurePopulator> structures,
                    std::shared_ptr<const Seams::ITransitNetwork> transit,
                    std::shared_ptr<const Seams::IRailNetwork> rail);
    ~WalkGraphSource();

    WalkGraphSource(const WalkGraphSource&) = delete;
    WalkGraphSource& operator=(const WalkGraphSource&) = delete;

    PathGraphTilePtr GetTile(std::int64_t cx, std::int64_t cz) const;
    StreetLayerPtr GetStreetLayer(std::int64_t cx, std::int64_t cz) const;
    std::size_t CachedTileCount() const;
    std::size_t CachedLayerCount() const;
    bool IsTileCached(std::int64_t cx, std::int64_t cz) const;

    // The street emitters, over a ground-height function so they can be driven directly.
    static void EmitSquareStreets(GraphSink& sink, const GroundFn& ground, std::int64_t cx, std::int64_t cz,
                                  std::uint8_t roadMask);
    static void EmitLadder(GraphSink& sink, const GroundFn& ground, const CellBox& box, Q8Point from, Q8Point to,
                           const LadderShape& shape, bool startJunction, bool endJunction,
                           std::span<const Q8Point> endPoints);
    static void EmitCenterline(GraphSink& sink, const GroundFn& ground, const CellBox& box, Q8Point from, Q8Point to,
                               std::uint8_t width, std::span<const Q8Point> endPoints);
    // Every street of a plan window that lies near the cell.
    static void EmitOrganicWindow(GraphSink& sink, const GroundFn& ground, std::int64_t cx, std::int64_t cz,
                                  std::int64_t planOriginX, std::int64_t planOriginZ,
                                  const Streets::CityStreetPlan::RasterWindow& window);
    static void EmitParkWeb(GraphSink& sink, const GroundFn& ground, std::int64_t cx, std::int64_t cz,
                            const Outdoor::ParkPlan& plan);

    static std::optional<Snap> TryFindSnap(std::span<const StreetLayerPtr> layers, std::int64_t x, std::int64_t z,
                                           std::int64_t radius);
    static void EmitApproach(GraphSink& sink, const GroundFn& ground, std::span<const StreetLayerPtr> layers,
                             const PathNode& node, std::int64_t radius, PathEdgeKind kind);
    // y < 0 stands each slot on the ground.
    static void EmitWaitZone(GraphSink& sink, const GroundFn& ground, const PathNode& centre, std::int64_t ax,
                             std::int64_t az, std::int32_t count, std::int64_t spacing, std::int32_t y);
    // Rooms the indoor corridors run through, and the rooms they lead to.
    static bool IsCirculation(Structures::RoomType type);
    static bool IsTenant(Structures::RoomType type);

    // Escalator ends a storey's corridors reached, by (cell index, storey).
    using EscalatorEnds = std::map<std::pair<std::int32_t, std::int32_t>, PathPoint>;

    // A building's entrances and their approaches, its core's landings, stairs and lift, a mall's
    // escalators and every storey's corridors to the unit doors, from its storey plans. The caller
    // skips ruined buildings.
    static void EmitBuilding(GraphSink& sink, const GroundFn& ground, std::span<const StreetLayerPtr> layers,
                             const Structures::BuildingPlacement& placement);
    // The same over given storey plans (one per storey, ground first) and escalator run count.
    static void EmitBuilding(GraphSink& sink, const GroundFn& ground, std::span<const StreetLayerPtr> layers,
                             const Structures::BuildingPlacement& placement,
                             std::span<const Structures::StoreyPlan> storeys, std::size_t escalatorRuns);
    // One storey's corridors from the start node through the circulation rooms to every unit door
    // and escalator target reached; targets are module cells of the storey.
    static void EmitStoreyCorridors(GraphSink& sink, const Structures::BuildingPlacement& placement,
                                    const Structures::StoreyPlan& plan, std::int32_t storey, const PathPoint& start,
                                    bool hasCore, Wfc::Direction face, std::span<const Structures::GridPoint> targets,
                                    EscalatorEnds& ends);

    // The direction of the track at the platform; (1, 0) when no route passes.
    std::pair<std::int64_t, std::int64_t> PlatformAxis(const Simulation::RailStation& station) const;

    // The point of the segment a -> b nearest to (x, z) in the plane, with truncating divisions.
    static std::pair<std::int64_t, std::int64_t> SegmentFoot(std::int64_t ax, std::int64_t az, std::int64_t bx,
                                                             std::int64_t bz, std::int64_t x, std::int64_t z);

private:
    template <typename T>
    struct Fifo {
        std::map<std::pair<std::int64_t, std::int64_t>, std::shared_ptr<const T>> Map;
        std::deque<std::pair<std::int64_t, std::int64_t>> Order;
    };

    PathGraphTilePtr BuildTile(std::int64_t cx, std::int64_t cz) const;
    StreetLayerPtr BuildStreetLayer(std::int64_t cx, std::int64_t cz) const;
    template <typename T, typename Build>
    std::shared_ptr<const T> CachedOrBuilt(Fifo<T>& cache, std::size_t capacity, std::int64_t cx, std::int64_t cz,
                                           const Build& build) const;

    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    std::shared_ptr<const Structures::StructurePopulator> m_structures;
    std::shared_ptr<const Seams::ITransitNetwork> m_transit;
    std::shared_ptr<const Seams::IRailNetwork> m_rail;
    const Outdoor::OrganicStreetPlanner* m_planner;
    std::unique_ptr<const Outdoor::ParkPlanner> m_parks;
    GroundFn m_ground;

    mutable std::mutex m_mutex;
    mutable Fifo<PathGraphTile> m_tiles;
    mutable Fifo<StreetLayer> m_layers;
};

} // namespace Kestrelmoor::WorldGen::Paths
