#pragma once

#include <memory>
#include <span>
#include <vector>

#include "core/Voxels/Chunk32.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/outdoor/TerrainPopulator.hpp"
#include "worldgen/seams/IChunkPopulator.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// Turns a chunk coordinate into a finished chunk: an empty chunk handed to the terrain stage, then
// to every further stage in the order given. Shares nothing between calls but the stages, so any
// number of threads may generate chunks at once, in any order, with the same results.
class WorldPipeline {
public:
    using Stage = std::shared_ptr<const Generation::IChunkPopulator>;

    // The terrain stage is made here with a park planner of its own; null stages are refused.
    WorldPipeline(std::shared_ptr<const OutdoorWorld> outdoor, std::vector<Stage> stages = {});

    WorldPipeline(const WorldPipeline&) = delete;
    WorldPipeline& operator=(const WorldPipeline&) = delete;

    Core::Voxels::Chunk32Ptr GenerateChunk(const Core::Worlds::ChunkCoord& coord) const;

    const OutdoorWorld& Outdoor() const { return *m_outdoor; }
    TerrainPopulator& Terrain() const { return *m_terrain; }
    // The terrain stage first, then the given stages.
    std::span<const Stage> Stages() const { return m_stages; }

private:
    std::shared_ptr<const OutdoorWorld> m_outdoor;
    std::shared_ptr<TerrainPopulator> m_terrain;
    std::vector<Stage> m_stages;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
