#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/world/BoundedChunkCache.hpp"
#include "client/world/IChunkSource.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "core/Worlds/GenChunkCacheOptions.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Client::World {

// The normal chunk source of a seeded world: recently used chunks in a bounded cache in memory,
// then the generation cache on disk (in the seed's directory of the client state), then the
// generator. The "if ready" calls only look at the memory cache and never generate.
//
// The generator is the world's chunk generation for this seed: the chunk pipeline of the world
// composed for the seed, or, through the second constructor, any callable from a coordinate to a
// new chunk at that coordinate. Every operation may be called from any thread.
class GeneratedChunkSource final : public IChunkSource {
public:
    using Generator = Core::Worlds::GenChunkCache::Generator;

    static constexpr std::int64_t DiskCapBytes = 0x200000000ll; // 8 GiB

    // A CPU budget of 0 or less takes the machine's default retention size. The generation
    // cache is set up from cacheOptions: the shell passes its environment's switches with the
    // disk cap of DiskCapBytes and the generation-resident budget
    // (AppEnvironment::GenCacheOptions).
    // Composes the world of the seed and generates through its chunk pipeline.
    GeneratedChunkSource(std::uint64_t seed, std::int32_t keepRadius, std::int32_t sweepInterval,
                         std::int64_t cpuBudgetBytes, const Core::Worlds::GenChunkCacheOptions& cacheOptions);
    // Generates with the given callable and composes no world (Parts() is empty).
    GeneratedChunkSource(std::uint64_t seed, std::int32_t keepRadius, std::int32_t sweepInterval,
                         std::int64_t cpuBudgetBytes, const Core::Worlds::GenChunkCacheOptions& cacheOptions,
                         Generator generator);

    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z) override;
    Core::Voxels::Chunk32Ptr TryGetChunkIfReady(const Core::Worlds::ChunkCoord& coord) override;
    bool IsChunkReady(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAtIfReady(std::int64_t x, std::int64_t y, std::int64_t z) override;
    void SetFocus(const Core::Worlds::ChunkCoord& coord) override;

    std::uint64_t Seed() const { return m_seed; }
    // The composed world, handed on to the far vista, the map and the boards.
    const WorldGen::Generation::StandardWorld::Parts& Parts() const { return m_parts; }
    const std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld>& Outdoor() const { return m_parts.Outdoor; }
    // The generation cache, or null when it is switched off or could not be opened. Every source
    // of the seed in this process shares it (GenCacheRegistry).
    Core::Worlds::GenChunkCache* DiskCache() const { return m_diskCache.get(); }
    BoundedChunkCache& Cache() { return m_cache; }
    std::int64_t CachedChunkCount() const { return m_cache.Count(); }
    std::int64_t CpuBudgetBytes() const { return m_cache.ByteBudget(); }
    std::int64_t CpuEstimatedBytes() const { return m_cache.EstimatedBytes(); }

    // Asks the structures stage to drop cached zone cells and building models away from the keep
    // point (x, z) until its retained bytes fit the budget (radius in voxels); the number of zone
    // entries dropped, 0 without a composed world.
    std::int32_t EvictColdDerived(std::int64_t x, std::int64_t z, std::int64_t radius, std::int64_t budget) const;

    // The per-seed directory below which the generation cache lives.
    static std::filesystem::path CacheParentDir(std::uint64_t seed);

private:
    GeneratedChunkSource(std::uint64_t seed, std::int32_t keepRadius, std::int32_t sweepInterval,
                         std::int64_t cpuBudgetBytes, const Core::Worlds::GenChunkCacheOptions& cacheOptions,
                         WorldGen::Generation::StandardWorld::Parts parts, Generator generator);

    Core::Voxels::Chunk32Ptr Generate(const Core::Worlds::ChunkCoord& coord);
    static bool SolidIn(const Core::Voxels::Chunk32Ptr& chunk, std::int64_t x, std::int64_t y, std::int64_t z);

    std::uint64_t m_seed;
    WorldGen::Generation::StandardWorld::Parts m_parts;
    Generator m_generator;
    BoundedChunkCache m_cache;
    std::shared_ptr<Core::Worlds::GenChunkCache> m_diskCache;
};

} // namespace Kestrelmoor::Client::World
