/*
 * Stores a finished zone plan in const members and renders its tile grid as text for reading. The
 * placement list is taken by value and moved in, so a caller can hand it over without copying the
 * vector.
 */
#include "worldgen/structures/ZoneParcelPlan.hpp"

namespace Kestrelmoor::WorldGen::Structures {

ZoneParcelPlan::ZoneParcelPlan(std::array<ParcelUse, 16> tiles, std::vector<PlacementPtr> placements,
                               std::int64_t zoneX, std::int64_t zoneZ, std::uint16_t accentMaterial,
                               const Tiers::ZoneCellInfo& zone)
    : Tiles(tiles),
      Placements(std::move(placements)),
      ZoneX(zoneX),
      ZoneZ(zoneZ),
      AccentMaterial(accentMaterial),
      Zone(zone)
{}

std::string ZoneParcelPlan::TileRows() const
{
    // Indexed by the numeric value of ParcelUse, so the letters must keep the enum's order.
    constexpr char Letters[] = {'Y', 'R', 'B'};
    std::string rows;
    for (std::int32_t z = 0; z < GridTiles; ++z) {
        if (z > 0)
            rows += '/';
        for (std::int32_t x = 0; x < GridTiles; ++x)
            rows += Letters[static_cast<std::size_t>(Tiles[static_cast<std::size_t>(x + GridTiles * z)])];
    }
    return rows;
}

} // namespace Kestrelmoor::WorldGen::Structures
