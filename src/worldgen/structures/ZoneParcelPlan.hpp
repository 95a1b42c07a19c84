#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/tiers/ZoneCellInfo.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// What a 64-voxel parcel tile of a zone cell is used for.
enum class ParcelUse : std::uint8_t {
    Yard = 0,
    Road = 1,
    Building = 2,
};

// The plan of one 256-voxel zone cell: its 4 x 4 parcel tiles (index x + 4 * z, x eastward, z
// southward) and the buildings standing on them, in creation order; that order is the building
// index everywhere (shells, interiors, eviction). Immutable once built; shared as
// std::shared_ptr<const ZoneParcelPlan>.
class ZoneParcelPlan {
public:
    using PlacementPtr = std::shared_ptr<const BuildingPlacement>;

    static constexpr std::int32_t GridTiles = 4;
    static constexpr std::int32_t TileSize = 64;

    ZoneParcelPlan(std::array<ParcelUse, 16> tiles, std::vector<PlacementPtr> placements, std::int64_t zoneX,
                   std::int64_t zoneZ, std::uint16_t accentMaterial, const Tiers::ZoneCellInfo& zone);

    const std::array<ParcelUse, 16> Tiles;
    const std::vector<PlacementPtr> Placements;
    const std::int64_t ZoneX;
    const std::int64_t ZoneZ;
    const std::uint16_t AccentMaterial;
    const Tiers::ZoneCellInfo Zone;

    // The tiles row by row, north first, rows split by '/': R road, Y yard, B building.
    std::string TileRows() const;
};

} // namespace Kestrelmoor::WorldGen::Structures
