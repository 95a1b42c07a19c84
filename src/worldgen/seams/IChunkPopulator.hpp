#pragma once

#include "core/Voxels/Chunk32.hpp"

namespace Kestrelmoor::WorldGen::Generation {

// One stage of the chunk pipeline: writes its voxels into the chunk in place. Later stages
// overwrite what earlier ones wrote. Stages keep no per-call state and run on many threads at once,
// each call on its own chunk.
class IChunkPopulator {
public:
    virtual ~IChunkPopulator() = default;
    virtual void Populate(Core::Voxels::Chunk32& chunk) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Generation
