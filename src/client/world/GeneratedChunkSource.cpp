/*
 * Answers chunk and solidity lookups from m_cache; TryGetChunk and IsSolidAt fill a miss through
 * Generate, while the calls for ready data stop at the cache. Generate goes through the disk cache
 * when one was opened and otherwise straight to m_generator. Both public constructors delegate to
 * the private one, which settles the generator before it opens the disk cache.
 */
#include "client/world/GeneratedChunkSource.hpp"

#include <string>

#include "client/state/ClientStateDir.hpp"
#include "client/world/GenCacheRegistry.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::World {

using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;

namespace {

GeneratedChunkSource::Generator PipelineOf(const WorldGen::Generation::StandardWorld::Parts& parts)
{
    // The callable captures its own copy of the Pipeline pointer, so it does not depend on the
    // Parts object it was made from staying in place.
    return [pipeline = parts.Pipeline](const ChunkCoord& coord) { return pipeline->GenerateChunk(coord); };
}

} // namespace

GeneratedChunkSource::GeneratedChunkSource(std::uint64_t seed, std::int32_t keepRadius, std::int32_t sweepInterval,
                                           std::int64_t cpuBudgetBytes,
                                           const Core::Worlds::GenChunkCacheOptions& cacheOptions)
    : GeneratedChunkSource(seed, keepRadius, sweepInterval, cpuBudgetBytes, cacheOptions,
                           WorldGen::Generation::StandardWorld::Compose(seed), {})
{}

GeneratedChunkSource::GeneratedChunkSource(std::uint64_t seed, std::int32_t keepRadius, std::int32_t sweepInterval,
                                           std::int64_t cpuBudgetBytes,
                                           const Core::Worlds::GenChunkCacheOptions& cacheOptions, Generator generator)
    : GeneratedChunkSource(seed, keepRadius, sweepInterval, cpuBudgetBytes, cacheOptions, {}, std::move(generator))
{
    // The private constructor has already run here. It returns early on an empty generator, so no
    // disk cache is opened for a source that is about to throw.
    if (!m_generator)
        throw Core::ArgumentNullError("generator");
}

// Members initialise in declaration order, so m_parts must stay declared before m_generator, which
// reads m_parts.Pipeline; the parts parameter has been moved from by then. A composed pipeline
// takes precedence, and the generator argument counts only when there is none.
GeneratedChunkSource::GeneratedChunkSource(std::uint64_t seed, std::int32_t keepRadius, std::int32_t sweepInterval,
                                           std::int64_t cpuBudgetBytes,
                                           const Core::Worlds::GenChunkCacheOptions& cacheOptions,
                                           WorldGen::Generation::StandardWorld::Parts parts, Generator generator)
    : m_seed(seed),
      m_parts(std::move(parts)),
      m_generator(m_parts.Pipeline ? PipelineOf(m_parts) : std::move(generator)),
      m_cache(keepRadius, sweepInterval, cpuBudgetBytes)
{
    if (!m_generator)
        return;
    m_diskCache = GenCacheRegistry::Open(CacheParentDir(seed), seed, cacheOptions,
                                         [](const std::string& line) { Core::LogLine("gencache", line); });
}

std::filesystem::path GeneratedChunkSource::CacheParentDir(std::uint64_t seed)
{
    return ClientStateDir::ForSeed(seed);
}

Chunk32Ptr GeneratedChunkSource::Generate(const ChunkCoord& coord)
{
    // A source without a disk cache still works; it then generates each chunk that m_cache misses.
    if (m_diskCache)
        return m_diskCache->GetOrGenerate(coord, m_generator);
    return m_generator(coord);
}

Chunk32Ptr GeneratedChunkSource::TryGetChunk(const ChunkCoord& coord)
{
    return m_cache.GetOrAdd(coord, [this](const ChunkCoord& c) { return Generate(c); });
}

Chunk32Ptr GeneratedChunkSource::TryGetChunkIfReady(const ChunkCoord& coord)
{
    return m_cache.TryGet(coord);
}

bool GeneratedChunkSource::IsChunkReady(const ChunkCoord& coord)
{
    return m_cache.Contains(coord);
}

bool GeneratedChunkSource::SolidIn(const Chunk32Ptr& chunk, std::int64_t x, std::int64_t y, std::int64_t z)
{
    // A missing chunk reads as not solid, so callers see open space both where the source gives no
    // chunk and, for IsSolidAtIfReady, where the chunk is not in memory yet.
    if (!chunk)
        return false;
    const auto local = Core::Worlds::VoxelCoord(x, y, z).LocalInChunk();
    return Core::Voxels::MaterialRegistry::IsSolid(chunk->Get(local.X, local.Y, local.Z));
}

bool GeneratedChunkSource::IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z)
{
    // The chunk and the local position inside it both derive from the same world coordinates, so
    // x, y and z must be passed to SolidIn unreduced.
    return SolidIn(TryGetChunk(Core::Worlds::VoxelCoord(x, y, z).ToChunk()), x, y, z);
}

bool GeneratedChunkSource::IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return SolidIn(TryGetChunkIfReady(Core::Worlds::VoxelCoord(x, y, z).ToChunk()), x, y, z);
}

std::int32_t GeneratedChunkSource::EvictColdDerived(std::int64_t x, std::int64_t z, std::int64_t radius,
                                                    std::int64_t budget) const
{
    // Structures is empty when the source was built from a callable, since no world was composed.
    if (!m_parts.Structures)
        return 0;
    const WorldGen::Structures::StructurePopulator::KeepPoint keep[] = {{x, z}};
    return m_parts.Structures->EvictCold(keep, radius, budget);
}

void GeneratedChunkSource::SetFocus(const ChunkCoord& coord)
{
    m_cache.SetFocus(coord);
}

} // namespace Kestrelmoor::Client::World
