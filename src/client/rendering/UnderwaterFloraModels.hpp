#pragma once

#include <cstdint>

#include "client/rendering/VehicleMesh.hpp"

namespace Kestrelmoor::Client::Rendering {

// The underwater plant models, eight cells to the voxel, roots at y = 0; three colour variants
// each (1, 2, any other).
class UnderwaterFloraModels {
public:
    // Species 0 kelp, 1 sea grass, 2 vine, 3 coral fan; any other species gives sea grass of
    // variant 0.
    static VehicleMesh Build(std::int32_t species, std::int32_t variant);

    static VehicleMesh Kelp(std::int32_t variant);
    static VehicleMesh SeaGrass(std::int32_t variant);
    static VehicleMesh Vine(std::int32_t variant);
    static VehicleMesh CoralFan(std::int32_t variant);
};

} // namespace Kestrelmoor::Client::Rendering
