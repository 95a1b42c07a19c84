#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "worldgen/generation/CityThemeProvider.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/WorldPipeline.hpp"
#include "worldgen/structures/StructurePopulator.hpp"
#include "worldgen/transit/BusNetworkGen.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"
#include "worldgen/transit/SubwayNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Generation {

// The composition root of the generated world: from one seed, the outdoor world, the structures
// stage, the city themes, the rail and bus networks and the chunk pipeline, handed out together.
class StandardWorld {
public:
    // What a composed world consists of; nothing in it is replaced after Compose returns.
    struct Parts {
        std::shared_ptr<const Outdoor::WorldPipeline> Pipeline;
        std::shared_ptr<const Outdoor::OutdoorWorld> Outdoor;
        std::shared_ptr<const Structures::StructurePopulator> Structures;
        std::shared_ptr<const Tiers::CityThemeProvider> Themes;
        std::shared_ptr<const Transit::BusNetworkGen> BusNetwork;
        // The outdoor world's rail network; holding it keeps the world alive.
        std::shared_ptr<const Transit::RailNetworkGen> RailNetwork;
        std::shared_ptr<const Transit::SubwayNetworkGen> MetroNetwork;

        std::string ToString() const;

        // The same objects, not equal contents.
        friend bool operator==(const Parts&, const Parts&) = default;
    };

    static Parts Compose(std::uint64_t seed);

    // The structures stage's building step: the storey plans, their furniture and small props,
    // then the stamp with the placement's ruin flag and the cell's danger; the small props also go
    // to the building's summary.
    static Structures::StructurePopulator::BuiltInterior BuildingStep(const Structures::BuildingPlacement& placement,
                                                                      std::int16_t dangerPermille);
};

} // namespace Kestrelmoor::WorldGen::Generation
