#pragma once

#include <cstdint>
#include <vector>

#include "client/world/SightField.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client::World {

// `GameApp.CollectOccluders`: the buildings that may hide chunks from the eye, read from the
// structures stage's shells of the zone cells around a centre chunk. Only reads the stage, so it
// runs on the sight field's background task.
class BuildingOccluders {
public:
    // Every shell of the zone cells covering the chunk square centre +- radius in X and Z (cells
    // z outer, x inner); a shell of a style-2 building (all glass) is glassy. A new list each call.
    static std::vector<SightField::Occluder> Collect(const WorldGen::Structures::StructurePopulator& structures,
                                                     const Core::Worlds::ChunkCoord& centre, std::int32_t radius);
};

} // namespace Kestrelmoor::Client::World
