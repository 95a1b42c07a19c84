/*
 * Fixes the list of stages once, at construction, then runs that list from front to back over a
 * new chunk for each request.
 */
#include "worldgen/outdoor/WorldPipeline.hpp"

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

WorldPipeline::WorldPipeline(std::shared_ptr<const OutdoorWorld> outdoor, std::vector<Stage> stages)
    : m_outdoor(std::move(outdoor))
{
    if (!m_outdoor)
        throw Core::ArgumentNullError("outdoor");
    m_terrain = std::make_shared<TerrainPopulator>(m_outdoor, std::make_shared<const ParkPlanner>(m_outdoor));
    m_stages.reserve(stages.size() + 1);
    // This entry and m_terrain are one object, so a change made through Terrain() reaches the
    // stage that GenerateChunk runs.
    m_stages.push_back(m_terrain);
    for (Stage& stage : stages) {
        if (!stage)
            throw Core::ArgumentNullError("stages");
        m_stages.push_back(std::move(stage));
    }
}

Core::Voxels::Chunk32Ptr WorldPipeline::GenerateChunk(const Core::Worlds::ChunkCoord& coord) const
{
    auto chunk = std::make_shared<Core::Voxels::Chunk32>(coord);
    for (const Stage& stage : m_stages)
        stage->Populate(*chunk);
    return chunk;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
