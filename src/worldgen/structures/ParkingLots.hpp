#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The one parking lot some zone cells get on a yard tile beside a street: every mega mall with a
// free yard tile, and a seeded share of commercial and industrial cells. A lot is an asphalt
// square with a driving aisle from its entrance edge, painted stall lines and a planter-and-hedge
// border. Pure functions of the plan.
class ParkingLots {
public:
    struct Site {
        std::int32_t TileX = 0;
        std::int32_t TileZ = 0;
        // The side of the tile that meets the street.
        Wfc::Direction Entrance = Wfc::Direction::North;
        bool ServesMall = false;

        std::string ToString() const;
        friend bool operator==(const Site&, const Site&) = default;
    };

    struct Stall {
        // Tile-local centre.
        std::int32_t Cx = 0;
        std::int32_t Cz = 0;
        bool LongAxisX = false;
        bool NoseNegative = false;
        std::int32_t Index = 0;

        std::string ToString() const;
        friend bool operator==(const Stall&, const Stall&) = default;
    };

    enum Part : std::int32_t { Nothing = 0, Asphalt = 1, PaintedLine = 2, Border = 3 };

    static std::optional<Site> TryGetLot(const ZoneParcelPlan& plan);
    // The part at tile-local column (a, b).
    static std::int32_t PartAt(const Site& lot, std::int32_t a, std::int32_t b);
    // Appends the lot's eight stalls, two rows of four.
    static void CollectStalls(const Site& lot, std::vector<Stall>& stalls);

    // The first side, north, east, south, west, whose neighbour tile carries street and whose
    // entrance band reaches street surface within 64 voxels.
    static std::optional<Wfc::Direction> RoadNeighbor(const ZoneParcelPlan& plan, std::int32_t x, std::int32_t z);
    static bool EntranceMeetsArterial(const ZoneParcelPlan& plan, std::int32_t x, std::int32_t z, Wfc::Direction side);
    // Tile-local (a, b) to lot space (u across the entrance, v deep from it), and back.
    static std::pair<std::int32_t, std::int32_t> ToLotSpace(Wfc::Direction side, std::int32_t a, std::int32_t b);
    static std::pair<std::int32_t, std::int32_t> FromLotSpace(Wfc::Direction side, std::int32_t u, std::int32_t v);
};

} // namespace Kestrelmoor::WorldGen::Structures
