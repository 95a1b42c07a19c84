#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/tiers/ZoneKind.hpp"
#include "worldgen/wfc/TileSet.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The tile sets the parcel grid of a zone cell is solved from, per zone kind and density, and the
// building archetype of each building tile. Port 0 is the ordinary open edge; the other ports glue
// the parts of a multi-tile building together.
class ParcelTiles {
public:
    static constexpr std::int32_t Road = 1;
    static constexpr std::int32_t Yard = 2;
    // Stamped by the parcel planner, never solved.
    static constexpr std::int32_t PlazaPavilion = 40;
    static constexpr std::int32_t School = 41;
    static constexpr std::int32_t CivicAmenity = 42;
    static constexpr std::int32_t MallSite = 43;
    static constexpr std::int32_t MegaWorks = 44;
    static constexpr std::int32_t Arcology = 45;
    static constexpr std::int32_t MegaLandmark = 46;
    static constexpr std::int32_t ResidentialMegaBlock = 47;

    // Density from which a cell counts as dense.
    static constexpr std::uint8_t DenseFrom = 120;

    // A freshly built set, or null for kinds without parcels (water, nature, park, farmland).
    static std::shared_ptr<const Wfc::TileSet> ForZone(Tiers::ZoneKind kind, std::uint8_t density);

    // The archetype a building tile stands for; any other id is an argument-out-of-range error.
    static BuildingArchetype ArchetypeOf(std::int32_t tileId);

    // The single-tile building of a zone kind.
    static std::int32_t DefaultBuildingTile(Tiers::ZoneKind kind);
};

} // namespace Kestrelmoor::WorldGen::Structures
