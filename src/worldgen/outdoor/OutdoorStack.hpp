#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/ContinentTier.hpp"
#include "worldgen/outdoor/RegionTier.hpp"
#include "worldgen/outdoor/ReliefField.hpp"
#include "worldgen/outdoor/RiverField.hpp"
#include "worldgen/outdoor/TerraceField.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"
#include "worldgen/outdoor/ZoneTier.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The generation stack of one world seed: the tiers, the city grid and the height fields, built in
// the order each needs the ones before it (continent, terrain, city grid, rivers, region, zone,
// then relief and terraces). Every member is immutable to its callers and may be asked from any
// thread.
struct OutdoorStack {
    std::shared_ptr<const ContinentTier> Continent;
    std::shared_ptr<const TerrainTier> Terrain;
    std::shared_ptr<const CityGrid> Cities;
    std::shared_ptr<const RiverField> Rivers;
    std::shared_ptr<const RegionTier> Regions;
    std::shared_ptr<const ZoneTier> Zones;
    std::shared_ptr<const ReliefField> Relief;
    std::shared_ptr<const TerraceField> Terraces;

    explicit OutdoorStack(std::uint64_t seed);
};

} // namespace Kestrelmoor::WorldGen::Outdoor
