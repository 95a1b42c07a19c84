#pragma once

// worldgen/seams: where the generation stages meet, below every stage. It holds the pipeline's
// stage interface (this one), the narrow questions one stage asks another (IFootprintQuery,
// IStructureClearance, IStreetPlanProvider with the overlays and lots it hands out, IRailNetwork,
// ITransitNetwork) and the value types and helpers that several stages share (WorldScale, BusLoops,
// the memo table ConcurrentTable). Files here include only core, simulation, the standard library
// and worldgen/wfc; every other folder of worldgen may include them.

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
