/*
 * Builds the generation tiers of one seed, handing each the shared pointers to the earlier ones it
 * draws on. Members are initialised in the header's declaration order, so a tier must stay
 * declared after everything it takes.
 */
#include "worldgen/outdoor/OutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

OutdoorStack::OutdoorStack(std::uint64_t seed)
    : Continent(std::make_shared<const ContinentTier>(seed)),
      Terrain(std::make_shared<const TerrainTier>(seed, Continent)),
      Cities(std::make_shared<const CityGrid>(seed, Terrain)),
      Rivers(std::make_shared<const RiverField>(seed, Terrain)),
      Regions(std::make_shared<const RegionTier>(seed, Terrain, Cities)),
      Zones(std::make_shared<const ZoneTier>(seed, Regions, Cities, Rivers)),
      Relief(std::make_shared<const ReliefField>(seed, Terrain)),
      Terraces(std::make_shared<const TerraceField>(Relief, Rivers, Regions, Cities))
{}

} // namespace Kestrelmoor::WorldGen::Outdoor
