#pragma once

#include <cstdint>
#include <string>

#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/StoreyProgramKind.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// The programme of every storey of a building, drawn from the placement's seed alone so that every
// caller that asks gets the same answer. Storey 0 is the ground storey. Stateless; safe from any
// thread.
class StoreyPrograms {
public:
    // A run of storeys: Start, Start + 1, ..., Start + Count - 1.
    struct Band {
        std::int32_t Start = 0;
        std::int32_t Count = 0;

        std::string ToString() const;

        friend bool operator==(const Band&, const Band&) = default;
    };

    // How many storeys at the top of an apartment tower are penthouses.
    static std::int32_t PenthouseStoreys(const BuildingPlacement& placement);
    // The office storeys of shops, civic halls and landmarks; (0, 0) when there are none.
    static Band OfficeBand(const BuildingPlacement& placement);
    // The archetypes that get sky lobbies, gardens and tower offices.
    static bool SpectacleEligible(BuildingArchetype archetype);
    // -1 when the building has none.
    static std::int32_t SkyLobbyStorey(const BuildingPlacement& placement);
    // -1 when the building has none; never the sky-lobby storey.
    static std::int32_t GardenStorey(const BuildingPlacement& placement);
    // A storey that only loses modules against the one below: its terraces are gardens. False for the
    // ground storey, which has nothing below it.
    static bool IsSetbackGardenStorey(const BuildingPlacement& placement, std::int32_t storey);
    static StoreyProgramKind Of(const BuildingPlacement& placement, std::int32_t storey);
};

} // namespace Kestrelmoor::WorldGen::Structures
