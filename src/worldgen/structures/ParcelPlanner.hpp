#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/Neighborhoods.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/IZoneQuery.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"
#include "worldgen/wfc/Direction.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// Turns one zone cell of the square street grid into its parcel plan: the 4 x 4 grid of parcel
// tiles is solved over the zone's tile set, the civic amenity is stamped over it, street walls are
// filled in, every remaining footprint gets an entrance and becomes a placement, and pavilions are
// added beside tall buildings. A pure function of the seed and the zone data; any thread.
class ParcelPlanner {
public:
    // The working parcel grid: tile ids (1 road, 2 yard, others building or site tiles), x + 4 * z.
    using Grid = std::array<std::int32_t, 16>;

    // A building's block of tiles while the plan is worked out.
    struct FootprintRect {
        std::int32_t X = 0;
        std::int32_t Z = 0;
        std::int32_t W = 1;
        std::int32_t D = 1;
        BuildingArchetype Archetype = BuildingArchetype::SmallHouse;
        Wfc::Direction Entrance = Wfc::Direction::North;
        // Overwritten by a later block; ignored from then on.
        bool Consumed = false;
        // Placed so that a rail line runs through it.
        bool RailSnap = false;

        friend bool operator==(const FootprintRect&, const FootprintRect&) = default;
    };

    // Voxels a street-wall building grows toward the streets around it.
    struct Extensions {
        std::int32_t North = 0;
        std::int32_t East = 0;
        std::int32_t South = 0;
        std::int32_t West = 0;

        friend bool operator==(const Extensions&, const Extensions&) = default;
    };

    static constexpr std::int32_t RoadTile = 1;
    static constexpr std::int32_t YardTile = 2;
    static constexpr std::int32_t NoReservedTile = -1;
    // A footprint on ground more uneven than this gets no building.
    static constexpr std::int32_t MaxSlopeSpan = 16;

    // Without a theme the default city theme is taken.
    static std::shared_ptr<const ZoneParcelPlan> Plan(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                                                      const Tiers::IZoneQuery& zones,
                                                      const std::shared_ptr<const Tiers::CityTheme>& theme,
                                                      std::uint64_t worldSeed);

    static std::uint16_t PickAccent(std::uint64_t zoneSeed);

    // Steps of the plan, in the order Plan runs them.
    static Grid SolveParcelGrid(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone,
                                const std::shared_ptr<const Wfc::TileSet>& tileSet,
                                const std::array<bool, 16>& forcedRoads);
    // The reserved tile of the cell after the origin rule (tile 0 of cell (0, 0) unless it is road).
    static std::int32_t ReserveOriginTile(std::int64_t zx, std::int64_t zz, Grid& grid);
    static std::vector<FootprintRect> ExtractFootprints(Grid& grid);
    static void StampFootprintBlock(Grid& grid, std::vector<FootprintRect>& footprints, BuildingArchetype archetype,
                                    std::int32_t tileId, std::int32_t x, std::int32_t z, std::int32_t w, std::int32_t d,
                                    bool railSnap);
    static void InfillStreetWall(Grid& grid, std::vector<FootprintRect>& footprints, const Tiers::ZoneCellInfo& zone,
                                 std::int32_t reserved);
    static void EnsureAtLeastOneBuilding(Grid& grid, std::vector<FootprintRect>& footprints, Tiers::ZoneKind kind,
                                         std::int32_t reserved);
    static void AssignEntrances(Grid& grid, std::vector<FootprintRect>& footprints);
    static Extensions RoadExtensions(const FootprintRect& footprint, const Grid& grid, const Tiers::ZoneCellInfo& zone);
    // Whether cell-local column (lx, lz) carries road surface.
    using RoadAt = std::function<bool(std::int32_t lx, std::int32_t lz)>;
    // How far a building may grow from an edge: the lines start, start + step, ... (rows of
    // columns from..to, or columns of rows from..to) are looked at up to 30 steps out; when the
    // first line touching road spans the whole edge, the whole modules of free lines before it,
    // else 0.
    static std::int32_t FreeDepth(const RoadAt& roadAt, std::int32_t start, std::int32_t step, std::int32_t from,
                                  std::int32_t to, bool rows);

    // Grid queries.
    static std::vector<std::int32_t> AdjacentIndices(const FootprintRect& rect, std::int32_t side);
    static bool RoadOn(const Grid& grid, const FootprintRect& rect, std::int32_t side);
    static bool AllRoadNeighbors(const Grid& grid, const FootprintRect& rect, std::int32_t side);
    static std::int32_t NeighborTile(const Grid& grid, std::int32_t x, std::int32_t z, std::int32_t side);
    // The first side 0..3 with an adjacent tile of the id, or -1.
    static std::int32_t TryPickSide(const Grid& grid, const FootprintRect& rect, std::int32_t id);
    static bool IsStreetWallKind(Tiers::ZoneKind kind);

private:
    static ZoneParcelPlan::PlacementPtr CreatePlacement(std::int64_t zx, std::int64_t zz,
                                                        const Tiers::ZoneCellInfo& zone, const FootprintRect& footprint,
                                                        std::uint16_t accent, const Tiers::IZoneQuery& zones,
                                                        const Grid& grid, const Tiers::CityTheme& theme,
                                                        const Neighborhoods::Personality& personality);
    static void AddPlazaPavilions(std::int64_t zx, std::int64_t zz, const Tiers::ZoneCellInfo& zone, Grid& grid,
                                  std::vector<ZoneParcelPlan::PlacementPtr>& placements, std::uint16_t accent,
                                  const Tiers::IZoneQuery& zones, const Tiers::CityTheme& theme, std::int32_t reserved);
};

} // namespace Kestrelmoor::WorldGen::Structures
