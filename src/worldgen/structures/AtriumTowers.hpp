#pragma once

#include <cstdint>

#include "worldgen/structures/ModuleRect.hpp"

namespace Kestrelmoor::WorldGen::Structures {

class BuildingPlacement;

// The vertical atrium well that runs through eligible towers, beside the core, found from the
// finished massing plan.
class AtriumTowers {
public:
    // A well of modules, or none.
    struct Well {
        bool Found = false;
        ModuleRect Rect;

        friend bool operator==(const Well&, const Well&) = default;
    };

    // The well east of the core that a grid of modulesX x modulesZ could hold.
    static Well CandidateWell(std::int32_t modulesX, std::int32_t modulesZ);
    // The well of a placement: one tower in four (every arcology) of six storeys or more on at least
    // 4 x 4 modules, kept clear of the stair mouth and built on every storey above the ground.
    static Well TryGetWell(const BuildingPlacement& placement);
    // Whether the module lies in the well of an arcology monument (an arcology with a drum).
    static bool MonumentWellContains(const BuildingPlacement& placement, std::int32_t mx, std::int32_t mz);
};

} // namespace Kestrelmoor::WorldGen::Structures
