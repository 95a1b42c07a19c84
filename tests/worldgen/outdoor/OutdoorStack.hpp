#pragma once

#include <cstdint>
#include <memory>

#include "worldgen/outdoor/CityGrid.hpp"
#include "worldgen/outdoor/ReliefField.hpp"
#include "worldgen/outdoor/RiverField.hpp"
#include "worldgen/outdoor/TerraceField.hpp"
#include "worldgen/tiers/ContinentTier.hpp"
#include "worldgen/tiers/RegionTier.hpp"
#include "worldgen/tiers/TerrainTier.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The tiers, the city grid and the three height fields of one world seed, built in the order the
// outdoor world builds them.
struct OutdoorStack {
    std::shared_ptr<const ContinentTier> Continent;
    std::shared_ptr<const TerrainTier> Terrain;
    std::shared_ptr<const CityGrid> Cities;
    std::shared_ptr<const RiverField> Rivers;
    std::shared_ptr<const RegionTier> Regions;
    std::shared_ptr<const ReliefField> Relief;
    std::shared_ptr<const TerraceField> Terraces;

    explicit OutdoorStack(std::uint64_t seed)
        : Continent(std::make_shared<const ContinentTier>(seed)),
          Terrain(std::make_shared<const TerrainTier>(seed, Continent)),
          Cities(std::make_shared<const CityGrid>(seed, Terrain)),
          Rivers(std::make_shared<const RiverField>(seed, Terrain)),
          Regions(std::make_shared<const RegionTier>(seed, Terrain, Cities)),
          Relief(std::make_shared<const ReliefField>(seed, Terrain)),
          Terraces(std::make_shared<const TerraceField>(Relief, Rivers, Regions, Cities))
    {
    }

    // One shared stack per seed for the tests that only read.
    static const OutdoorStack& Shared(std::uint64_t seed);
};

} // namespace Kestrelmoor::WorldGen::Outdoor
